# Cross-building for 64-bit Windows with Debian's mingw-w64, posix thread model (std::thread
# and std::mutex need it). ZAVUDOZE_WIN_PREFIX, when given, is where the libraries were
# installed; find_* looks there and in mingw's own root only, never in the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZAVUDOZE_WIN_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
if(ZAVUDOZE_WIN_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${ZAVUDOZE_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
