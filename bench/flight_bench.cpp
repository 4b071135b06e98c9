// Benchmarks of the frame loop: star steps per second in cruise and in warp.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "flight/flight.h"
#include "flight/state.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace {

bool NeverEnd(uint32_t) {
    ClearSpeakerEvents();
    return false;
}

// A flight set up with the count and flown through its opening credits.
void StartFlight(int count, int framesAhead) {
    ResetGraphics();
    int16_t driver = kAdapterVGA, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(0);
    ResetFlight();
    ResetKeyboard();
    ResetSpeaker();
    ResetFrames();
    SetFrameEndHandler(NeverEnd);
    SetCommandLine({std::to_string(count)});
    SetUpFlight();
    for (int i = 0; i < framesAhead; ++i) FlyFrame();
}

// Flies frames from a saved moment, going back to it now and then so that every run measures
// the same stretch of the flight.
void FlyFrom(benchmark::State& state, bool warp) {
    const int count = static_cast<int>(state.range(0));
    StartFlight(count, 230);
    flight.speed = 100;
    static FlightState saved;
    saved = flight;
    std::vector<uint8_t> screen(ScreenPixels(), ScreenPixels() + kScreenPixels);
    int frames = 0;
    for (auto _ : state) {
        if (warp) flight.warp = true;
        FlyFrame();
        if (++frames == 2000) {
            state.PauseTiming();
            flight = saved;
            frames = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * (count + 1));
    state.counters["star_steps_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (count + 1), benchmark::Counter::kIsRate);
}

void BM_Cruise(benchmark::State& state) { FlyFrom(state, false); }
void BM_Warp(benchmark::State& state) { FlyFrom(state, true); }

void BM_BuildCatalogue(benchmark::State& state) {
    for (auto _ : state) StartFlight(185, 0);
}

}  // namespace

BENCHMARK(BM_Cruise)->Arg(185)->Arg(2900);
BENCHMARK(BM_Warp)->Arg(185)->Arg(2900);
BENCHMARK(BM_BuildCatalogue)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
