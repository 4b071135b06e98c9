#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Soak: long headless flights at 5, 185 and 2905 stars under a seeded random script of keys
# and Shift states; checks the exit code, the flight's invariants in the trace, and that the
# memory in use at the end is that after the first 1000 frames (as the run reports it).
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/soak.sh [--binary PATH] [--frames N] [--seed S] [--counts "5 185 2905"]
                       [--sanitized] [--no-trace] [--keep DIR] [--print-script COUNT]
  --binary PATH   the warpfield to fly (default build/warpfield)
  --frames N      frames per flight (default 1000000)
  --seed S        seed of the random script (default 1)
  --counts LIST   star counts to fly (default "5 185 2905"; 2905 is reached with F8)
  --sanitized     the binary has the address sanitizer: leaks are its to find, and the
                  memory comparison is left out (its quarantine keeps freed blocks)
  --no-trace      skip the per-frame invariant check of the trace (it costs a screen CRC
                  a frame); exit code and memory are still checked
  --keep DIR      keep the scripts, traces and snapshots in DIR
  --print-script COUNT   write the script for COUNT to standard output and stop
Exit status 0 when every flight passed.
EOF
}

binary=build/warpfield
frames=1000000
seed=1
counts="5 185 2905"
trace=1
sanitized=0
keep=
print_script=
while [ $# -gt 0 ]; do
    case "$1" in
        --binary) binary=$2; shift 2 ;;
        --frames) frames=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --counts) counts=$2; shift 2 ;;
        --no-trace) trace=0; shift ;;
        --sanitized) sanitized=1; shift ;;
        --keep) keep=$2; shift 2 ;;
        --print-script) print_script=$2; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "soak: unknown argument $1" >&2; usage >&2; exit 2 ;;
    esac
done

# The script of one flight. Keys come from the whole PC set (every character and every scan
# code) but leave out Esc, which would end the flight, and F8 and F9, which would change the
# star count under test; two keys in three are the flight's own commands, so that they are
# met often. The Shift state changes now and then, mostly back to none. The generator is a
# Park-Miller sequence, exact in awk's doubles, so a seed gives the same script everywhere.
make_script() {
    local count=$1
    awk -v frames="$frames" -v seed="$seed" -v count="$count" -v dir="$2" '
    function rnd(n) { state = (state * 16807) % 2147483647; return state % n }
    BEGIN {
        state = (seed * 7919 + count) % 2147483646 + 1
        split("Space F1 F2 F3 F4 F5 F6 F7 F10 Up Down Left Right Home End PgUp PgDn " \
              "CtrlLeft CtrlRight Insert Delete", named, " ")
        nnamed = 21
        split("none none none none left right both", shifts, " ")
        print "# soak script: seed " seed ", count " count ", " frames " frames"
        if (count == 2905) print "1 key F8"
        snaps = 0
        for (f = 2; f <= frames; f++) {
            if (rnd(24) == 0) {
                line = f " key"
                n = 1 + (rnd(8) == 0) * rnd(4)
                for (k = 0; k < n; k++) {
                    r = rnd(3)
                    if (r < 2) key = named[1 + rnd(nnamed)]
                    else if (rnd(2) == 0) {
                        c = 1 + rnd(255); if (c == 27) c = 28
                        key = "char:" c
                    } else {
                        s = rnd(256); if (s == 66 || s == 67) s = 68
                        key = "scan:" s
                    }
                    line = line " " key
                }
                print line
            }
            if (rnd(180) == 0) print f " shift " shifts[1 + rnd(7)]
            if (dir != "" && (f % 100000 == 0 || f == 500 || f == 1000) && f < frames)
                print f " snap " dir "/snap-" count "-" f ".png"
        }
        if (dir != "") print frames " snap " dir "/snap-" count "-" frames ".png"
    }'
}

if [ -n "$print_script" ]; then
    make_script "$print_script" ""
    exit 0
fi

if [ "$sanitized" = 1 ]; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi

if [ ! -x "$binary" ]; then
    echo "soak: no binary at $binary (build it first, or pass --binary)" >&2
    exit 2
fi

work=${keep:-$(mktemp -d)}
mkdir -p "$work"
[ -z "$keep" ] && trap 'rm -rf "$work"' EXIT

# Every frame's trace line: the star window inside the catalogue, the count and its bands in
# range, the tracked star a catalogue index, speed and magnification within their rules.
check_trace() {
    awk -v count="$1" '
    function field(name,   i, rest) {
        i = index($0, "\"" name "\":")
        if (i == 0) { bad = bad " no " name; return 0 }
        rest = substr($0, i + length(name) + 3)
        return rest + 0
    }
    {
        bad = ""
        frame = field("frame"); first = field("firstStar"); n = field("starCount")
        band = field("bandSize"); tracked = field("trackedStar"); speed = field("speed")
        enlarge = field("enlarge")
        if (first < 1 || first + n > 7000) bad = bad " window " first "+" n
        if (n < 5 || n > 2905) bad = bad " starCount " n
        if (frame >= 1 && n != count) bad = bad " starCount " n " (flying " count ")"
        if (band < 1 || band != int(n / 5) && !(n < 5 && band == 1)) bad = bad " bandSize " band
        if (tracked < 1 || tracked > 7000) bad = bad " trackedStar " tracked
        if (speed < 0 || speed > 32767) bad = bad " speed " speed
        if (enlarge < 1 || enlarge > 1600) bad = bad " enlarge " enlarge
        if (bad != "") { print "frame " frame ":" bad; failures++; if (failures > 20) exit 1 }
        lines++
    }
    END {
        if (failures) exit 1
        if (lines == 0) { print "no trace lines"; exit 1 }
        print lines " trace lines checked"
    }'
}

# Palette indices 0..15 in a snapshot (python3 decodes it; skipped without python3).
check_snapshot() {
    command -v python3 >/dev/null 2>&1 || { echo "  (no python3: snapshot colours not checked)"; return 0; }
    python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height = struct.unpack(">II", body[:8])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
row = width + 1
bad = [b for y in range(height) for b in raw[y * row + 1:(y + 1) * row] if b > 15]
if bad:
    sys.exit("%s: %d pixels outside colours 0-15" % (sys.argv[1], len(bad)))
EOF
}

status=0
for count in $counts; do
    arg=$count
    [ "$count" = 2905 ] && arg=2895
    script="$work/soak-$count.txt"
    make_script "$count" "$work" >"$script"
    echo "== $count stars, $frames frames, seed $seed"

    # The memory in use after frame 1000, as the run reports it (its heap, stacks and anonymous
    # maps; not code pages, which come in as new paths first run), is what it must still be
    # using after the last frame, which it reports too. Its snapshots at frames 500 and 1000
    # come before the first figure: the allocator settles after the second.
    short=$((frames < 1000 ? frames : 1000))
    export WARPFIELD_MEMORY_AT=$short
    start=$(date +%s.%N)
    set +e
    if [ "$trace" = 1 ]; then
        "$binary" --headless --frames "$frames" --script "$script" \
            --trace /dev/stdout "$arg" 2>"$work/long-$count.err" | check_trace "$count" \
            >"$work/check-$count.txt"
        codes=("${PIPESTATUS[@]}")
    else
        "$binary" --headless --frames "$frames" --script "$script" \
            "$arg" 2>"$work/long-$count.err"
        codes=("$?" 0)
    fi
    set -e
    end=$(date +%s.%N)
    reports=$(sed -n 's/^warpfield: memory after frame [0-9]*: \([0-9]*\) KB$/\1/p' \
        "$work/long-$count.err")
    short_kb=$(echo "$reports" | sed -n 1p)
    long_kb=$(echo "$reports" | sed -n 2p)
    long_kb=${long_kb:-$short_kb}
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
    if [ "$sanitized" = 0 ]; then
        echo "  exit ${codes[0]}, ${seconds} s, memory ${short_kb:-?} KB after $short frames, ${long_kb} KB after $frames"
    else
        echo "  exit ${codes[0]}, ${seconds} s"
    fi
    if [ "${codes[0]}" != 0 ]; then
        echo "  FAIL: exit code ${codes[0]}"; sed 's/^/  | /' "$work/long-$count.err" | head -20
        status=1
    fi
    if [ "$trace" = 1 ]; then
        if [ "${codes[1]}" != 0 ]; then
            echo "  FAIL: invariants"; sed 's/^/  | /' "$work/check-$count.txt" | head -20
            status=1
        else
            echo "  $(tail -n 1 "$work/check-$count.txt")"
        fi
    fi
    # Flat: within 128 KB (a leak of 7 bytes a frame over 20,000 frames).
    if [ "$sanitized" = 0 ] && [ -z "$short_kb" ]; then
        echo "  FAIL: the run did not report its memory"
        status=1
    elif [ "$sanitized" = 0 ] && [ "$long_kb" -gt $((short_kb + 128)) ]; then
        echo "  FAIL: memory grew from ${short_kb} KB to ${long_kb} KB after frame 1000"
        status=1
    fi
    for snap in "$work"/snap-"$count"-*.png; do
        [ -e "$snap" ] || continue
        check_snapshot "$snap" || status=1
    done
    if grep -q -E 'runtime error|AddressSanitizer|LeakSanitizer' "$work/long-$count.err"; then
        echo "  FAIL: sanitizer report"; grep -E -A5 'runtime error|Sanitizer' "$work/long-$count.err" | head -20
        status=1
    fi
done
[ $status = 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit $status
