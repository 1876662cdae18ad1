# Cross-build for i686 Windows with Debian's MinGW-w64 (g++-mingw-w64-i686-posix: the
# POSIX thread model, which std::thread and std::mutex need). Used by scripts/windows.sh; Wine runs
# the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MORLIND_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
