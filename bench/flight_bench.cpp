// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop in cruise, warp and follow mode, and follow and warp each paired with cruise.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_flight.h"
#include "flight/keys.h"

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

// The flight at the end of the credits with F7 pressed, flown until it picks a star to follow;
// false (and the benchmark skipped) when none is picked.
bool StartFollowing(benchmark::State& state) {
    bench::StartFlight(static_cast<int>(state.range(0)), 230);
    PushExtendedKey(kScanF7);
    for (int i = 0; i < 100 && !flight.starMarked; ++i) FlyFrame();
    if (flight.starMarked && flight.following) return true;
    state.SkipWithError("F7 picked no star");
    return false;
}

// Follow: F7 picked a star; the marker frame flashes around it every frame and the view
// steers after it. The stretch is as long as the star stays in the window to be followed.
void BM_FrameLoopFollow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!StartFollowing(state)) return;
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

// A moment of the flight to fly on from again and again, and how many frames to fly.
struct Moment {
    FlightState state;
    int frames = 0;
};

// Seconds to fly the moment's frames from it. The screen is left as it is: what it shows
// does not change the work of a frame.
double FlyFrom(const Moment& moment, bool warp) {
    flight = moment.state;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < moment.frames; ++i) {
        if (warp) flight.warp = true;
        FlyFrame();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Per iteration the same stretch in cruise and then in the other mode, so that both meet the
// same machine: follow, the stretch in which a star picked by F7 is followed; warp, cruise's
// stretch with the streaks on. The time is the other mode's; the counters give both per
// frame and their ratio.
void FlyPairs(benchmark::State& state, const Moment& cruise, const Moment& other, bool warp) {
    double cruiseSeconds = 0, otherSeconds = 0;
    for (auto _ : state) {
        cruiseSeconds += FlyFrom(cruise, false);
        const double seconds = FlyFrom(other, warp);
        otherSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cruise_us_a_frame"] = cruiseSeconds / n / cruise.frames * 1e6;
    state.counters["us_a_frame"] = otherSeconds / n / other.frames * 1e6;
    state.counters["ratio"] = (otherSeconds / other.frames) / (cruiseSeconds / cruise.frames);
}

void BM_FollowOverCruise(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!StartFollowing(state)) return;
    Moment follow{flight, 0};
    while (follow.frames < kStretch && flight.following && flight.trackedStar >= flight.firstStar) {
        FlyFrame();
        ++follow.frames;
    }
    bench::StartFlight(count, 230);
    const Moment cruise{flight, follow.frames};
    FlyPairs(state, cruise, follow, false);
}

void BM_WarpOverCruise(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::StartFlight(count, 230);
    const Moment cruise{flight, kStretch};
    FlyPairs(state, cruise, cruise, true);
}

}  // namespace

BENCHMARK(BM_FrameLoopCruise)->Arg(185)->Arg(2900);
BENCHMARK(BM_FrameLoopWarp)->Arg(185)->Arg(2900);
BENCHMARK(BM_FrameLoopFollow)->Arg(185)->Arg(2900);
BENCHMARK(BM_FollowOverCruise)->Arg(185)->Arg(1000)->Arg(2900)->UseManualTime();
BENCHMARK(BM_WarpOverCruise)->Arg(185)->Arg(1000)->Arg(2900)->UseManualTime();
