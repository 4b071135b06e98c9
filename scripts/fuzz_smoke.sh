#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fuzz smoke: builds the libFuzzer targets with clang and the address and undefined-behaviour
# sanitizers into build-fuzz, runs each for a while (60 s by default, all at once) from the
# checked-in seeds (fuzz/corpus/TARGET) and the corpus grown so far, and reports per target the
# runs, the rate, the coverage reached and any finding; fails when one of them finds a crash, a
# sanitizer report, a broken invariant or a timeout.
#
#   FUZZ_SECONDS   time a target (default 60)
#   FUZZ_BUILD     build directory (default build-fuzz); the corpus grows in FUZZ_BUILD/corpus
#   FUZZ_CORPUS    where the grown corpus is kept instead (one folder a target)
#   FUZZ_TARGETS   the targets to run (default: every fuzz/*.cpp)
#   FUZZ_FLAGS     more libFuzzer flags for every target
#   FUZZ_JOBS      build jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
corpus=${FUZZ_CORPUS:-$build/corpus}
werror=${FUZZ_WERROR:-OFF}
[ "${CI:-}" = true ] && werror=ON
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
read -r -a extra <<<"${FUZZ_FLAGS:-}"

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
    read -r -a targets <<<"$FUZZ_TARGETS"
else
    for src in fuzz/*.cpp; do
        targets+=("$(basename "$src" .cpp)")
    done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in fuzz/" >&2; exit 2; }

echo "== fuzz: building ${targets[*]} (clang, address + undefined sanitizers)"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWARPFIELD_FUZZ=ON -DWARPFIELD_SANITIZE=ON -DWARPFIELD_TESTS=OFF -DWARPFIELD_BENCH=OFF \
    -DWARPFIELD_SDL=OFF -DWARPFIELD_WERROR="$werror" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Per target: its longest input, and what else it needs. The flight target's inputs may grow to
# thousands of key operations (its own caps keep a run within some 10 ms); time on the
# shortest inputs goes further, so they are run more.
flags_for() {
    case $1 in
        flight_fuzz) echo "-max_len=8192 -entropic_scale_per_exec_time=1" ;;
        *) echo "-max_len=4096" ;;
    esac
}

mkdir -p "$build/crashes" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== fuzz: running each target for ${seconds} s"
touch "$build/logs/start"  # findings of this run are newer
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$corpus/$t"
    read -r -a own <<<"$(flags_for "$t")"
    args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$build/crashes/$t-" "${own[@]}")
    [ -f "fuzz/$t.dict" ] && args+=(-dict="fuzz/$t.dict")
    seeds=()
    [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
    "$build/$t" "${args[@]}" "${extra[@]}" "$corpus/$t" "${seeds[@]}" >"$build/logs/$t.log" 2>&1 &
    pids+=($!)
done

# "runs R, R/s a second, cov C ft F, corpus N" from a libFuzzer log.
summary() {
    local log=$1 runs rate status
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    printf '%s runs, %s a second, cov %s ft %s, corpus %s' "${runs:-?}" "${rate:-?}" \
        "$(grep -o 'cov: [0-9]*' <<<"$status" | grep -o '[0-9]*' || echo '?')" \
        "$(grep -o 'ft: [0-9]*' <<<"$status" | grep -o '[0-9]*' || echo '?')" \
        "$(grep -o 'corp: [0-9]*/[0-9a-zA-Z]*' <<<"$status" | cut -d' ' -f2 || echo '?')"
}

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    log=$build/logs/$t.log
    if wait "${pids[$i]}"; then
        echo "  $t: passed, $(summary "$log")"
    else
        status=1
        echo "  $t: FAILED, $(summary "$log") (log $log)"
        grep -E -m 5 'ERROR|runtime error|invariant broken|Test unit written' "$log" | sed 's/^/    /' || true
        for artifact in "$build/crashes/$t-"*; do
            [ "$artifact" -nt "$build/logs/start" ] || continue
            case $artifact in *.txt) continue ;; esac
            echo "    reproduce: $build/$t $artifact   (then make it a test)"
            if [ "$t" = flight_fuzz ]; then
                WARPFIELD_FUZZ_SCRIPT="$artifact.txt" "$build/$t" "$artifact" 2>&1 |
                    grep -m 1 'written' | sed 's/^flight_fuzz: /    as a script: /' || true
            fi
        done
    fi
done
[ $status = 0 ] && echo "fuzz: passed" || echo "fuzz: FAILED"
exit $status
