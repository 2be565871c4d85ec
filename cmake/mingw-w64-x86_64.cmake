# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-thread
# variant, which Qt 6 needs for std::thread and std::mutex).
# Used by scripts/windows for Qt itself and for the tool.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KTXQZ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KTXQZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTXQZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KTXQZ_MINGW_TRIPLE}-windres)

# Look for libraries and headers only in the MinGW sysroot (and in the prefixes
# that scripts/windows adds, such as the cross-built Qt), never on the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KTXQZ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
