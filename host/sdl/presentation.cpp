// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of presentation from the display's refresh rate.
#include "host/sdl/presentation.h"

#include <algorithm>
#include <cmath>

#include "host/clock.h"
#include "host/sdl/window_layout.h"

namespace {

constexpr int kMaxMultiple = 3;  // 70, 140 and 210 Hz show the flight on their blank
constexpr double kMaxRefresh = 1000;

}  // namespace

PresentationPlan PlanPresentation(Presentation mode, double refreshHz) {
    const PresentationPlan byTimer{false, 0, double{kTickRate}};
    if (!(refreshHz > 0) || refreshHz > kMaxRefresh) return byTimer;
    const double multiple = std::round(refreshHz / kTickRate);
    if (multiple >= 1 && multiple <= kMaxMultiple && PacedByDisplay(refreshHz / multiple))
        return {true, static_cast<int>(multiple), refreshHz / multiple};
    if (mode != Presentation::kSmooth) return byTimer;
    // The whole fraction of the refresh nearest the tick rate; on a tie the faster.
    int best = 1;
    for (int n = 2; refreshHz / n >= kTickRate / 2.0; ++n)
        if (std::abs(refreshHz / n - kTickRate) < std::abs(refreshHz / best - kTickRate)) best = n;
    return {true, best, refreshHz / best};
}

void RunningSpread::Add(double x) {
    ++count_;
    const double delta = x - mean_;
    mean_ += delta / static_cast<double>(count_);
    squares_ += delta * (x - mean_);
    max_ = count_ == 1 ? x : std::max(max_, x);
}

double RunningSpread::Deviation() const {
    return count_ > 0 ? std::sqrt(squares_ / static_cast<double>(count_)) : 0;
}
