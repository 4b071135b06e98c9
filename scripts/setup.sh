#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds, and then flies (default) or runs every test ("test").
set -euo pipefail

mode=fly
if [ "${1:-}" = "test" ] || [ "${1:-}" = "fly" ]; then
    mode=$1
    shift
fi
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev
          zlib1g-dev libpng-dev libinih-dev
          libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev)
if [ "$mode" = test ]; then
    packages+=(clang libclang-rt-14-dev xvfb libxtst6 python3 python3-clang-14 openbox)
    # The screen saver's test under the real XScreenSaver.
    packages+=(xscreensaver)
    # The install's and the package's validators, and what CPack needs to build the package.
    packages+=(desktop-file-utils appstream lintian man-db dpkg-dev file)
fi

bash scripts/install_packages.sh "${packages[@]}"
if [ "$mode" = test ]; then
    # The Windows build and its test under Wine (as scripts/build_windows.sh installs them): Wine's
    # recommended packages, sound and fonts and video, are not needed for it.
    bash scripts/install_packages.sh --no-recommends g++-mingw-w64-x86-64-posix \
        libz-mingw-w64-dev wine64 wine zip xdotool
fi

jobs=$(nproc 2>/dev/null || echo 2)
werror=OFF
[ "${CI:-}" = true ] && werror=ON

# A line a step, and the build's own progress lines, so that a first build of a minute or
# more shows how far it has come.
echo "== configure (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_WERROR=$werror >/dev/null
if [ "$mode" = fly ]; then
    echo "== build build/warpfield ($jobs jobs)"
    cmake --build build -j"$jobs" --target warpfield
    echo "== fly: build/warpfield $*"
    exec build/warpfield "$@"
fi
echo "== build (release, $jobs jobs)"
cmake --build build -j"$jobs"

echo "== include layers (no cycle, nothing includes upwards, outside headers in their folders)"
python3 scripts/check_includes_test.py
python3 scripts/check_includes.py
echo "== licence lines (every source file opens with its SPDX line)"
python3 scripts/check_licence_lines.py

echo "== tests (release build)"
ctest --test-dir build --output-on-failure -j"$jobs" -E '^Window(Edges|Place)Test\.'
# The window-manager tests alone after the rest, one at a time: under a busy machine the
# window manager takes a toggle late; one that fails is run once more, and says so.
ctest --test-dir build --output-on-failure -R '^Window(Edges|Place)Test\.' --repeat until-pass:2

# The plain runs' portable code (the page's) held to the same golden flights where SSE2 exists.
# Tests only: the install tests need the desktop files, which this build leaves out.
echo "== tests (plain runs in portable code)"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_PORTABLE_PLAIN_RUNS=ON \
    -DWARPFIELD_BENCH=OFF -DWARPFIELD_DESKTOP=OFF -DWARPFIELD_WERROR=$werror >/dev/null
cmake --build build-portable -j"$jobs"
# The window's tests pace and play sound in real time; the window host is the same in both builds.
ctest --test-dir build-portable --output-on-failure -j"$jobs" -E '^InstallTest\.|Window'

# Survivors do not fail this: the small sample keeps the check itself working.
echo "== mutation check (the tool's own test, then 20 mutants, seed 1)"
/usr/bin/python3 scripts/mutation/test_mutate.py
bash scripts/mutation.sh --sample 20 --seed 1 --jobs 2 --threads $(( jobs > 3 ? jobs / 2 : 1 ))

echo "== the Debian package (lintian without errors)"
bash scripts/package_check.sh build

echo "== tests (address and undefined-behaviour sanitizers)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARPFIELD_SANITIZE=ON \
    -DWARPFIELD_BENCH=OFF -DWARPFIELD_WERROR=$werror >/dev/null
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -E '^Window(Edges|Place)Test\.'
# The window-manager tests alone after the rest, one at a time: under a busy machine the
# window manager takes a toggle late; one that fails is run once more, and says so.
ctest --test-dir build-sanitize --output-on-failure -R '^Window(Edges|Place)Test\.' --repeat until-pass:2

echo "== soak (sanitizers, 20,000 frames at 5, 185 and 2905 stars)"
bash scripts/soak.sh --binary build-sanitize/warpfield --frames 20000 --sanitized

echo "== soak (release build, 20,000 frames, memory)"
bash scripts/soak.sh --binary build/warpfield --frames 20000 --no-trace

echo "== fuzz smoke (libFuzzer, 60 s a target)"
bash scripts/fuzz_smoke.sh

echo "== the browser page (WebAssembly, headless Chromium)"
bash scripts/web_test.sh

echo "== Windows: warpfield.exe cross-built with mingw-w64, run under Wine"
bash scripts/build_windows.sh --native build
bash scripts/windows_test.sh --native build

# The source tarball alone, as a download unpacks it: only from a commit (a checkout with
# changes, or the tarball itself, has no commit to make it from).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
   [ -z "$(git status --porcelain --untracked-files=normal)" ]; then
    echo "== the source tarball alone, with no git: built, include check, release-build tests"
    bash scripts/release.sh --distcheck-build
else
    echo "== the source tarball: not checked here (not a git checkout, or changes not committed)"
fi
