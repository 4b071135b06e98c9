#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The four speed ratios the project holds itself to, each measured beside its yardstick and
# printed against its target, with every run pinned to the machine's quietest cores.
# Usage: bash bench/ratios.sh [--size WxH] [--cores N]
#   --size   the page's window in CSS pixels for the page's CPU (default 1000x700)
#   --cores  how many of the quietest cores to pin the runs to (default 2)
# Needs the native build in build/ (with its benchmarks), the page in build-web/
# (scripts/build_web.sh) and the browser test's tools (npm ci --prefix tests/web).
# Exit status: 0 when every ratio meets its target, 1 when one does not, 2 when it cannot run.
set -uo pipefail
cd "$(dirname "$0")/.."

fail() { echo "ratios: $*" >&2; exit 2; }

size=1000x700
cores=2
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || fail "$1 needs a value"
    case "$1" in
        --size) [[ "$2" =~ ^[1-9][0-9]{1,4}x[1-9][0-9]{1,4}$ ]] || fail "--size wants WIDTHxHEIGHT, not '$2'"
                size=$2 ;;
        --cores) [[ "$2" =~ ^[1-9][0-9]?$ ]] || fail "--cores wants a whole number from 1 to 99, not '$2'"
                 cores=$2 ;;
        *) fail "unknown argument $1" ;;
    esac
    shift 2
done

bench=build/warpfield_bench
floor=${WARPFIELD_YARDSTICKS:-../shared/yardsticks}/canvas_floor.html
[ -x "$bench" ] || fail "no $bench: build the project first (cmake --build build)"
[ -f build-web/flight.wasm ] || fail "no page in build-web/: run scripts/build_web.sh first"
[ -d tests/web/node_modules ] || fail "no browser test tools: run npm ci --prefix tests/web first"
[ -f "$floor" ] || fail "no canvas floor at $floor (WARPFIELD_YARDSTICKS names its folder)"
command -v taskset >/dev/null || fail "taskset is missing (Debian package util-linux)"
online=$(nproc)
[ "$cores" -le "$online" ] || fail "--cores $cores: this machine has $online"

# The cores least busy over a second, from two readings of /proc/stat.
quiet_cores() {
    local before after
    before=$(grep '^cpu[0-9]' /proc/stat)
    sleep 1
    after=$(grep '^cpu[0-9]' /proc/stat)
    paste <(echo "$before") <(echo "$after") | awk -v n="$1" '{
        half = NF / 2
        busy0 = $2 + $3 + $4 + $7 + $8 + $9; idle0 = $5 + $6
        busy1 = $(half + 2) + $(half + 3) + $(half + 4) + $(half + 7) + $(half + 8) + $(half + 9)
        idle1 = $(half + 5) + $(half + 6)
        total = busy1 + idle1 - busy0 - idle0
        printf "%s %.4f\n", substr($1, 4), (total > 0 ? (busy1 - busy0) / total : 0)
    }' | sort -k2,2g -k1,1n | head -n "$1" | cut -d' ' -f1 | paste -sd, -
}

# A benchmark's `ratio` counter, from its JSON on stdout.
bench_ratio() {
    python3 -c 'import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if "ratio" in b]
print("%.2f" % runs[0]["ratio"] if runs else "")'
}

status=0
report() {  # name, ratio, comparison (le or ge), target, command
    local verdict
    if [ -z "$2" ]; then
        verdict="no figure: see the output above"
        status=2
    elif awk -v r="$2" -v t="$4" -v c="$3" 'BEGIN { exit !(c == "le" ? r <= t : r >= t) }'; then
        verdict=met
    else
        verdict="NOT met"
        [ "$status" = 2 ] || status=1
    fi
    local sign="<="
    [ "$3" = ge ] && sign=">="
    lines+=("$(printf '%-44s %5s   target %s %-4s %s' "$1" "${2:--}" "$sign" "$4" "$verdict")")
}
lines=()

run_pinned() {
    local on
    on=$(quiet_cores "$cores")
    echo "== on cores $on: $*" >&2
    taskset -c "$on" "$@"
}

traced=$(run_pinned "$bench" --benchmark_filter='BM_TracedOverUntraced/count:2900/' \
             --benchmark_format=json | bench_ratio)
report "traced / untraced, 2900 stars" "$traced" le 2
capture=$(run_pinned "$bench" --benchmark_filter='BM_CaptureOverCodec' \
              --benchmark_format=json | bench_ratio)
report "MP4 capture over the encoder alone" "$capture" ge 0.9
web=$(run_pinned node bench/web/flight_bench.mjs | tee >(cat >&2) |
          sed -n 's|^wasm per frame / native per frame: \([0-9.]*\)$|\1|p')
report "wasm / native a frame, unpaced, 2900 stars" "$web" le 2
page=$(run_pinned node tests/web/page_cpu.mjs --floor "$floor" --seconds 5 --rounds 7 \
           --size "$size" | tee >(cat >&2) | sed -n 's|^ratio page / floor: \([0-9.]*\).*$|\1|p')
report "page CPU / canvas floor, 70 fps, $size" "$page" le 1.5

echo
printf '%s\n' "${lines[@]}"
exit "$status"
