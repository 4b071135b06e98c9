// SPDX-License-Identifier: GPL-2.0-or-later
// A plain run's pixel stores a star at a time, in portable code: the build's choice where the
// target has no SSE2 (the page), or with WARPFIELD_PORTABLE_PLAIN_RUNS (flight/CMakeLists.txt).
#include <cstdint>

#include "flight/plain_steps.h"
#include "flight/projection.h"
#include "flight/state.h"

using namespace projection;

namespace {

// Nothing in the run moves the viewport or changes the colours: the pixels and the test for
// the erase bounds are the run's.
template <bool kWarp>
class Stores {
public:
    Stores(FlightState& f, const RunValues& v, const FieldPixels& pixels, int s)
        : trail_(f.trail), pixels_(pixels), eraseInside_(pixels.VisibleWithinEraseBounds()),
          colours_(pixels, v.bandSize, s) {}

    void Batch(const TrailEntry* projected, const TrailEntry* old, int n, int s) {
        for (int k = 0; k < n; ++k, ++s, ++old) {
            // Each offset as one 32-bit word, its halves taken apart only for a star that moved.
            const uint32_t nowBits = OffsetBits(projected[k]);
            const uint32_t wasBits = OffsetBits(*old);
            trail_[s] = projected[k];

            if (nowBits != wasBits) {
                const TrailEntry now = OffsetFromBits(nowBits), was = OffsetFromBits(wasBits);
                // A pixel is stored when PutPixel would store it: drawn and not clipped.
                if (pixels_.Visible(now) && WithinDrawBounds(now))
                    pixels_.Store(now, colours_.At(s));
                if (!kWarp && pixels_.Visible(was) && (eraseInside_ || WithinEraseBounds(was)))
                    pixels_.Store(was, pixels_.Black());
            }
        }
    }

private:
    TrailEntry* const trail_;
    const FieldPixels& pixels_;
    const bool eraseInside_;
    plain_steps::DepthBands colours_;
};

}  // namespace

template <bool kWarp>
void PlainSteps(FlightState& f, const RunValues& v, const FieldPixels& pixels, int i, int stop,
                int& slot) {
    Stores<kWarp> stores(f, v, pixels, i - v.firstStar);
    plain_steps::Run(f, v, stores, i, stop, slot);
}

template void PlainSteps<false>(FlightState&, const RunValues&, const FieldPixels&, int, int,
                                int&);
template void PlainSteps<true>(FlightState&, const RunValues&, const FieldPixels&, int, int,
                               int&);
