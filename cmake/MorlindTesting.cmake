# morlind_add_test(NAME name SOURCES ... LIBS ... [QT] [TIMEOUT seconds] [ENVIRONMENT VAR=VALUE ...]
#                  [PROPERTIES name value ...])
#
# One GoogleTest executable; its cases are discovered when ctest runs, each with a timeout so
# a dialog or message box that nobody answers fails the test instead of hanging the run.
# QT runs it on Qt's offscreen platform. PROPERTIES go to every discovered case (e.g.
# FIXTURES_REQUIRED for cases that need a server started by a set-up test).
include(GoogleTest)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The Windows cross-build compiles GoogleTest from the sources Debian's googletest package
  # ships; they name their targets GTest::gtest and so on, as the installed package does.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
endif()

function(morlind_add_test)
  cmake_parse_arguments(T "QT" "NAME;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;PROPERTIES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE morlind_options ${T_LIBS} GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  set(env ${T_ENVIRONMENT})
  if(T_QT)
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" ${T_PROPERTIES})
endfunction()
