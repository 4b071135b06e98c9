# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the service worker into the site: its cache named by a hash of every file it keeps.
# cmake -DSITE=dir -DSOURCE=sw.js -DFILES=a,b,c -P stamp_sw.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" files "${FILES}")
set(hashes "")
set(list "'./'")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  string(APPEND list ", '${file}'")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SOURCE}" text)
string(REPLACE "@BUILD@" "${build}" text "${text}")
string(REPLACE "@FILES@" "${list}" text "${text}")
file(WRITE "${SITE}/sw.js.tmp" "${text}")
file(RENAME "${SITE}/sw.js.tmp" "${SITE}/sw.js")
