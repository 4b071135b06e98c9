// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard commands: function keys, cursor block, zoom, Esc and Space.
#include "flight/keys.h"

#include <cmath>

#include "flight/selection.h"
#include "flight/state.h"
#include "flight/steering.h"
#include "panel/panel.h"
#include "dos/graphics.h"
#include "dos/keyboard.h"

namespace {

// Zoom, then rescale the view by the change since the end of the previous frame (not since
// the last key), so two zooms in one frame compound on the already rescaled offset.
void Zoom(bool in) {
    FlightState& f = flight;
    if (in) {
        if (f.enlarge < 1500) f.enlarge = static_cast<int16_t>(f.enlarge + (f.enlarge / 20 + 1));
    } else {
        if (f.enlarge > 1) f.enlarge = static_cast<int16_t>(f.enlarge - (f.enlarge / 20 + 1));
    }
    ShowField(kFieldEnlarge, f.enlarge);
    ShowField(kFieldViewX, f.viewX);  // still the offset from before the rescaling
    ShowField(kFieldViewY, f.viewY);
    const double ratio = static_cast<double>(f.enlarge) / static_cast<double>(f.prevEnlarge);
    f.viewX = static_cast<int16_t>(static_cast<int32_t>(std::trunc(f.viewX * ratio)));
    f.viewY = static_cast<int16_t>(static_cast<int32_t>(std::trunc(f.viewY * ratio)));
}

void ExtendedKey(unsigned char scan) {
    FlightState& f = flight;
    switch (scan) {
        case kScanF1:
            f.targetX = 0;
            f.targetY = 0;
            f.following = false;
            f.autoSteer = true;
            f.selecting = false;
            f.starMarked = false;
            SetColor(0);
            DrawMarkerFrame(f.markX, f.markY);
            DrawSelectionBox();
            break;
        case kScanF2: f.soundOn = !f.soundOn; break;
        case kScanF3:
            f.starMarked = !f.starMarked;
            if (f.following) f.following = f.starMarked;
            SetColor(0);
            DrawMarkerFrame(f.markX, f.markY);
            break;
        case kScanF4:
            f.following = false;
            f.selecting = true;
            f.starMarked = false;
            DrawMarkerFrame(f.markX, f.markY);  // in whatever colour is current
            break;
        case kScanF5:
            f.speed = 0;
            ShowField(kFieldSpeed, 0);
            break;
        case kScanF6: f.warp = !f.warp; break;
        case kScanF7:
            f.following = true;
            if (!f.starMarked) f.selecting = true;
            DrawMarkerFrame(f.markX, f.markY);  // in whatever colour is current
            break;
        case kScanF8:
            if (f.starCount < kMaxStarCount) f.starCount = static_cast<int16_t>(f.starCount + 10);
            SetBandSize();
            ShowField(kFieldStarCount, f.starCount);
            break;
        case kScanF9:
            if (f.starCount > 10) f.starCount = static_cast<int16_t>(f.starCount - 10);
            SetBandSize();
            ShowField(kFieldStarCount, f.starCount);
            break;
        case kScanF10: panelHidden = !panelHidden; break;
        case kScanRight: SteerRight(); break;
        case kScanLeft: SteerLeft(); break;
        case kScanUp: SteerUp(); break;
        case kScanDown: SteerDown(); break;
        case kScanEnd:
            SteerDown();
            SteerLeft();
            break;
        case kScanHome:
            SteerUp();
            SteerLeft();
            break;
        case kScanPgDn:
            SteerDown();
            SteerRight();
            break;
        case kScanPgUp:
            SteerUp();
            SteerRight();
            break;
        case kScanCtrlLeft: Zoom(false); break;
        case kScanCtrlRight: Zoom(true); break;
        default: break;  // no command
    }
}

}  // namespace

void SetBandSize() {
    // A count of 11 to 14 lowered by F9 would give bands 0 wide; one slot is the narrowest.
    const int band = flight.starCount / 5;
    flight.bandSize = static_cast<int16_t>(band < 1 ? 1 : band);
}

void HandleKey() {
    const uint8_t c = ReadKey();
    if (c == 0) {
        ExtendedKey(ReadKey());
    } else if (c == kKeyEsc) {
        flight.quitRequested = true;
    } else if (c == kKeySpace) {
        ClearViewPort();
    }
    while (KeyPressed()) ReadKey();
}
