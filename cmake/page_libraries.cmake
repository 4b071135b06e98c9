# The page's build, before the libraries: what WebAssembly takes instead of the system's.
if(NOT DEFINED SITE)
  set(SITE ${CMAKE_BINARY_DIR}/.. CACHE PATH "The folder the page is built into")
endif()
set(WARPFIELD_ZLIB_SOURCE "" CACHE PATH "zlib's source folder (scripts/build_web.sh fetches it)")
if(NOT EXISTS "${WARPFIELD_ZLIB_SOURCE}/crc32.c")
  message(FATAL_ERROR "WARPFIELD_ZLIB_SOURCE must name zlib's source folder "
                      "(scripts/build_web.sh fetches it)")
endif()
set(WARPFIELD_TESTS OFF)
set(WARPFIELD_BENCH OFF)
set(WARPFIELD_SDL OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-Oz")
set(CMAKE_C_FLAGS_RELEASE "-Oz")

# The trace's CRC is zlib's, built from its source.
enable_language(C)
add_library(wf_zlib STATIC ${WARPFIELD_ZLIB_SOURCE}/crc32.c ${WARPFIELD_ZLIB_SOURCE}/zutil.c)
target_include_directories(wf_zlib SYSTEM PUBLIC ${WARPFIELD_ZLIB_SOURCE})
target_compile_options(wf_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS wf_zlib)
