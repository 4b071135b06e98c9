// The frame loop in cruise, warp and follow mode, beside the bare projection loop it is built on.
#include <benchmark/benchmark.h>


#include "bench/bench_flight.h"
#include "flight/keys.h"
#include "flight/projection.h"

namespace {

// Frames flown before going back to the saved moment: at the speed the credits leave (9300),
// 1000 frames from their end stay short of the warp zone at 2900 stars.
constexpr int kStretch = 1000;

// The flight at one moment, to go back to. The screen is left as it is: what it shows does
// not change the work of a frame.
FlightState saved;

void Save() { saved = flight; }
void Restore() { flight = saved; }

void ReportStarSteps(benchmark::State& state, int count) {
    const double steps = static_cast<double>(state.iterations()) * (count + 1);
    state.SetItemsProcessed(static_cast<int64_t>(steps));
    // Printed with an SI prefix: 8.2n is 8.2 ns a star step.
    state.counters["s_per_star_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Frames from the saved moment, going back to it every kStretch frames, so that every run
// measures the same stretch of the flight.
template <typename Frame>
void FlyStretch(benchmark::State& state, int count, Frame frame, int stretch = kStretch) {
    Save();
    int frames = 0;
    for (auto _ : state) {
        frame();
        if (++frames == stretch) {
            state.PauseTiming();
            Restore();
            frames = 0;
            state.ResumeTiming();
        }
    }
    ReportStarSteps(state, count);
}

// Cruise: from the end of the credits, at the speed they leave, nothing pressed.
void BM_FrameLoopCruise(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::StartFlight(count, 230);
    FlyStretch(state, count, [] { FlyFrame(); });
}

// Warp: as cruise, with the streaks on (no star is erased).
void BM_FrameLoopWarp(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::StartFlight(count, 230);
    flight.warp = true;
    FlyStretch(state, count, [] {
        flight.warp = true;
        FlyFrame();
    });
}

// Follow: F7 picked a star; the marker frame flashes around it every frame and the view
// steers after it. The stretch is as long as the star stays in the window to be followed.
void BM_FrameLoopFollow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::StartFlight(count, 230);
    PushExtendedKey(kScanF7);
    for (int i = 0; i < 100 && !flight.starMarked; ++i) FlyFrame();
    if (!flight.starMarked || !flight.following) {
        state.SkipWithError("F7 picked no star");
        return;
    }
    Save();
    int stretch = 0;
    while (stretch < kStretch && flight.following && flight.trackedStar >= flight.firstStar) {
        FlyFrame();
        ++stretch;
    }
    Restore();
    state.counters["stretch_frames"] = stretch;
    FlyStretch(state, count, [] { FlyFrame(); }, stretch);
}

// The bare loop: the same stars and trail, projected, compared with the trail, drawn and
// erased, with nothing else (no keyboard, speaker, selection, steering, credits or wrap).
void BareFrame() {
    FlightState& f = flight;
    f.position = f.position + f.speed * 0.001;
    f.prevFirstStar = f.firstStar;
    while (f.stars[f.firstStar].z <= f.position && f.firstStar < kCatalogueSize) ++f.firstStar;
    const int passed = f.firstStar - f.prevFirstStar;
    for (int k = 0; k < passed; ++k) projection::PlotAtOffset(f.trail[k], 0);
    int last = f.firstStar + f.starCount;
    if (last > kCatalogueSize) last = kCatalogueSize;
    for (int i = f.firstStar; i <= last; ++i) {
        using namespace projection;
        const TrailEntry old = f.trail[i - f.prevFirstStar];
        const TrailEntry now = ProjectStar(f.stars[i], f.position, f.enlarge, f.viewX, f.viewY);
        const int slot = i - f.firstStar;
        f.trail[slot] = now;
        const bool moved = Moved(now, old);
        if (moved && WithinDrawBounds(now)) PlotAtOffset(now, DepthColour(f, slot, f.bandSize));
        if (moved && WithinEraseBounds(old)) PlotAtOffset(old, 0);
    }
    benchmark::ClobberMemory();
}

void BM_BareLoop(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::StartFlight(count, 230);
    FlyStretch(state, count, BareFrame);
}

}  // namespace

BENCHMARK(BM_BareLoop)->Arg(185)->Arg(2900);
BENCHMARK(BM_FrameLoopCruise)->Arg(185)->Arg(2900);
BENCHMARK(BM_FrameLoopWarp)->Arg(185)->Arg(2900);
BENCHMARK(BM_FrameLoopFollow)->Arg(185)->Arg(2900);
