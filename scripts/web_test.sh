#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The page's test in CI: builds the page and the native program, then runs the browser test.
set -uo pipefail
cd "$(dirname "$0")/.."

ran=0
closing() { [ "$ran" = 1 ] || echo "0 passed, 1 failed"; }
trap closing EXIT
step() {
    echo "== $*"
    "$@" || { echo "warpfield: failed: $*" >&2; exit 1; }
}

step scripts/build_web.sh --test-tools
jobs=$(nproc 2>/dev/null || echo 2)
step cmake -S . -B build-webtest -DCMAKE_BUILD_TYPE=Release -DWARPFIELD_TESTS=OFF \
    -DWARPFIELD_BENCH=OFF -DWARPFIELD_SDL=OFF -DWARPFIELD_FUZZ=OFF
step cmake --build build-webtest -j"$jobs" --target warpfield
step npm ci --prefix tests/web --no-audit --no-fund

echo "== browser test (headless Chromium)"
log=$(mktemp)
# One file at a time: each starts its own browsers, and the audits want the machine to themselves.
(cd tests/web && WARPFIELD_BIN="$PWD/../../build-webtest/warpfield" \
    WARPFIELD_SITE="$PWD/../../build-web" node --test --test-concurrency=1 --test-reporter=tap \
    ./*.test.mjs) |
    tee "$log"
status=${PIPESTATUS[0]}
passed=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log")
failed=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log")
rm -f "$log"
ran=1
if [ -z "$passed" ] || [ -z "$failed" ]; then
    echo "0 passed, 1 failed"
    exit 1
fi
[ "$status" = 0 ] || [ "$failed" != 0 ] || failed=1
echo "$passed passed, $failed failed"
[ "$status" = 0 ] && [ "$failed" = 0 ]
