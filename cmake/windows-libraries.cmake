# The libraries of the Windows cross-build, all from Debian: the header-only ones from their
# installed packages, SQLite compiled from the amalgamation made from Debian's SQLite source
# (scripts/windows.sh fetches it and passes its folder as MORLIND_SQLITE_SOURCE).
#
# The packages' own CMake files would add /usr/include, whose glibc headers must never meet
# MinGW's; so each library's folder alone is linked into one include folder of the build, and a
# small package file per library (found through <Package>_DIR) makes its usual target.

set(header_folder ${CMAKE_BINARY_DIR}/debian-headers)
set(package_folder ${CMAKE_BINARY_DIR}/debian-packages)
file(MAKE_DIRECTORY ${header_folder})
foreach(folder CLI fmt nlohmann tl)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: install the Debian package that has it")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${header_folder}/${folder} SYMBOLIC)
endforeach()

# morlind_header_package(<package> <target> [definitions...])
function(morlind_header_package package target)
  set(folder ${package_folder}/${package})
  file(WRITE ${folder}/${package}Config.cmake "
if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${header_folder}\"
    INTERFACE_COMPILE_DEFINITIONS \"${ARGN}\")
endif()
")
  # Any version asked for is the installed package's: Debian keeps one.
  file(WRITE ${folder}/${package}ConfigVersion.cmake "
set(PACKAGE_VERSION \"\${PACKAGE_FIND_VERSION}\")
set(PACKAGE_VERSION_COMPATIBLE TRUE)
set(PACKAGE_VERSION_EXACT TRUE)
")
  set(${package}_DIR ${folder} CACHE PATH "" FORCE)
endfunction()

morlind_header_package(CLI11 CLI11::CLI11)
morlind_header_package(nlohmann_json nlohmann_json::nlohmann_json)
morlind_header_package(tl-expected tl::expected)
morlind_header_package(fmt fmt::fmt-header-only FMT_HEADER_ONLY=1)

# SQLite with the options of Debian's own build (debian/rules of the source package), for the
# production store.
if(NOT "production" IN_LIST MORLIND_ENABLED_LAYERS)
  return()
endif()
set(MORLIND_SQLITE_SOURCE "" CACHE PATH "Folder with sqlite3.c and sqlite3.h made from Debian's SQLite source")
if(NOT EXISTS "${MORLIND_SQLITE_SOURCE}/sqlite3.c")
  message(FATAL_ERROR "MORLIND_SQLITE_SOURCE must name the folder of the SQLite amalgamation (scripts/windows.sh makes it)")
endif()
add_library(morlind_sqlite3 STATIC ${MORLIND_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(morlind_sqlite3 SYSTEM PUBLIC ${MORLIND_SQLITE_SOURCE})
target_compile_options(morlind_sqlite3 PRIVATE -fno-strict-aliasing)
target_compile_definitions(morlind_sqlite3 PRIVATE
  SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3
  SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1
  SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1 SQLITE_ENABLE_DBSTAT_VTAB
  SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_ENABLE_LOAD_EXTENSION
  SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1
  SQLITE_ENABLE_FTS3_TOKENIZER=1 SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_ENABLE_PREUPDATE_HOOK SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB
  SQLITE_MAX_VARIABLE_NUMBER=250000)
set_target_properties(morlind_sqlite3 PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
add_library(SQLite::SQLite3 ALIAS morlind_sqlite3)
set(SQLite3_INCLUDE_DIR ${MORLIND_SQLITE_SOURCE} CACHE PATH "" FORCE)
set(SQLite3_LIBRARY morlind_sqlite3 CACHE STRING "" FORCE)
