// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics services over the one 640 x 200 screen buffer.
#include "dos/graphics.h"

#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/line_points.h"
#include "dos/process.h"

GraphicsState graphics;

using graphics_detail::pixelPath;
using host_memory::screen;

namespace {

constexpr int16_t& installedAdapter = graphics.installedAdapter;
constexpr int16_t& openedAdapter = graphics.openedAdapter;
constexpr bool& initialised = graphics.initialised;
constexpr int16_t& lastResult = graphics.lastResult;
constexpr uint16_t& drawColour = graphics.drawColour;
constexpr uint16_t& backColour = graphics.backColour;
constexpr ViewPortType& view = graphics.view;
constexpr int16_t& penX = graphics.penX;
constexpr int16_t& penY = graphics.penY;
// Moves on whenever the top strip may have been written; never taken back (see the header).
uint32_t topStripEpoch = 0;

// The highest mode of each adapter; any mode from 0 to it gives the 640 x 200 screen.
int16_t HighestMode(int16_t adapter) {
    switch (adapter) {
        case kAdapterCGA: return 4;
        case kAdapterEGA: return 1;
        case kAdapterVGA: return 2;
        default: return -1;
    }
}

// The driver file the adapter would need: its driver name and ".BGI".
std::string DriverFileName() { return installedAdapter == kAdapterCGA ? "CGA.BGI" : "EGAVGA.BGI"; }

void RequireAdapter() {
    if (!initialised) graphics_detail::NotInitialized();
}

void UpdatePixelPath() {
    pixelPath.originX = view.x1;
    pixelPath.originY = view.y1;
    if (view.clip) {
        pixelPath.clipX1 = view.x1;
        pixelPath.clipY1 = view.y1;
        pixelPath.clipX2 = view.x2;
        pixelPath.clipY2 = view.y2;
    } else {
        pixelPath.clipX1 = 0;
        pixelPath.clipY1 = 0;
        pixelPath.clipX2 = kScreenWidth - 1;
        pixelPath.clipY2 = kScreenHeight - 1;
    }
    if (pixelPath.clipY1 < kTopStripRows) ++topStripEpoch;
}

void SetColourMap(bool twoColours) {
    for (int c = 0; c < 16; ++c)
        pixelPath.colourMap[c] = static_cast<uint8_t>(twoColours ? (c == 0 ? 0 : 15) : c);
}

// A line in viewport coordinates, each point clipped on its own.
void DrawLine(int x1, int y1, int x2, int y2) {
    const uint8_t colour = pixelPath.colourMap[drawColour & 15];
    // A line wholly inside the clip rectangle (as the panel's glyphs and the marker frame
    // mostly are) stores the same points without a test each. Every point has the one colour,
    // so a row may be filled at once.
    const int sx1 = pixelPath.originX + x1, sy1 = pixelPath.originY + y1;
    const int sx2 = pixelPath.originX + x2, sy2 = pixelPath.originY + y2;
    const int left = sx1 < sx2 ? sx1 : sx2, right = sx1 < sx2 ? sx2 : sx1;
    const int top = sy1 < sy2 ? sy1 : sy2, bottom = sy1 < sy2 ? sy2 : sy1;
    if (left >= pixelPath.clipX1 && right <= pixelPath.clipX2 && top >= pixelPath.clipY1 &&
        bottom <= pixelPath.clipY2) {
        uint8_t* const row = screen + sy1 * kScreenWidth;
        if (sy1 == sy2) {
            std::memset(row + left, colour, right - left + 1);
            return;
        }
        line_points::ForEachPoint(sx1, 0, sx2, sy2 - sy1,
                                  [&](int x, int y) { row[y * kScreenWidth + x] = colour; });
        return;
    }
    line_points::ForEachPoint(x1, y1, x2, y2, [&](int x, int y) {
        const int sx = pixelPath.originX + x, sy = pixelPath.originY + y;
        if (sx < pixelPath.clipX1 || sx > pixelPath.clipX2 || sy < pixelPath.clipY1 ||
            sy > pixelPath.clipY2)
            return;
        screen[sy * kScreenWidth + sx] = colour;
    });
}

void Fill(int x1, int y1, int x2, int y2, uint16_t colour) {
    const uint8_t c = pixelPath.colourMap[colour & 15];
    for (int y = y1; y <= y2; ++y) std::memset(&screen[y * kScreenWidth + x1], c, x2 - x1 + 1);
}

}  // namespace

void graphics_detail::NotInitialized() {
    WriteConsoleLine("BGI Error: Graphics not initialized (use InitGraph)");
    Exit(1);
}

void ResetGraphics() {
    graphics = {};
    std::memset(screen, 0, sizeof screen);
    ++topStripEpoch;
}

void SetInstalledAdapter(int16_t adapter) { installedAdapter = adapter; }
bool GraphicsOpen() { return pixelPath.open; }
uint32_t TopStripEpoch() { return topStripEpoch; }
bool ClipBelowTopStrip() { return pixelPath.clipY1 >= kTopStripRows; }

void DetectGraph(int16_t& driver, int16_t& mode) {
    if (HighestMode(installedAdapter) < 0) {
        driver = grNotDetected;
        lastResult = grNotDetected;
        return;
    }
    driver = installedAdapter;
    mode = HighestMode(installedAdapter);
}

void InitGraph(int16_t& driver, int16_t& mode, const char* /*path: no driver file is needed*/) {
    if (driver == 0) DetectGraph(driver, mode);  // auto-detection
    if (driver < 0 || HighestMode(installedAdapter) < 0 || HighestMode(driver) < 0) {
        // No adapter in the machine, or a driver number we have no driver for.
        if (driver >= 0) driver = grNotDetected;
        lastResult = grNotDetected;
        return;
    }
    openedAdapter = driver;
    initialised = true;
    lastResult = grOk;
}

void SetGraphMode(int16_t mode) {
    RequireAdapter();
    if (mode < 0 || mode > HighestMode(openedAdapter)) {
        lastResult = grInvalidMode;
        return;
    }
    pixelPath.open = true;
    SetColourMap(openedAdapter == kAdapterCGA);
    view = {0, 0, kScreenWidth - 1, kScreenHeight - 1, true};
    UpdatePixelPath();
    penX = penY = 0;
    drawColour = 15;
    backColour = 0;
    std::memset(screen, 0, sizeof screen);
    ++topStripEpoch;
}

void CloseGraph() {
    initialised = false;
    pixelPath.open = false;
}

void SetTextMode(int /*mode: always 3, the 80-column colour text mode*/) {
    CloseGraph();
    if (Host* host = CurrentHost()) host->Close();
}

int16_t GraphResult() {
    const int16_t result = lastResult;
    lastResult = grOk;
    return result;
}

std::string GraphErrorMsg(int16_t code) {
    switch (code) {
        case grOk: return "No error";
        case grNotDetected: return "Graphics hardware not detected";
        case grFileNotFound: return "Device driver file not found (" + DriverFileName() + ")";
        case grInvalidDriver: return "Invalid device driver file (" + DriverFileName() + ")";
        case grNoLoadMem: return "Not enough memory to load driver";
        case grInvalidMode: return "Invalid graphics mode for selected driver";
        default: return "Graphics error (" + std::to_string(code) + ")";
    }
}

void SetBkColor(uint16_t colour) {
    RequireAdapter();
    backColour = colour;
}

void SetColor(uint16_t colour) {
    RequireAdapter();
    drawColour = colour;
}

uint16_t GetColor() { return drawColour; }
uint16_t GetBkColor() { return backColour; }

void ClearDevice() {
    RequireAdapter();
    Fill(0, 0, kScreenWidth - 1, kScreenHeight - 1, backColour);
    ++topStripEpoch;
    penX = penY = 0;
}

int16_t GetMaxX() { return kScreenWidth - 1; }
int16_t GetMaxY() { return kScreenHeight - 1; }

void SetViewPort(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool clip) {
    RequireAdapter();
    if (x1 < 0 || y1 < 0 || x2 > GetMaxX() || y2 > GetMaxY() || x2 < x1 || y2 < y1) {
        lastResult = grError;
        return;
    }
    view = {x1, y1, x2, y2, clip};
    UpdatePixelPath();
    penX = penY = 0;
}

void GetViewSettings(ViewPortType& v) { v = view; }

void ClearViewPort() {
    RequireAdapter();
    Fill(view.x1, view.y1, view.x2, view.y2, backColour);
    penX = penY = 0;
}

void MoveTo(int16_t x, int16_t y) {
    RequireAdapter();
    penX = x;
    penY = y;
}

void LineTo(int16_t x, int16_t y) {
    RequireAdapter();
    DrawLine(penX, penY, x, y);
    penX = x;
    penY = y;
}

void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    RequireAdapter();
    // An outline wholly inside the clip rectangle, as the marker frame flashing about a star
    // mostly is: its two rows and two columns stored straight, the same pixels in the one
    // colour as its four lines.
    const int left = pixelPath.originX + (x1 < x2 ? x1 : x2);
    const int right = pixelPath.originX + (x1 < x2 ? x2 : x1);
    const int top = pixelPath.originY + (y1 < y2 ? y1 : y2);
    const int bottom = pixelPath.originY + (y1 < y2 ? y2 : y1);
    if (left >= pixelPath.clipX1 && right <= pixelPath.clipX2 && top >= pixelPath.clipY1 &&
        bottom <= pixelPath.clipY2) {
        const uint8_t colour = pixelPath.colourMap[drawColour & 15];
        std::memset(screen + top * kScreenWidth + left, colour, right - left + 1);
        std::memset(screen + bottom * kScreenWidth + left, colour, right - left + 1);
        for (int y = top + 1; y < bottom; ++y) {
            screen[y * kScreenWidth + left] = colour;
            screen[y * kScreenWidth + right] = colour;
        }
        return;
    }
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

void SetLineStyle(uint16_t /*style*/, uint16_t /*pattern*/, uint16_t /*thickness*/) {
    // Lines are always solid and one pixel wide here, which is the only style the flight uses.
    RequireAdapter();
}

void PutBackScreen(const uint8_t* pixels) {
    std::memcpy(screen, pixels, sizeof screen);
    // A whole screen put back: the top strip's epoch moves on (it is never taken back, so no
    // epoch kept before matches again).
    ++topStripEpoch;
}
