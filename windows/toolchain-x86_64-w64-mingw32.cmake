# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-building warpfield.exe on Debian: mingw-w64's GCC (posix threads, for std::thread), the
# libraries built for it under WARPFIELD_WIN64_PREFIX, everything linked into the one program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WARPFIELD_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WARPFIELD_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WARPFIELD_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${WARPFIELD_MINGW}-windres)

# Passed on to CMake's own test builds, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WARPFIELD_WIN64_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${WARPFIELD_MINGW} ${WARPFIELD_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static libraries only: the program is one file (mingw-w64's zlib comes as both).
set(ZLIB_USE_STATIC_LIBS ON)

# x86-64 does its doubles in SSE2 already; said here so that nobody moves them to the x87, whose
# 80-bit registers would round differently from the native build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
