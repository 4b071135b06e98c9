// The frame loop: set-up, then per frame the camera advance, the star steps, credits, warp, wrap.

#include "flight/catalogue.h"
#include "flight/credits.h"
#include "flight/flight.h"
#include "flight/keys.h"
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

namespace {

using namespace projection;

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

// Stars projected at a time before their steps run: enough to keep the divisions streaming,
// few enough that the offsets stay in the nearest cache; at most 64, one bit each in a mask.
constexpr int kProjectedAtOnce = 64;

#if defined(__SSE2__)
// Which of a batch's stars store a pixel, and where: bit k of Draws (Erases) is set when star
// k's new pixel is drawn (its old one erased) and PutPixel would store it, drawAt[k]
// (eraseAt[k]) its place from the viewport's origin. Four stars at a time, each offset one
// 32-bit lane (x low, y high), with the tests of FieldPixels::Visible, WithinDrawBounds and
// WithinEraseBounds; four stars that all kept their offsets, as most far ones do, cost one
// comparison.
template <bool kWarp>
class BatchPixels {
public:
    explicit BatchPixels(const FieldPixels& pixels)
        : visibleX_(Range(pixels.VisibleRangeX())), visibleY_(Range(pixels.VisibleRangeY())),
          drawX_(Range({299, 598})), drawY_(Range({99, 198})),
          eraseX_(Range({300, 600})), eraseY_(Range({100, 200})),
          eraseInside_(pixels.VisibleWithinEraseBounds()) {}

    // Stars k .. k + 3: their offsets now and in the trail.
    void Classify(int k, __m128i now, __m128i was) {
        const __m128i same = _mm_cmpeq_epi32(now, was);
        if (_mm_movemask_ps(_mm_castsi128_ps(same)) == 0xF) return;
        const __m128i x = _mm_srai_epi32(_mm_slli_epi32(now, 16), 16);
        const __m128i y = _mm_srai_epi32(now, 16);
        // Drawn unless out on both axes at once, stored when inside the clip rectangle.
        const __m128i drawn = _mm_or_si128(drawX_.Holds(x), drawY_.Holds(y));
        const __m128i stored = _mm_and_si128(visibleX_.Holds(x), visibleY_.Holds(y));
        draws_ |= Bits(_mm_andnot_si128(same, _mm_and_si128(drawn, stored))) << k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(drawAt + k), Place(x, y));
        if (kWarp) return;
        const __m128i wx = _mm_srai_epi32(_mm_slli_epi32(was, 16), 16);
        const __m128i wy = _mm_srai_epi32(was, 16);
        __m128i erased = _mm_and_si128(visibleX_.Holds(wx), visibleY_.Holds(wy));
        if (!eraseInside_)
            erased = _mm_and_si128(erased, _mm_and_si128(eraseX_.Holds(wx), eraseY_.Holds(wy)));
        erases_ |= Bits(_mm_andnot_si128(same, erased)) << k;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(eraseAt + k), Place(wx, wy));
    }

    uint64_t Draws() const { return draws_; }
    uint64_t Erases() const { return erases_; }
    // For the next batch: the bounds stay, the stores found go.
    void Clear() { draws_ = erases_ = 0; }

    int32_t drawAt[kProjectedAtOnce];
    int32_t eraseAt[kProjectedAtOnce];

private:
    // 0 <= v + add <= span in each lane: one unsigned comparison, as a signed one of both
    // sides less 2^31.
    struct Range {
        explicit Range(FieldPixels::Range r)
            : shift(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(r.add) + 0x80000000u))),
              above(_mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(r.span) + 0x80000001u))) {}
        __m128i Holds(__m128i v) const { return _mm_cmpgt_epi32(above, _mm_add_epi32(v, shift)); }
        __m128i shift, above;
    };
    // (y + 100) * 640 + x + 300: 640 y as 512 y + 128 y.
    static __m128i Place(__m128i x, __m128i y) {
        static_assert(kScreenWidth == 640);
        const __m128i rows = _mm_add_epi32(_mm_slli_epi32(y, 9), _mm_slli_epi32(y, 7));
        return _mm_add_epi32(_mm_add_epi32(rows, x), _mm_set1_epi32(100 * kScreenWidth + 300));
    }
    static uint64_t Bits(__m128i lanes) {
        return static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(lanes)));
    }

    const Range visibleX_, visibleY_, drawX_, drawY_, eraseX_, eraseY_;
    const bool eraseInside_;
    uint64_t draws_ = 0, erases_ = 0;
};
#endif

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
    // The slot read, i - prevFirstStar, from 0 to at most starCount + the stars passed.
    const TrailEntry* old = trail + (i - v.prevFirstStar);
    TrailEntry projected[kProjectedAtOnce];
#if defined(__SSE2__)
    // Nothing in the run moves the viewport or changes the colours: the bounds, the origin and
    // black are the run's.
    BatchPixels<kWarp> batch(pixels);
    uint8_t* const origin = pixels.Origin();
    const uint8_t black = pixels.Black();
#else
    const bool eraseInside = pixels.VisibleWithinEraseBounds();
#endif
    while (i <= stop) {
        int n = stop - i + 1 < kProjectedAtOnce ? stop - i + 1 : kProjectedAtOnce;
        // A Ctrl-Break already waiting is taken at the run's first step, as the key test of
        // every step would take it; one that comes during a batch, at the batch's end, as if
        // it had come a few steps later.
        if (host_memory::breakPending.load(std::memory_order_relaxed)) n = 1;
        ProjectStars(f.stars + i, n, v.position, v.enlarge, v.viewX, v.viewY, projected);
        i += n;
#if defined(__SSE2__)
        // The slot a step reads is never one an earlier step of the frame wrote (it lies the
        // stars passed above): each four are read before they are written.
        batch.Clear();
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(projected + k));
            const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(trail + s + k), now);
            batch.Classify(k, now, was);
        }
        if (k < n) {
            // The last one to three, with lanes past the batch that keep their offsets.
            TrailEntry nowTail[4] = {}, wasTail[4] = {};
            for (int t = 0; t < 3; ++t) {
                if (k + t == n) break;
                nowTail[t] = projected[k + t];
                wasTail[t] = old[k + t];
                trail[s + k + t] = projected[k + t];
            }
            batch.Classify(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(nowTail)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(wasTail)));
        }
        // The stores in the steps' order: each star's pixel, then its old pixel's erase.
        const uint64_t draws = batch.Draws(), erases = batch.Erases();
        for (uint64_t stores = draws | erases; stores != 0; stores &= stores - 1) {
            const int j = __builtin_ctzll(stores);
            if (draws >> j & 1) {
                if (s + j >= bandEnd) {
                    band = (s + j) / bandSize;
                    bandEnd = (band + 1) * bandSize;
                    colour = pixels.Depth(band);
                }
                origin[batch.drawAt[j]] = colour;
            }
            if (!kWarp && (erases >> j & 1)) origin[batch.eraseAt[j]] = black;
        }
        s += n;
        old += n;
#else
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
        }
#endif
        // No tone sounds, so the NoSound of every sixth slot would change nothing. The key
        // test still takes a Ctrl-Break, which a signal may raise at any moment; no key can be
        // waiting, for none was at the start of the run and only calls fill the queue. The
        // steps are counted, as every step is: the speaker's changes are placed by the steps
        // done.
        host_memory::starSteps += static_cast<uint32_t>(n);
        CheckBreak();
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
            PlainStarSteps<true>(f, v, pixels, i, stop, slot);
        else
            PlainStarSteps<false>(f, v, pixels, i, stop, slot);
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
