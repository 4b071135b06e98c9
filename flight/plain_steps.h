// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of one plain run: what both builds of its pixel stores share (plain_steps_sse2.cpp
// where the target has SSE2, plain_steps_portable.cpp elsewhere or when chosen).
#pragma once

#include <cstdint>

#include "dos/process.h"
#include "flight/projection.h"
#include "flight/state.h"
#include "host/host.h"

// What the steps of a run read, fixed through it.
struct RunValues {
    double position, enlarge;
    int viewX, viewY, prevFirstStar, firstStar, bandSize;
    bool warp;
};

// FullStarStep over i..stop with what cannot happen in a plain step left out: the same pixels,
// trail and slot (the last slot written, left in `slot`). In warp (kWarp, as v.warp) the erase
// is left out too. The pixels are those of the flight's viewport and colours, valid (Load
// returned true). Built for both values of kWarp by the branch's file.
template <bool kWarp>
void PlainSteps(FlightState& f, const RunValues& v, const projection::FieldPixels& pixels, int i,
                int stop, int& slot);

namespace plain_steps {

// Stars projected at a time before their steps run: enough to keep the divisions streaming,
// few enough that the offsets stay in the nearest cache; at most 64, one bit each in a mask.
constexpr int kProjectedAtOnce = 64;

// The stored depth colour of slots that rise one a step from at least 0: the band is taken
// anew only where it changes.
class DepthBands {
public:
    DepthBands(const projection::FieldPixels& pixels, int bandSize, int s)
        : pixels_(pixels), bandSize_(bandSize), band_(s / bandSize),
          bandEnd_((band_ + 1) * bandSize), colour_(pixels.Depth(band_)) {}
    uint8_t At(int s) {
        if (s >= bandEnd_) {
            band_ = s / bandSize_;
            bandEnd_ = (band_ + 1) * bandSize_;
            colour_ = pixels_.Depth(band_);
        }
        return colour_;
    }

private:
    const projection::FieldPixels& pixels_;
    const int bandSize_;
    int band_, bandEnd_;
    uint8_t colour_;
};

// The run's steps in batches: each batch projected, then handed to the stores,
//   void Batch(const TrailEntry* projected, const TrailEntry* old, int n, int s);
// which write projected[0..n-1] to the trail at slots s.., in place of old[0..n-1] read at
// i - prevFirstStar.., and store the pixels of those that moved.
template <class Stores>
inline void Run(FlightState& f, const RunValues& v, Stores& stores, int i, int stop, int& slot) {
    // The slots the run writes, i - firstStar, rise one a step from at least 0 (i starts at
    // firstStar or later); the slots it reads, i - prevFirstStar, from 0 to at most
    // starCount + the stars passed.
    int s = i - v.firstStar;
    const TrailEntry* old = f.trail + (i - v.prevFirstStar);
    TrailEntry projected[kProjectedAtOnce];
    while (i <= stop) {
        int n = stop - i + 1 < kProjectedAtOnce ? stop - i + 1 : kProjectedAtOnce;
        // A Ctrl-Break already waiting is taken at the run's first step, as the key test of
        // every step would take it; one that comes during a batch, at the batch's end, as if
        // it had come a few steps later.
        if (host_memory::breakPending.load(std::memory_order_relaxed)) n = 1;
        projection::ProjectStars(f.stars + i, n, v.position, v.enlarge, v.viewX, v.viewY,
                                 projected);
        i += n;
        stores.Batch(projected, old, n, s);
        s += n;
        old += n;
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

}  // namespace plain_steps
