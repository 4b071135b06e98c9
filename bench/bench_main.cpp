// SPDX-License-Identifier: GPL-2.0-or-later
// The entry point of the benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
