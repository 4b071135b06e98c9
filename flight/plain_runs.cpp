// SPDX-License-Identifier: GPL-2.0-or-later
// The plain runs: which of a frame's star steps are plain, and the full steps between the runs.
#include "flight/plain_runs.h"

#include <cstdint>

#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/plain_runs_switch.h"
#include "flight/plain_steps.h"
#include "flight/projection.h"
#include "flight/state.h"
#include "flight/steering.h"
#include "host/host.h"

namespace {

bool plainRuns = true;
uint64_t plainSteps = 0;

// What a plain star step reads, held in registers through a run of them. A plain step is one
// in which none of the work between stars but the steering can happen: no tone sounding or
// to sound, no selection, no Shift key held, no key waiting, not the tracked star.
struct StepValues : RunValues {
    int trackedStar;
    bool autoSteer;
    bool plain;  // the steps can be plain ones (those just named never are)

    explicit StepValues(const FlightState& f) { Load(f); }
    // Only a call can change these: the tone, the Shift flags and the key queue too, since the
    // host sets the flags and fills the queue at the frame end. So they are taken again after
    // each call.
    void Load(const FlightState& f) {
        position = f.position;
        enlarge = f.enlarge;
        viewX = f.viewX;
        viewY = f.viewY;
        prevFirstStar = f.prevFirstStar;
        firstStar = f.firstStar;
        bandSize = f.bandSize;
        trackedStar = f.trackedStar;
        warp = f.warp;
        autoSteer = f.autoSteer;
        plain = !f.soundOn && !f.selecting && SpeakerTone() == 0 &&
                (ShiftFlags() & (kRightShift | kLeftShift)) == 0 && !KeyPressed();
    }
    // Whether star i needs the full step.
    bool Full(int i) const { return !plain || i == trackedStar; }
    // The last index from i on (i itself plain) up to which every step is plain; while the view
    // steers itself, at most the next multiple of 50, whose steering follows the run, unless
    // that steering would change nothing (steerIdle).
    int PlainUntil(int i, int last, bool steerIdle) const {
        int stop = last;
        if (trackedStar > i && trackedStar <= stop) stop = trackedStar - 1;
        if (autoSteer && !steerIdle) {
            const int steer = i + (50 - i % 50) % 50;
            if (steer < stop) stop = steer;
        }
        return stop;
    }
};

}  // namespace

bool PlainRunsOn() { return plainRuns; }
void SetPlainRuns(bool on) { plainRuns = on; }
uint64_t PlainStepCount() { return plainSteps; }

void StarStepsInPlainRuns(FlightState& f, int first, int last) {
    StepValues v(f);
    // Taken only where a plain run may follow: a frame of full steps (a tone sounding, Shift
    // held) would otherwise take them again after every star.
    projection::FieldPixels pixels;
    bool pixelsTaken = false, pixelsValid = false;
    int slot = f.slot;
    // Whether the last steering left the view, the target and autoSteer as they were, with
    // only plain steps since. Its two fields then show the numbers they held, and the graphics
    // and text state is what showing them again leaves: every further steering up to the next
    // full step would store nothing and change nothing, as when the view steers on for good
    // towards a target it cannot reach, so the runs need not stop for it.
    bool steerIdle = false;
    int i = first;
    while (i <= last) {
        const bool full = v.Full(i);
        if (!full && !pixelsTaken) {
            pixelsValid = pixels.Load(f);
            pixelsTaken = true;
        }
        if (full || !pixelsValid) {
            f.slot = static_cast<int16_t>(slot);
            FullStarStep(f, i++);
            slot = f.slot;
            v.Load(f);
            pixelsTaken = false;
            steerIdle = false;
            continue;
        }
        const int stop = v.PlainUntil(i, last, steerIdle);
        if (v.warp)
            PlainSteps<true>(f, v, pixels, i, stop, slot);
        else
            PlainSteps<false>(f, v, pixels, i, stop, slot);
        plainSteps += static_cast<uint64_t>(stop - i + 1);
        i = stop + 1;
        // A run that ends at a multiple of 50 while the view steers itself: that star's step
        // goes on with the steering, after its erase; the rest of the step (the NoSound, the
        // Shift keys, the key test) has nothing to do in a plain step.
        if (v.autoSteer && stop % 50 == 0 && !steerIdle) {
            f.slot = static_cast<int16_t>(slot);
            const int16_t viewX = f.viewX, viewY = f.viewY;
            const int16_t targetX = f.targetX, targetY = f.targetY;
            SteerStep();
            steerIdle = f.autoSteer && f.viewX == viewX && f.viewY == viewY &&
                        f.targetX == targetX && f.targetY == targetY;
            v.Load(f);
            pixelsTaken = false;
        }
    }
    f.slot = static_cast<int16_t>(slot);
}
