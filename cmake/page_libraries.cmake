# SPDX-License-Identifier: GPL-2.0-or-later
# The page's build, before the libraries: what WebAssembly takes instead of the system's.
if(NOT DEFINED SITE)
  set(SITE ${CMAKE_BINARY_DIR}/.. CACHE PATH "The folder the page is built into")
endif()
set(WARPFIELD_TESTS OFF)
set(WARPFIELD_BENCH OFF)
set(WARPFIELD_SDL OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-Oz")
set(CMAKE_C_FLAGS_RELEASE "-Oz")
