// SPDX-License-Identifier: GPL-2.0-or-later
// The screen as a video shows it: the window's sharp scaling into yuv420p planes, or, for the
// GIF, nearest neighbour into palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/screen_changes.h"
#include "picture/sharp_scale.h"

// A colour as the video's planes hold it: BT.709 in the limited range (luma 16..235, chroma
// 16..240), as the streams are tagged.
struct YuvColour {
    uint8_t y, cb, cr;
};
YuvColour YuvOf(uint8_t red, uint8_t green, uint8_t blue);

// The three planes of a yuv420p picture: luma, Cb, Cr, each `pitch` bytes a row.
struct YuvPlanes {
    uint8_t* plane[3];
    int pitch[3];
};

// Draws the 640 x 200 screen at width x height (both even).
class VideoPainter {
public:
    VideoPainter(int width, int height);

    // Whole-number blocks, then one smooth reduction, as the window draws the picture: every
    // luma sample one screen pixel's, or a mix of two where blocks meet; each chroma sample the
    // mean of the 2 x 2 luma samples it covers.
    void DrawYuv(const uint8_t* screen, const YuvPlanes& planes);
    // Brings planes last drawn from the screen `shown` holds up to date (all of them when it
    // knows nothing): only the rectangles that the pixels changed since reach are drawn again,
    // and every sample is then the one DrawYuv draws. shown takes the screen.
    void DrawYuvChanges(const uint8_t* screen, ScreenChanges& shown, const YuvPlanes& planes);
    // The rectangles the last DrawYuvChanges drew, in luma samples, each of even corners.
    const std::vector<OutputRect>& Redrawn() const { return rects_; }
    // Each output row the screen row under its centre, each column the screen column under its
    // centre: every pixel exactly one of the 16 colours.
    void DrawIndices(const uint8_t* screen, uint8_t* out, int pitch) const;

private:
    void FindRects(const std::vector<ChangedRun>& runs);
    void DrawPart(const uint8_t* screen, const OutputRect& part, const YuvPlanes& planes);
    void ScaleRow(const uint8_t* screen, int row, int x0, int x1);

    int width_, height_;
    std::vector<ScaleTap> columns_, rows_;
    SharpReach columnReach_, rowReach_;
    std::vector<int> nearestRow_, nearestColumn_;
    YuvColour palette_[16];
    // Per screen row, as last scaled: its luma at the output width, and its chroma at half the
    // width (each the sum of the two output columns it covers, so in units of 1/2).
    std::vector<uint8_t> lumaLines_;
    std::vector<uint16_t> cbLines_, crLines_;
    std::vector<OutputRect> rects_;
    std::vector<size_t> above_, row_;  // the rectangles of the screen row above, and of this one
};
