// SPDX-License-Identifier: GPL-2.0-or-later
// A plain run's pixel stores four stars at a time in SSE2: the build's choice where the target
// has SSE2 (flight/CMakeLists.txt).
#include <emmintrin.h>

#include <cstdint>

#include "flight/plain_steps.h"
#include "flight/projection.h"
#include "flight/state.h"
#include "host/host.h"

#if !defined(__SSE2__)
#error "plain_steps_sse2.cpp is built only for targets with SSE2"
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
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(projected + k));
            const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(trail_ + s + k), now);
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
            batch_.Classify(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(nowTail)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(wasTail)));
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
