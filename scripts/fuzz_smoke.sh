#!/usr/bin/env bash
# Fuzz smoke: builds the libFuzzer targets with clang and the address and undefined-behaviour
# sanitizers into build-fuzz, runs each for a while (60 s by default, all at once), and fails
# when one of them finds a crash, a sanitizer report or a broken invariant.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
werror=${FUZZ_WERROR:-OFF}
[ "${CI:-}" = true ] && werror=ON
jobs=$(nproc 2>/dev/null || echo 2)

targets=()
for src in fuzz/*.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in fuzz/" >&2; exit 2; }

echo "== fuzz: building ${targets[*]} (clang, address + undefined sanitizers)"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWARPFIELD_FUZZ=ON -DWARPFIELD_SANITIZE=ON -DWARPFIELD_TESTS=OFF -DWARPFIELD_BENCH=OFF \
    -DWARPFIELD_SDL=OFF -DWARPFIELD_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Seeds: a few ordinary inputs of each target. The corpus grows in the build directory and is
# kept between runs.
seed() {  # seed TARGET NAME BYTES (printf format)
    mkdir -p "$build/corpus/$1"
    # shellcheck disable=SC2059
    printf "$3" >"$build/corpus/$1/seed-$2"
}
seed command_line_fuzz default ''
seed command_line_fuzz count '185'
seed command_line_fuzz hex '$FFFFFFFF'
seed command_line_fuzz signed '  -2147483647'
seed command_line_fuzz tail ' \t 2900 x'
seed script_fuzz keys '# a flight\n1 key F2 Right char:65 scan:0x4d\n3 shift right\n9 snap a b.png\n12 key Esc\n20 end\n'
seed script_fuzz crlf '1 shift both\r\n2 key Space\r\n'
# Flight: the command line (length byte, text), then (op, value) pairs: 0 key, 1 extended
# key, 2 Shift flags, 3 fly frames.
seed flight_fuzz cruise '\x03185\x03\x07\x03\x07'
seed flight_fuzz follow '\x042900\x03\x07\x01\x41\x03\x07\x03\x07\x01\x3c\x03\x07\x02\x01\x03\x07'
seed flight_fuzz count '\x0212\x01\x43\x03\x03\x01\x42\x03\x03\x02\x03\x03\x07'
seed flight_fuzz zoom '\x00\x01\x73\x01\x73\x03\x01\x01\x74\x01\x4b\x01\x48\x01\x40\x03\x07'
seed flight_fuzz wrap '\x0240\x02\x01\x03\x07\x02\x00\x03\xff\x03\xff\x01\x40\x03\xff'

mkdir -p "$build/crashes" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== fuzz: running each target for ${seconds} s"
pids=()
for t in "${targets[@]}"; do
    dict=()
    [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
    "$build/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$t-" "${dict[@]}" "$build/corpus/$t" \
        >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
        cov=$(grep -o 'cov: [0-9]*' "$build/logs/$t.log" | tail -n 1 || true)
        echo "  $t: passed, $runs runs, $cov"
    else
        status=1
        echo "  $t: FAILED (log $build/logs/$t.log)"
        grep -E -m 5 'ERROR|runtime error|invariant broken|Test unit written' "$build/logs/$t.log" | sed 's/^/    /' || true
        for artifact in "$build/crashes/$t-"*; do
            [ -e "$artifact" ] || continue
            echo "    reproduce: $build/$t $artifact   (then make it a test)"
        done
    fi
done
[ $status = 0 ] && echo "fuzz: passed" || echo "fuzz: FAILED"
exit $status
