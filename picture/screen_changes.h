// SPDX-License-Identifier: GPL-2.0-or-later
// What changed on the 640 x 200 screen since it was last shown: runs of changed pixels by row.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

// Pixels [begin, end) of row y, from a changed pixel to a changed pixel; those between may be
// unchanged, as runs fewer than kJoinGap pixels apart are one run.
struct ChangedRun {
    int16_t y = 0, begin = 0, end = 0;
    bool operator==(const ChangedRun&) const = default;
};

// Keeps a copy of the screen as last taken, so that a host redraws only what the flight changed.
class ScreenChanges {
public:
    // Changes this close are taken together: a star's old and new pixel, a panel field's digits.
    static constexpr int kJoinGap = 8;

    // The next Take finds every pixel changed: nothing is known of what is shown.
    void Forget() { known_ = false; }
    // Compares the screen with the copy, records the runs and takes the screen as the new copy.
    // False when nothing changed.
    bool Take(const uint8_t* screen);
    // The runs in order, top to bottom and left to right within a row.
    const std::vector<ChangedRun>& Runs() const { return runs_; }
    // The screen as last taken (all 0 before the first Take).
    const uint8_t* Shown() const { return shown_; }
    // The changed rows lie in [FirstRow, EndRow); empty when nothing changed.
    int FirstRow() const { return runs_.empty() ? 0 : runs_.front().y; }
    int EndRow() const { return runs_.empty() ? 0 : runs_.back().y + 1; }

private:
    void FindRuns(int y, const uint8_t* row, uint8_t* old);

    uint8_t shown_[kScreenPixels] = {};
    std::vector<ChangedRun> runs_;
    bool known_ = false;
};
