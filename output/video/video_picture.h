// The screen as a video shows it: the window's sharp scaling into yuv420p planes, or, for the
// GIF, nearest neighbour into palette indices.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/sharp_scale.h"

// A colour as the video's planes hold it: BT.709 in the limited range (luma 16..235, chroma
// 16..240), as the streams are tagged.
struct YuvColour {
    uint8_t y, cb, cr;
};
YuvColour YuvOf(uint8_t red, uint8_t green, uint8_t blue);

// Draws the 640 x 200 screen at width x height (both even).
class VideoPainter {
public:
    VideoPainter(int width, int height);

    // Whole-number blocks, then one smooth reduction, as the window draws the picture: every
    // luma sample one screen pixel's, or a mix of two where blocks meet; each chroma sample the
    // mean of the 2 x 2 luma samples it covers.
    void DrawYuv(const uint8_t* screen, uint8_t* luma, int lumaPitch, uint8_t* cb, int cbPitch,
                 uint8_t* cr, int crPitch);
    // Each output row the screen row under its centre, each column the screen column under its
    // centre: every pixel exactly one of the 16 colours.
    void DrawIndices(const uint8_t* screen, uint8_t* out, int pitch) const;

private:
    int width_, height_;
    std::vector<ScaleTap> columns_, rows_;
    std::vector<int> nearestRow_, nearestColumn_;
    int evenBlocks_ = 0;  // columns a screen pixel when it is a whole even number, else 0
    YuvColour palette_[16];
    // Per screen row, this frame: its luma at the output width, and its chroma at half the
    // width (each the mean of the two output columns it covers), in units of 1/2.
    std::vector<uint8_t> lumaLines_;
    std::vector<uint16_t> cbLines_, crLines_;
};
