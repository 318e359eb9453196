# Windows i386 build with MinGW-w64 (see toolchain-mingw-common.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OLK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
