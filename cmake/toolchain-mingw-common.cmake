# Shared part of the MinGW-w64 toolchain files; OLK_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR are set by the including file. The -posix compilers
# are required: the win32 thread model has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${OLK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OLK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OLK_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${OLK_MINGW_TRIPLE}-objdump)

# Third-party libraries cross-built by tools/build-win-deps.
if(NOT OLK_WIN_DEPS)
  set(OLK_WIN_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/deps/${OLK_MINGW_TRIPLE})
endif()
get_filename_component(OLK_WIN_DEPS "${OLK_WIN_DEPS}" ABSOLUTE)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OLK_WIN_DEPS OLK_MINGW_TRIPLE)
set(CMAKE_FIND_ROOT_PATH /usr/${OLK_MINGW_TRIPLE} ${OLK_WIN_DEPS})
set(CMAKE_PREFIX_PATH ${OLK_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${OLK_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Test binaries run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
