# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the -posix
# compilers, whose std::thread and std::mutex come from winpthreads):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLINTH_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLINTH_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLINTH_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PLINTH_MINGW}-windres)

# Libraries and headers come from the MinGW tree only, never the host's;
# programs (generators, tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PLINTH_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
