# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build's own parts: a window program (no console from Explorer), the one file linked
# statically, and its resources (icon, version information, manifest).
enable_language(RC)
set_target_properties(warpfield PROPERTIES WIN32_EXECUTABLE ON)

set(WARPFIELD_WINDOWS_ICON "" CACHE FILEPATH
    "The program's icon (.ico); scripts/build_windows.sh makes it from the flight's icons")
if(NOT EXISTS "${WARPFIELD_WINDOWS_ICON}")
  message(FATAL_ERROR "WARPFIELD_WINDOWS_ICON must name the program's .ico "
                      "(scripts/build_windows.sh makes it)")
endif()

set(WARPFIELD_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(WARPFIELD_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(WARPFIELD_MANIFEST ${CMAKE_BINARY_DIR}/warpfield.manifest)
configure_file(${CMAKE_SOURCE_DIR}/windows/warpfield.manifest ${WARPFIELD_MANIFEST} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/windows/warpfield.rc.in ${CMAKE_BINARY_DIR}/warpfield.rc @ONLY)
target_sources(warpfield PRIVATE ${CMAKE_BINARY_DIR}/warpfield.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/warpfield.rc PROPERTIES
  OBJECT_DEPENDS "${WARPFIELD_WINDOWS_ICON};${WARPFIELD_MANIFEST}")
# The same program from the same sources: no link time in its header.
target_link_options(warpfield PRIVATE -Wl,--no-insert-timestamp)
