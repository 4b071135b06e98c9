#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's cost: flights in the window on a private Xvfb, paced at 70 frames a second, and
# the CPU seconds each takes per second of flight (the whole process, start-up included), with
# what the X server spent meanwhile beside it.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/window_cpu.sh [--binary PATH] [--frames N] [--runs N] [--core C] [-- ARGS...]
  --binary PATH   the warpfield to fly (default build/warpfield)
  --frames N      frames per flight (default 700: ten seconds at 70 a second)
  --runs N        flights, one after the other (default 3)
  --core C        pin each flight to CPU core C (taskset)
  ARGS            the flight's options and count (default 2900), e.g. -- --fullscreen 2900
The screen is 1920 x 1080 x 24; WARPFIELD_PRESENT and SDL's variables pass through.
EOF
}

fail() {
    echo "warpfield: $*" >&2
    exit 2
}

binary=build/warpfield
frames=700
runs=3
core=
while [ $# -gt 0 ]; do
    case "$1" in
        --binary) [ $# -ge 2 ] || fail "--binary needs a path"; binary=$2; shift 2 ;;
        --frames) [ $# -ge 2 ] || fail "--frames needs a number"; frames=$2; shift 2 ;;
        --runs) [ $# -ge 2 ] || fail "--runs needs a number"; runs=$2; shift 2 ;;
        --core) [ $# -ge 2 ] || fail "--core needs a number"; core=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        *) fail "unknown argument $1 (see --help)" ;;
    esac
done
[[ $frames =~ ^[1-9][0-9]{0,8}$ ]] || fail "--frames wants a whole number from 1, not '$frames'"
[[ $runs =~ ^[1-9][0-9]{0,3}$ ]] || fail "--runs wants a whole number from 1, not '$runs'"
[ -z "$core" ] || [[ $core =~ ^[0-9]{1,4}$ ]] || fail "--core wants a core number, not '$core'"
[ -x "$binary" ] || fail "no program at $binary"
[ -x /usr/bin/Xvfb ] || fail "no /usr/bin/Xvfb to open the window on"
[ -x /usr/bin/time ] || fail "no /usr/bin/time to measure with"
[ $# -gt 0 ] || set -- 2900

work=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display itself and writes its number, so runs beside other servers
# never share one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 500); do
    grep -q . "$work/display" 2>/dev/null && break
    sleep 0.01
done
display=$(head -n1 "$work/display")
[ -n "$display" ] || { echo "warpfield: Xvfb did not start" >&2; exit 1; }

# The server's CPU time so far in seconds, from its utime and stime in clock ticks.
server_cpu() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' \
        "/proc/$xvfb/stat"
}

pin=()
[ -z "$core" ] || pin=(taskset -c "$core")
echo "warpfield $* --frames $frames in a window on Xvfb :$display (1920 x 1080)"
for run in $(seq "$runs"); do
    before=$(server_cpu)
    DISPLAY=":$display" /usr/bin/time -f '%e %U %S' -o "$work/time" \
        "${pin[@]}" "$binary" --frames "$frames" "$@" >/dev/null
    after=$(server_cpu)
    read -r wall user sys <"$work/time"
    awk -v run="$run" -v wall="$wall" -v user="$user" -v sys="$sys" -v x0="$before" -v x1="$after" \
        'BEGIN { printf "run %d: %.2f s, %.2f user + %.2f sys: %.3f CPU seconds a second (the X server %.3f)\n",
                 run, wall, user, sys, (user + sys) / wall, (x1 - x0) / wall }'
done
