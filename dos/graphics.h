// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics services: one 640 x 200 screen of colour indices, viewports, lines, rectangles, pixels.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

// Result codes.
constexpr int16_t grOk = 0;
constexpr int16_t grNotDetected = kNoAdapter;
constexpr int16_t grFileNotFound = -3;
constexpr int16_t grInvalidDriver = -4;
constexpr int16_t grNoLoadMem = -5;
constexpr int16_t grInvalidMode = -10;
constexpr int16_t grError = -11;

struct ViewPortType {
    int16_t x1, y1, x2, y2;
    bool clip;
};

// --- host side -------------------------------------------------------------------------------

// Back to the state at power-on: nothing opened, a blank screen, VGA installed.
void ResetGraphics();
// The adapter detection finds: kAdapterCGA, kAdapterEGA, kAdapterVGA, or grNotDetected for none.
void SetInstalledAdapter(int16_t adapter);
// True once a graphics mode is set and until CloseGraph.
bool GraphicsOpen();
// A screen saved from ScreenPixels() put back, to go back to a moment of a run (with the
// state below, put back by assignment).
void PutBackScreen(const uint8_t* pixels);

// The top strip of the screen, rows 0 .. kTopStripRows - 1 (the panel's numbers lie there), is
// written only while a clip rectangle reaching into it is current, or by a clear of the whole
// screen. TopStripEpoch changes at each of these: each time such a clip rectangle is set and at
// each whole-screen clear. So while the current clip rectangle stays below the strip
// (ClipBelowTopStrip), an unchanged epoch means that no pixel of the strip has been stored.
constexpr int kTopStripRows = 20;
uint32_t TopStripEpoch();
bool ClipBelowTopStrip();

// --- the services the program calls ---------------------------------------------------------

void DetectGraph(int16_t& driver, int16_t& mode);
void InitGraph(int16_t& driver, int16_t& mode, const char* path);
void SetGraphMode(int16_t mode);
void CloseGraph();
// Text mode 3: the graphics closed, and the host closes its screen and gives the console back.
void SetTextMode(int mode);
int16_t GraphResult();
std::string GraphErrorMsg(int16_t code);
void SetBkColor(uint16_t colour);
void SetColor(uint16_t colour);
uint16_t GetColor();
uint16_t GetBkColor();
void ClearDevice();
int16_t GetMaxX();
int16_t GetMaxY();
void SetViewPort(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip);
void GetViewSettings(ViewPortType& view);
void ClearViewPort();
void MoveTo(int16_t x, int16_t y);
void LineTo(int16_t x, int16_t y);
void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void SetLineStyle(uint16_t style, uint16_t pattern, uint16_t thickness);
inline void PutPixel(int16_t x, int16_t y, uint16_t colour);

// --- inline pixel path ----------------------------------------------------------------------

namespace graphics_detail {
// The current clip rectangle in screen coordinates (inclusive) and the viewport origin.
struct PixelPath {
    int originX = 0, originY = 0;
    int clipX1 = 0, clipY1 = 0, clipX2 = kScreenWidth - 1, clipY2 = kScreenHeight - 1;
    bool open = false;
    // identity, or the 2-colour screen's 0 -> 0, others -> 15
    uint8_t colourMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};
[[noreturn]] void NotInitialized();
}  // namespace graphics_detail

// The graphics state (the screen is the host memory's), with its values at power-on: nothing
// opened, VGA installed, the whole screen the viewport.
struct GraphicsState {
    int16_t installedAdapter = kAdapterVGA;
    int16_t openedAdapter = 0;  // the adapter InitGraph opened, 0 before
    int16_t lastResult = grOk;
    bool initialised = false;  // InitGraph succeeded
    uint16_t drawColour = 15, backColour = 0;
    ViewPortType view = {0, 0, kScreenWidth - 1, kScreenHeight - 1, true};
    int16_t penX = 0, penY = 0;
    graphics_detail::PixelPath pixelPath;
};
extern GraphicsState graphics;

namespace graphics_detail {
inline constexpr PixelPath& pixelPath = graphics.pixelPath;
}  // namespace graphics_detail

inline void PutPixel(int16_t x, int16_t y, uint16_t colour) {
    using namespace graphics_detail;
    if (!pixelPath.open) [[unlikely]]
        NotInitialized();
    const int sx = pixelPath.originX + x;
    const int sy = pixelPath.originY + y;
    if (sx < pixelPath.clipX1 || sx > pixelPath.clipX2 || sy < pixelPath.clipY1 ||
        sy > pixelPath.clipY2)
        return;
    host_memory::screen[sy * kScreenWidth + sx] = pixelPath.colourMap[colour & 15];
}
