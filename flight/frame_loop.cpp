// The frame loop: set-up, then per frame the camera advance, the star steps, credits, warp, wrap.

#include "flight/catalogue.h"
#include "flight/credits.h"
#include "flight/flight.h"
#include "flight/keys.h"
#include "flight/projection.h"
#include "flight/selection.h"
#include "flight/state.h"
#include "flight/steering.h"
#include "font/font.h"
#include "panel/panel.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"

namespace {

using namespace projection;

// The star count from the first command-line argument: 185 unless it is a whole number;
// at most 2900, and at least 5 so that the window is never empty (see docs/FIDELITY.md).
int16_t StarCountFromCommandLine() {
    if (ArgumentCount() < 1) return kDefaultStarCount;
    int code = 0;
    int32_t value = TextToInteger(FirstArgument(), code);
    if (code != 0) return kDefaultStarCount;
    if (value > kMaxStarCount) value = kMaxStarCount;
    if (value < kMinStarCount) value = kMinStarCount;
    return static_cast<int16_t>(value);
}

void SetUp() {
    FlightState& f = flight;
    f.starCount = StarCountFromCommandLine();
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

// One star: project, draw in its depth colour, erase last frame's pixel, then the work that
// runs between stars (steering, the speaker, the Shift keys, the keyboard).
inline void FullStarStep(FlightState& f, int i) {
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

// What a plain star step reads, held in registers through a run of them. A plain step is one
// in which none of the work between stars but the steering can happen: no tone sounding or
// to sound, no selection, no Shift key held, no key waiting, not the tracked star.
struct StepValues {
    double position, enlarge;
    int viewX, viewY, prevFirstStar, firstStar, bandSize, trackedStar;
    bool warp, autoSteer;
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
    // steers itself, at most the next multiple of 50, whose steering follows the run.
    int PlainUntil(int i, int last) const {
        int stop = last;
        if (trackedStar > i && trackedStar <= stop) stop = trackedStar - 1;
        if (autoSteer) {
            const int steer = i + (50 - i % 50) % 50;
            if (steer < stop) stop = steer;
        }
        return stop;
    }
};

// Stars projected at a time before their steps run: enough to keep the divisions streaming,
// few enough that the offsets stay in the nearest cache.
constexpr int kProjectedAtOnce = 64;

// FullStarStep over i..stop with what cannot happen in a plain step left out: the same pixels,
// trail and slot. In warp the erase is left out too. Nothing in the run changes what a
// projection reads, so the stars are projected a batch ahead of their draws and erases: the
// divisions then do not wait on pixel stores whose addresses come from earlier divisions.
template <bool kWarp>
void PlainStarSteps(FlightState& f, const StepValues& v, const FieldPixels& pixels, int i,
                    int stop, int& slot) {
    TrailEntry* const trail = f.trail;
    const int bandSize = v.bandSize;
    // The slots the run writes, i - firstStar, rise one a step from at least 0 (i starts at
    // firstStar or later); the depth band is taken anew only where it changes.
    int s = i - v.firstStar;
    int band = s / bandSize, bandEnd = (band + 1) * bandSize;
    uint8_t colour = pixels.Depth(band);
    const bool eraseInside = pixels.VisibleWithinEraseBounds();
    // The slot read, i - prevFirstStar, from 0 to at most starCount + the stars passed.
    const TrailEntry* old = trail + (i - v.prevFirstStar);
    TrailEntry projected[kProjectedAtOnce];
    while (i <= stop) {
        const int n = stop - i + 1 < kProjectedAtOnce ? stop - i + 1 : kProjectedAtOnce;
        ProjectStars(f.stars + i, n, v.position, v.enlarge, v.viewX, v.viewY, projected);
        i += n;
        for (int k = 0; k < n; ++k, ++s, ++old) {
            // Each offset as one 32-bit word, its halves taken apart only for a star that moved.
            const uint32_t nowBits = OffsetBits(projected[k]);
            const uint32_t wasBits = OffsetBits(*old);
            trail[s] = projected[k];

            if (nowBits != wasBits) {
                const TrailEntry now = OffsetFromBits(nowBits), was = OffsetFromBits(wasBits);
                // A pixel is stored when PutPixel would store it: drawn and not clipped.
                if (pixels.Visible(now) && WithinDrawBounds(now)) {
                    if (s >= bandEnd) {
                        band = s / bandSize;
                        bandEnd = (band + 1) * bandSize;
                        colour = pixels.Depth(band);
                    }
                    pixels.Store(now, colour);
                }
                if (!kWarp && pixels.Visible(was) && (eraseInside || WithinEraseBounds(was)))
                    pixels.Store(was, pixels.Black());
            }

            // No tone sounds, so the NoSound of every sixth slot would change nothing. The key
            // test still takes a Ctrl-Break, which a signal may raise at any moment; no key
            // can be waiting, for none was at the start of the run and only calls fill the
            // queue. The step is counted, as every step is: the speaker's changes are placed
            // by the steps done.
            CountStarStep();
            KeyPressed();
        }
    }
    slot = static_cast<int16_t>(s - 1);
}

// The star steps of a frame, catalogue indices first..last in order: runs of plain steps,
// full steps where anything more may happen.
void StarSteps(FlightState& f, int first, int last) {
    StepValues v(f);
    // Taken only where a plain run may follow: a frame of full steps (a tone sounding, Shift
    // held) would otherwise take them again after every star.
    FieldPixels pixels;
    bool pixelsTaken = false, pixelsValid = false;
    int slot = f.slot;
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
            continue;
        }
        const int stop = v.PlainUntil(i, last);
        if (v.warp)
            PlainStarSteps<true>(f, v, pixels, i, stop, slot);
        else
            PlainStarSteps<false>(f, v, pixels, i, stop, slot);
        i = stop + 1;
        // A run that ends at a multiple of 50 while the view steers itself: that star's step
        // goes on with the steering, after its erase; the rest of the step (the NoSound, the
        // Shift keys, the key test) has nothing to do in a plain step.
        if (v.autoSteer && stop % 50 == 0) {
            f.slot = static_cast<int16_t>(slot);
            SteerStep();
            v.Load(f);
            pixelsTaken = false;
        }
    }
    f.slot = static_cast<int16_t>(slot);
}

}  // namespace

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
    StarSteps(f, f.firstStar, last);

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
