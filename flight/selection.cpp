// SPDX-License-Identifier: GPL-2.0-or-later
// Star selection and tracking: the flashing selection box, the marker frame, follow mode, drops.
#include "flight/selection.h"

#include "flight/catalogue.h"
#include "flight/state.h"
#include "flight/steering.h"
#include "dos/graphics.h"

namespace {
int Abs(int v) { return v < 0 ? -v : v; }
}  // namespace

void DrawSelectionBox() {
    const int w = flight.boxHalfWidth, h = flight.boxHalfHeight;
    Rectangle(static_cast<int16_t>(300 - w), static_cast<int16_t>(100 - h),
              static_cast<int16_t>(300 + w), static_cast<int16_t>(100 + h));
}

void DrawMarkerFrame(int16_t x, int16_t y) {
    Rectangle(static_cast<int16_t>(x + 297), static_cast<int16_t>(y + 98),
              static_cast<int16_t>(x + 303), static_cast<int16_t>(y + 102));
}

void ProbeSelection(int i, int16_t sx, int16_t sy) {
    FlightState& f = flight;
    if (i % 30 == 0) {
        // Redrawing black then white restores outline pixels that erased stars took away.
        SetColor(0);
        DrawSelectionBox();
        SetColor(15);
        DrawSelectionBox();
    }
    if (Abs(sx) < f.boxHalfWidth && Abs(sy) < f.boxHalfHeight) {
        f.trackedStar = static_cast<int16_t>(i);
        f.starMarked = true;
        f.selecting = false;
        f.autoSteer = false;
        SetColor(0);
        DrawSelectionBox();
    }
}

void UpdateMarker(int16_t sx, int16_t sy) {
    FlightState& f = flight;
    SetColor(0);
    DrawMarkerFrame(f.markX, f.markY);
    SetColor(static_cast<uint16_t>(NextRandom(10) + 1));
    f.markX = sx;
    f.markY = sy;
    DrawMarkerFrame(sx, sy);
    if (!f.following || (Abs(sx) <= 20 && Abs(sy) <= 10)) return;
    if (f.enlarge > 1) {
        // Zooms out only: the panel keeps the old value and the view is not rescaled.
        int e = f.enlarge - (f.enlarge / 50 + 1);
        f.enlarge = static_cast<int16_t>(e < 1 ? 1 : e);
        return;
    }
    f.autoSteer = true;
    if (Abs(sx) > f.speed / 250 + 1) f.targetX = static_cast<int16_t>(f.targetX - sx);
    if (Abs(sy) > f.speed / 500 + 1) f.targetY = static_cast<int16_t>(f.targetY - sy);
    if (Abs(sx) > 298 || Abs(sy) > 98) DropTrack();
}

void DropIfLost(int16_t sx, int16_t sy) {
    // Signed tests: a star lost far up or to the left is kept.
    if (sx > 300 || sy > 100) DropTrack();
}

void DropTrack() {
    FlightState& f = flight;
    SetColor(0);
    DrawMarkerFrame(f.markX, f.markY);
    f.starMarked = false;
    SetTarget(0, 0);
    f.autoSteer = true;
    f.following = false;
}
