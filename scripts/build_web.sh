#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the page (the flight as WebAssembly, its sound worklet, the page's files) into build-web/.
# Usage: scripts/build_web.sh [--test-tools]   (--test-tools also installs what web_test.sh needs)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(emscripten cmake make)
# A machine may bring its own Node.js with npm inside, which Debian's npm conflicts with.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if [ "${1:-}" = "--test-tools" ]; then
    packages+=(chromium g++)
fi

bash scripts/install_packages.sh "${packages[@]}"

# Emscripten's optimiser runs on node with Debian's own node modules (node-acorn and friends).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=$(nproc 2>/dev/null || echo 2)

# A build folder configured from another source folder (the page once had a CMake project of
# its own in web/) is made afresh.
cache=build-web/cmake/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$cache"; then
    rm -rf build-web/cmake
fi
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release -DSITE="$PWD/build-web" >/dev/null
cmake --build build-web/cmake -j"$jobs"

gz() { gzip -9 -c "$1" | wc -c; }
echo "warpfield: page built in build-web/ (flight.wasm $(gz build-web/flight.wasm) B and" \
     "flight.js $(gz build-web/flight.js) B gzipped); serve it with:" \
     "python3 -m http.server -d build-web 8000"
