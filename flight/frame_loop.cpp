// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop: set-up, then per frame the camera advance, the star steps, credits, warp, wrap.

#include "flight/catalogue.h"
#include "flight/credits.h"
#include "flight/flight.h"
#include "flight/keys.h"
#include "flight/plain_runs.h"
#include "flight/projection.h"
#include "flight/selection.h"
#include "flight/star_count.h"
#include "flight/state.h"
#include "flight/steering.h"
#include "font/font.h"
#include "panel/panel.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"

using namespace projection;

namespace {

void SetUp() {
    FlightState& f = flight;
    f.starCount = StarCountFromArgument(FirstArgument());
    SetBandSize();
    f.viewX = 0;
    f.viewY = 0;
    SetTarget(0, 0);
    f.trackedStar = 1000;
    BuildCatalogue();
    f.creditsY = 220;
    for (int s = 0; s <= f.starCount; ++s) f.trail[s] = {0, 0};
    f.position = 1.0;
    f.firstStar = 1;
    SetViewPort(0, 20, 600, 180, true);
    f.prevEnlarge = f.enlarge;
    ShowField(kFieldSpeed, f.speed);
    ShowField(kFieldViewX, f.viewX);
    ShowField(kFieldViewY, f.viewY);
    ShowField(kFieldEnlarge, f.enlarge);
    ShowField(kFieldStarCount, f.starCount);
}

}  // namespace

// One star: project, draw in its depth colour, erase last frame's pixel, then the work that
// runs between stars (steering, the speaker, the Shift keys, the keyboard).
void FullStarStep(FlightState& f, int i) {
    CountStarStep();
    // The tone reads the slot the previous star step left behind.
    if (f.soundOn)
        Sound(static_cast<uint16_t>(f.speed / 4 + f.soundBase + f.slot / f.enlarge));

    f.slot = static_cast<int16_t>(i - f.prevFirstStar);
    const TrailEntry old = f.trail[f.slot];

    const TrailEntry now = ProjectStar(f.stars[i], f.position, f.enlarge, f.viewX, f.viewY);

    if (f.selecting) ProbeSelection(i, now.x, now.y);

    f.slot = static_cast<int16_t>(i - f.firstStar);
    f.trail[f.slot] = now;

    const bool moved = Moved(now, old);
    if (moved && WithinDrawBounds(now)) {
        if (f.starMarked && i == f.trackedStar) UpdateMarker(now.x, now.y);
        PlotAtOffset(now, DepthColour(f, f.slot, f.bandSize));
    } else if (i == f.trackedStar) {
        // Runs before any star was picked too, for star 1000.
        DropIfLost(now.x, now.y);
    }

    // The erase does not depend on whether the star was drawn. A star entering at the far end
    // reads a slot no frame wrote, (0, 0), and so blanks the centre pixel.
    if (!f.warp && moved && WithinEraseBounds(old)) PlotAtOffset(old, 0);

    if (f.autoSteer && i % 50 == 0) SteerStep();
    if (f.slot % 6 == 0) NoSound();

    const uint8_t shift = ShiftFlags();
    if (shift & kRightShift) {
        if (f.speed < 19999) {
            f.speed = static_cast<int16_t>(f.speed + 1);
            ShowField(kFieldSpeed, f.speed);
        }
    } else if (shift & kLeftShift) {
        if (f.speed > 1) {
            f.speed = static_cast<int16_t>(f.speed - 1);
            ShowField(kFieldSpeed, f.speed);
        }
    }

    if (KeyPressed()) HandleKey();
}

void SetUpFlight() {
    SetUp();
}

bool FlyFrame() {
    FlightState& f = flight;
    f.position = f.position + f.speed * 0.001;
    f.prevFirstStar = f.firstStar;
    while (f.stars[f.firstStar].z <= f.position && f.firstStar < kCatalogueSize)
        f.firstStar = static_cast<int16_t>(f.firstStar + 1);
    const int passed = f.firstStar - f.prevFirstStar;
    for (int k = 0; k < passed; ++k) PlotAtOffset(f.trail[k], 0);

    int last = f.firstStar + f.starCount;  // fixed for this frame, whatever F8/F9 do
    if (last > kCatalogueSize) last = kCatalogueSize;
    // Every star's full step, in order; the plain runs take the same steps, faster, leaving out
    // the work that cannot happen in them.
    if (PlainRunsOn()) {
        StarStepsInPlainRuns(f, f.firstStar, last);
    } else {
        for (int i = f.firstStar; i <= last; ++i) FullStarStep(f, i);
    }

    f.prevEnlarge = f.enlarge;
    if (f.creditsY > -10) DrawCredits();
    // Forced on in every frame of the zone: F6 there lasts until the frame ends.
    if (f.firstStar >= 6800 - f.starCount) f.warp = true;
    if (f.firstStar >= 6900 - f.starCount) {
        f.firstStar = 1;
        f.position = 1.0;
        f.warp = false;
        ClearViewPort();
    }
    const bool hostEnds = EndFrame();
    return !(f.quitRequested || hostEnds);
}

void RunFlight() {
    SetUpFlight();
    if (!EndFrame()) {  // frame 0: the state after set-up
        while (FlyFrame()) {
        }
    }
    NoSound();
}

void ResetFlight() {
    ResetFlightState();
    ResetRandom();
    ResetFont();
    ResetPanel();
}
