# What the MinGW-w64 toolchain files share; MORLIND_MINGW_TRIPLET names the target.
set(CMAKE_C_COMPILER ${MORLIND_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORLIND_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MORLIND_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MORLIND_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads go into each program and DLL, so that the zip needs no
# DLL of the compiler's beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine.
find_program(MORLIND_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(MORLIND_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORLIND_WINE})
endif()

# Programs and DLLs in one folder, as they are shipped: a program loads vivuraz.dll from beside it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
