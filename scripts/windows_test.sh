#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# warpfield.exe's test under Wine: every golden flight, the WAVs, bad command lines and settings
# files against the native program, Windows' file rules, and the window under Xvfb. Run
# scripts/build_windows.sh first.
#
#   bash scripts/windows_test.sh [--native DIR]
#
# DIR/warpfield is the native program to compare with (default: build, as setup.sh makes it;
# built in build-win64/native-test when missing).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win64

native=build
while [ $# -gt 0 ]; do
    case "$1" in
        --native) native=${2:?--native needs a folder}; shift 2 ;;
        *) echo "warpfield: windows_test.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

ran=0
xvfb=""
closing() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    [ "$ran" = 1 ] || echo "0 passed, 1 failed"
}
trap closing EXIT
step() {
    "$@" || { echo "warpfield: failed: $*" >&2; exit 1; }
}

step bash scripts/install_packages.sh --no-recommends xvfb xdotool python3
[ -f "$out/warpfield.exe" ] || { echo "warpfield: no $out/warpfield.exe;" \
    "run scripts/build_windows.sh first" >&2; exit 1; }
if [ ! -x "$native/warpfield" ]; then
    native=$out/native-test
    step cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_TESTS=OFF \
        -DWARPFIELD_BENCH=OFF >/dev/null
    step cmake --build "$native" -j4 --target warpfield >/dev/null
fi
# A program that holds a file open, as a viewer on Windows does.
step x86_64-w64-mingw32-gcc-posix -O2 -static -o "$out/hold_file.exe" tests/windows/hold_file.c
# A window for the screen saver's preview to be drawn in, as Windows' settings dialog has.
step x86_64-w64-mingw32-gcc-posix -O2 -static -mwindows -o "$out/preview_host.exe" \
    tests/windows/preview_host.c

display=""
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
done
[ -s "$displayfile" ] && display=:$(head -1 "$displayfile")
rm -f "$displayfile"
[ -n "$display" ] || { echo "warpfield: Xvfb did not start" >&2; exit 1; }

# The tests' own Wine prefix; its server kept running between the many short runs, with Wine's
# own processes started once here, so that none of them holds a run's output pipes open after
# it. Wine's sound drivers are left out: the machine has no sound card, and the window runs
# silent as on a Windows machine without one.
export WINEPREFIX=$out/wine WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    DISPLAY=$display wineboot --init >/dev/null 2>&1
fi
DISPLAY=$display wineserver -p
DISPLAY=$display wine "$out/warpfield.exe" --version >/dev/null 2>&1 </dev/null

echo "== warpfield.exe under Wine ($(wine --version)), display $display"
/usr/bin/python3 tests/windows/windows_test.py --exe "$out/warpfield.exe" \
    --native "$native/warpfield" --holder "$out/hold_file.exe" \
    --preview-host "$out/preview_host.exe" --golden tests/golden \
    --work "$out/test" --zip "$(ls "$out"/warpfield-*-win64.zip | head -1)" --display "$display"
status=$?
ran=1
exit $status
