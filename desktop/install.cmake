# SPDX-License-Identifier: GPL-2.0-or-later
# Installing warpfield as a desktop program (program, manual page, menu entry, icons,
# AppStream metainfo, copyright and changelog) and its Debian package through CPack.
include(GNUInstallDirs)
find_package(PNG REQUIRED)

set(WARPFIELD_APP_ID "org.example.warpfield" CACHE STRING
    "The reverse-DNS id of the desktop entry, icon and metainfo")
set(WARPFIELD_HOMEPAGE "https://warpfield.example.org/" CACHE STRING
    "The project's home page, for the metainfo and the package")
set(WARPFIELD_SCREENSHOT_URL "https://warpfield.example.org/screenshots/warp.png" CACHE STRING
    "Where software centres find the screenshot (docs/screenshot.png, 1280 x 960)")
set(WARPFIELD_MAINTAINER "The warpfield developers <warpfield@example.org>" CACHE STRING
    "The package's maintainer")
# The release notes' newest entry names the day of this release, for the manual page; the
# changelog and the metainfo's releases are made from all of them.
file(STRINGS ${CMAKE_SOURCE_DIR}/NEWS.md WF_NEWS_HEADINGS REGEX "^## ")
list(GET WF_NEWS_HEADINGS 0 WF_NEWS_NEWEST)
if(NOT WF_NEWS_NEWEST MATCHES "^## ([0-9.]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS.md: the newest heading is not '## VERSION (YYYY-MM-DD)': ${WF_NEWS_NEWEST}")
endif()
set(WARPFIELD_RELEASE_DATE ${CMAKE_MATCH_2})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS.md)

set(DESKTOP_OUT ${CMAKE_BINARY_DIR}/desktop)
set(ICON_OUT ${DESKTOP_OUT}/icons)
set(ICON_SIZES 16 32 48 64 128 256)

# The manual page: its option, key, script and exit-status sections from what the program
# prints, so that they say what the program does.
add_executable(warpfield_man_page desktop/man_page.cpp)
add_custom_command(
  OUTPUT ${DESKTOP_OUT}/warpfield.6 ${DESKTOP_OUT}/warpfield.6.gz
  COMMAND warpfield_man_page $<TARGET_FILE:warpfield> ${CMAKE_SOURCE_DIR}/desktop/warpfield.6.in
          ${DESKTOP_OUT}/warpfield.6 ${WARPFIELD_RELEASE_DATE}
  COMMAND gzip -9nkf ${DESKTOP_OUT}/warpfield.6
  DEPENDS warpfield warpfield_man_page ${CMAKE_SOURCE_DIR}/desktop/warpfield.6.in
  COMMENT "Manual page from warpfield --help"
  VERBATIM)

# The icons, drawn from the flight's own screen in the warp zone.
add_executable(warpfield_icons desktop/icons.cpp)
target_link_libraries(warpfield_icons PRIVATE wf_program PNG::PNG)
if(WARPFIELD_FUZZ)  # the libraries carry the fuzzer's counters then
  target_link_options(warpfield_icons PRIVATE -fsanitize=fuzzer-no-link)
endif()
set(ICON_FILES ${ICON_OUT}/scalable/apps/${WARPFIELD_APP_ID}.svg)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${ICON_OUT}/${size}x${size}/apps/${WARPFIELD_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${ICON_FILES}
  COMMAND warpfield_icons ${ICON_OUT} ${WARPFIELD_APP_ID}
  DEPENDS warpfield_icons
  COMMENT "Icons from the flight's stars")

# The package's changelog and the metainfo's releases, from the release notes.
add_executable(warpfield_news desktop/news.cpp)
configure_file(desktop/warpfield.metainfo.xml.in ${DESKTOP_OUT}/metainfo.xml.in @ONLY)
add_custom_command(
  OUTPUT ${DESKTOP_OUT}/changelog.gz ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.metainfo.xml
  COMMAND warpfield_news ${CMAKE_SOURCE_DIR}/NEWS.md ${WARPFIELD_MAINTAINER}
          ${DESKTOP_OUT}/changelog ${DESKTOP_OUT}/metainfo.xml.in
          ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.metainfo.xml
  COMMAND gzip -9nkf ${DESKTOP_OUT}/changelog
  DEPENDS warpfield_news ${CMAKE_SOURCE_DIR}/NEWS.md ${DESKTOP_OUT}/metainfo.xml.in
  COMMENT "Changelog and metainfo releases from NEWS.md"
  VERBATIM)

configure_file(desktop/warpfield.desktop.in ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.desktop @ONLY)

add_custom_target(warpfield_desktop ALL
  DEPENDS ${DESKTOP_OUT}/warpfield.6.gz ${ICON_FILES} ${DESKTOP_OUT}/changelog.gz
          ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.metainfo.xml)

install(TARGETS warpfield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window host and the video capture, where the program looks for them from its own folder.
install(TARGETS warpfield-video LIBRARY DESTINATION ${WF_PLUGIN_DIR})
if(TARGET warpfield-window)
  install(TARGETS warpfield-window LIBRARY DESTINATION ${WF_PLUGIN_DIR})
endif()
install(FILES ${DESKTOP_OUT}/warpfield.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DESKTOP_OUT}/${WARPFIELD_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ICON_OUT}/scalable/apps/${WARPFIELD_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${ICON_SIZES})
  install(FILES ${ICON_OUT}/${size}x${size}/apps/${WARPFIELD_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES desktop/copyright ${DESKTOP_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/warpfield)
# The hack's description for XScreenSaver's settings, where Debian's xscreensaver looks.
install(FILES desktop/warpfield.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# cpack -G DEB: warpfield_VERSION_ARCH.deb, its library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME warpfield)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The warpfield developers")
set(CPACK_PACKAGE_CONTACT "${WARPFIELD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "star-field flight as on a DOS PC")
# The extended description; CPack puts the summary above it and indents each line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A DOS-era real-time star-field flight, back as a desktop program: 7000\n\
stars flown through in 640 x 200 16-colour graphics, each a pixel coloured\n\
by its depth, with a stroke-font instrument panel and the PC speaker's tone.\n\
Speed on the Shift keys, steering, zoom, warp streaks, picking and following\n\
a star. It runs in a window, in full screen, as a screen saver (also an\n\
XScreenSaver hack) flown by its autopilot, or headless for captures.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WARPFIELD_HOMEPAGE}")
# It runs as an XScreenSaver hack (--root), described in /usr/share/xscreensaver/config.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian keeps games in /usr/games, which is in every user's PATH.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/desktop/deb_games_dir.cmake)
include(CPack)
