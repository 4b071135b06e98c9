// SPDX-License-Identifier: GPL-2.0-or-later
// A plain run's pixel stores four stars at a time in WebAssembly's SIMD: the page's build where
// it has SIMD (flight/CMakeLists.txt), the same steps as the SSE2 build's.
#include <wasm_simd128.h>

#include <cstdint>

#include "flight/plain_steps.h"
#include "flight/projection.h"
#include "flight/state.h"
#include "host/host.h"

#if !defined(__wasm_simd128__)
#error "plain_steps_wasm_simd.cpp is built only for WebAssembly with SIMD"
#endif

using namespace projection;

namespace {

using plain_steps::kProjectedAtOnce;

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
    void Classify(int k, v128_t now, v128_t was) {
        const v128_t moved = wasm_v128_not(wasm_i32x4_eq(now, was));
        if (!wasm_v128_any_true(moved)) return;
        const v128_t x = wasm_i32x4_shr(wasm_i32x4_shl(now, 16), 16);
        const v128_t y = wasm_i32x4_shr(now, 16);
        // Drawn unless out on both axes at once, stored when inside the clip rectangle.
        const v128_t drawn = wasm_v128_or(drawX_.Holds(x), drawY_.Holds(y));
        const v128_t stored = wasm_v128_and(visibleX_.Holds(x), visibleY_.Holds(y));
        draws_ |= Bits(wasm_v128_and(moved, wasm_v128_and(drawn, stored))) << k;
        wasm_v128_store(drawAt + k, Place(x, y));
        if (kWarp) return;
        const v128_t wx = wasm_i32x4_shr(wasm_i32x4_shl(was, 16), 16);
        const v128_t wy = wasm_i32x4_shr(was, 16);
        v128_t erased = wasm_v128_and(visibleX_.Holds(wx), visibleY_.Holds(wy));
        if (!eraseInside_)
            erased = wasm_v128_and(erased, wasm_v128_and(eraseX_.Holds(wx), eraseY_.Holds(wy)));
        erases_ |= Bits(wasm_v128_and(moved, erased)) << k;
        wasm_v128_store(eraseAt + k, Place(wx, wy));
    }

    uint64_t Draws() const { return draws_; }
    uint64_t Erases() const { return erases_; }
    // For the next batch: the bounds stay, the stores found go.
    void Clear() { draws_ = erases_ = 0; }

    int32_t drawAt[kProjectedAtOnce];
    int32_t eraseAt[kProjectedAtOnce];

private:
    // 0 <= v + add <= span in each lane, as one unsigned comparison.
    struct Range {
        explicit Range(FieldPixels::Range r)
            : add(wasm_i32x4_splat(r.add)), span(wasm_i32x4_splat(r.span)) {}
        v128_t Holds(v128_t v) const { return wasm_u32x4_le(wasm_i32x4_add(v, add), span); }
        v128_t add, span;
    };
    // (y + 100) * 640 + x + 300.
    static v128_t Place(v128_t x, v128_t y) {
        return wasm_i32x4_add(wasm_i32x4_add(wasm_i32x4_mul(y, wasm_i32x4_splat(kScreenWidth)), x),
                              wasm_i32x4_splat(100 * kScreenWidth + 300));
    }
    static uint64_t Bits(v128_t lanes) { return wasm_i32x4_bitmask(lanes); }

    const Range visibleX_, visibleY_, drawX_, drawY_, eraseX_, eraseY_;
    const bool eraseInside_;
    uint64_t draws_ = 0, erases_ = 0;
};

// Nothing in the run moves the viewport or changes the colours: the bounds, the origin and
// black are the run's.
template <bool kWarp>
class Stores {
public:
    Stores(FlightState& f, const RunValues& v, const FieldPixels& pixels, int s)
        : trail_(f.trail), batch_(pixels), origin_(pixels.Origin()), black_(pixels.Black()),
          colours_(pixels, v.bandSize, s) {}

    void Batch(const TrailEntry* projected, const TrailEntry* old, int n, int s) {
        // The slot a step reads is never one an earlier step of the frame wrote (it lies the
        // stars passed above): each four are read before they are written.
        batch_.Clear();
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const v128_t now = wasm_v128_load(projected + k);
            const v128_t was = wasm_v128_load(old + k);
            wasm_v128_store(trail_ + s + k, now);
            batch_.Classify(k, now, was);
        }
        if (k < n) {
            // The last one to three, with lanes past the batch that keep their offsets.
            TrailEntry nowTail[4] = {}, wasTail[4] = {};
            for (int t = 0; t < 3; ++t) {
                if (k + t == n) break;
                nowTail[t] = projected[k + t];
                wasTail[t] = old[k + t];
                trail_[s + k + t] = projected[k + t];
            }
            batch_.Classify(k, wasm_v128_load(nowTail), wasm_v128_load(wasTail));
        }
        // The stores in the steps' order: each star's pixel, then its old pixel's erase.
        const uint64_t draws = batch_.Draws(), erases = batch_.Erases();
        for (uint64_t stores = draws | erases; stores != 0; stores &= stores - 1) {
            const int j = __builtin_ctzll(stores);
            if (draws >> j & 1) origin_[batch_.drawAt[j]] = colours_.At(s + j);
            if (!kWarp && (erases >> j & 1)) origin_[batch_.eraseAt[j]] = black_;
        }
    }

private:
    TrailEntry* const trail_;
    BatchPixels<kWarp> batch_;
    uint8_t* const origin_;
    const uint8_t black_;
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
