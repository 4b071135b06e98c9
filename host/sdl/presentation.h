// SPDX-License-Identifier: GPL-2.0-or-later
// How the window's frames meet the display: at the tick rate, or a rate the display shows evenly.
#pragma once

#include <cstdint>

// exact: the flight at its own 70 frames a second, on the display's vertical blank where the
// display refreshes at a whole multiple of that, else by the timer. smooth: where the display
// refreshes at another rate, the flight flies at a whole fraction of the refresh nearest 70, each
// frame shown for the same number of refreshes. auto: exact (see README, "Presentation").
enum class Presentation { kAuto, kExact, kSmooth };

struct PresentationPlan {
    bool vsync = false;      // frames shown on the display's vertical blank
    int refreshes = 0;       // with vsync: the refreshes each frame is shown for
    double fps = 0;          // the frames a second the flight flies at
    bool operator==(const PresentationPlan&) const = default;
};

// The plan for a display refreshing at refreshHz (0 or less: not known). Within 1% of a whole
// multiple of the tick rate (70, 140, 210 Hz) every mode shows each frame for the same number
// of refreshes. A rate not known, or above 1000 Hz, is paced by the timer at the tick rate.
PresentationPlan PlanPresentation(Presentation mode, double refreshHz);

// The names the setting and the option take, in the enumeration's order.
constexpr const char* kPresentationNames[] = {"auto", "exact", "smooth"};

// The mean, spread and largest of a run of figures (the time between frames), added one by one.
class RunningSpread {
public:
    void Add(double x);
    uint64_t Count() const { return count_; }
    double Mean() const { return mean_; }
    double Deviation() const;  // the population's standard deviation
    double Max() const { return max_; }

private:
    uint64_t count_ = 0;
    double mean_ = 0, squares_ = 0, max_ = 0;
};
