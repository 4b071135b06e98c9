// SPDX-License-Identifier: GPL-2.0-or-later
// Saving a moment of the flight and going back to it, as the flight fuzzer does for each input.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_flight.h"
#include "flight/saved_moment.h"

namespace {

// At the end of the credits, with the tone sounding: every part of the state is in use.
std::unique_ptr<SavedMoment> Moment() {
    bench::StartFlight(185, 231);
    flight.soundOn = true;
    FlyFrame();
    auto state = std::make_unique<SavedMoment>();
    SaveMoment(*state);
    return state;
}

void BM_SaveMoment(benchmark::State& state) {
    auto moment = Moment();
    for (auto _ : state) {
        SaveMoment(*moment);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SaveMoment);

void BM_RestoreMoment(benchmark::State& state) {
    const auto moment = Moment();
    for (auto _ : state) {
        RestoreMoment(*moment);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RestoreMoment);

}  // namespace
