// SPDX-License-Identifier: GPL-2.0-or-later
// The CPU-drawn sharp picture kept up to date: only what the screen's changes reach is redrawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/screen_changes.h"
#include "picture/sharp_scale.h"

// Adds r, a changed run's output rectangle, to rects: merged into the first rectangle of the row
// above (indices in above) that it touches, when the box around both is at most a quarter
// larger than the two apart, else as a rectangle of its own; its index is noted once in row.
void AddChangedRect(std::vector<OutputRect>& rects, const std::vector<size_t>& above,
                    std::vector<size_t>& row, const OutputRect& r);

// A picture that stays where it was drawn between frames (a window's surface): each Draw
// redraws the output rectangles that the screen pixels changed since the last one reach, and
// every pixel of it is then what DrawSharp would draw for the screen now.
class SharpPicture {
public:
    // The screen in blocks of blocksX x blocksY pixels reduced to width x height; the next Draw
    // draws it whole.
    void SetSize(int width, int height, int blocksX, int blocksY);
    int Width() const { return static_cast<int>(columns_.size()); }
    int Height() const { return static_cast<int>(rows_.size()); }
    // The next Draw draws it whole: the output was lost, drawn over, or its colours changed.
    void Invalidate() { whole_ = true; }
    // Brings the picture at out (pitch bytes a row) up to date with the screen through the
    // palette. The rectangles redrawn, in the picture's pixels; none when nothing changed.
    const std::vector<OutputRect>& Draw(const uint8_t* screen, const uint32_t palette[16],
                                        uint8_t* out, int pitch);
    // Whether the last Draw drew the picture whole.
    bool DrewWhole() const { return drewWhole_; }

private:
    // More runs than this in a frame are taken a row at a time.
    static constexpr size_t kManyRuns = 1024;

    void FindRects();

    std::vector<ScaleTap> columns_, rows_;
    SharpReach columnReach_, rowReach_;
    ScreenChanges changes_;
    std::vector<OutputRect> rects_;
    std::vector<ChangedRun> rowRuns_;
    std::vector<size_t> above_, row_;  // the rectangles of the screen row above, and of this one
    std::vector<uint32_t> lines_;
    bool whole_ = true, drewWhole_ = false;
};
