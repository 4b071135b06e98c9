// SPDX-License-Identifier: GPL-2.0-or-later
// What every pass over the star window shares: the projection, the draw and erase bounds,
// the depth colour and the pixel of a projected offset.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "flight/state.h"
#include "dos/graphics.h"

namespace projection {

inline int Abs(int v) { return v < 0 ? -v : v; }

// A real cut towards zero to a 32-bit integer, in one instruction where there is SSE2. The
// flight's products stay far inside the range: a star of the window lies ahead of the camera,
// so the divisor is at least 1 and the factor at most enlarge (1574), and |x| <= 29022 gives
// under 5 * 10^7. Anything outside (-2^31 - 1, 2^31), infinities and NaN give INT32_MIN, as
// the x86 conversion does, on every machine, instead of undefined behaviour.
inline int32_t TruncateToInt32Portable(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}
inline int32_t TruncateToInt32(double v) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(v));
#else
    return TruncateToInt32Portable(v);
#endif
}

#if !defined(__SSE2__) && defined(__wasm_simd128__)
// The low 16 bits of TruncateToInt32(v) + view in each lane, as the low 16 bits of a real: cut
// towards zero (exact), 0 in place of a cut outside (-2^31, 2^31) or of NaN (INT32_MIN's low 16
// bits are 0, and -2^31 itself is INT32_MIN), then view + 1.5 * 2^52 added. The sum is exact
// (|cut + view| < 2^51), so its mantissa's low 32 bits are cut + view in two's complement: the
// same bits as the 32-bit sum, without WebAssembly's saturating cut, which takes several
// instructions a lane on x86.
inline v128_t CutPlusView(v128_t v, v128_t viewPlusMagic) {
    const v128_t inside = wasm_f64x2_lt(wasm_f64x2_abs(v), wasm_f64x2_splat(2147483648.0));
    return wasm_f64x2_add(wasm_v128_and(wasm_f64x2_trunc(v), inside), viewPlusMagic);
}
constexpr double kIntegerMagic = 6755399441055744.0;  // 1.5 * 2^52
#endif

// The star's offset from the centre, view offset included: the product truncated to 32 bits,
// the sum with the view stored as its low 16 bits (formed unsigned: it wraps, never overflows).
inline TrailEntry ProjectStar(const Star& star, double position, double enlarge, int viewX,
                              int viewY) {
    const double factor = enlarge / ((star.z - position) + 1);
    const uint32_t x = static_cast<uint32_t>(TruncateToInt32(star.x * factor)) +
                       static_cast<uint32_t>(viewX);
    const uint32_t y = static_cast<uint32_t>(TruncateToInt32(star.y * factor)) +
                       static_cast<uint32_t>(viewY);
    return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// ProjectStar for stars[0..n-1] into out[0..n-1]. With SSE2 (or WebAssembly's SIMD) two stars
// at a time: each lane takes the same IEEE operations in the same order (conversion,
// subtraction, addition, division, product, cut), so the offsets are those of ProjectStar to
// the bit.
inline void ProjectStars(const Star* stars, int n, double position, double enlarge, int viewX,
                         int viewY, TrailEntry* out) {
    int k = 0;
#if defined(__SSE2__)
    const __m128d pos = _mm_set1_pd(position), one = _mm_set1_pd(1.0), enl = _mm_set1_pd(enlarge);
    const __m128i view = _mm_setr_epi32(viewX, viewY, viewX, viewY);
    for (; k + 2 <= n; k += 2) {
        const Star& a = stars[k];
        const Star& b = stars[k + 1];
        const __m128d z = _mm_setr_pd(a.z, b.z);
        const __m128d factor = _mm_div_pd(enl, _mm_add_pd(_mm_sub_pd(z, pos), one));
        const __m128i x = _mm_cvttpd_epi32(_mm_mul_pd(_mm_setr_pd(a.x, b.x), factor));
        const __m128i y = _mm_cvttpd_epi32(_mm_mul_pd(_mm_setr_pd(a.y, b.y), factor));
        // (xa, ya, xb, yb) plus the view, wrapping; then each cut to its low 16 bits.
        __m128i xy = _mm_add_epi32(_mm_unpacklo_epi32(x, y), view);
        xy = _mm_srai_epi32(_mm_slli_epi32(xy, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(xy, xy));
    }
#elif defined(__wasm_simd128__)
    const v128_t pos = wasm_f64x2_splat(position), one = wasm_f64x2_splat(1.0);
    const v128_t enl = wasm_f64x2_splat(enlarge);
    const v128_t viewXs = wasm_f64x2_splat(viewX + kIntegerMagic);
    const v128_t viewYs = wasm_f64x2_splat(viewY + kIntegerMagic);
    static_assert(sizeof(Star) == 6);
    for (; k + 2 <= n; k += 2) {
        // The two stars' 12 bytes, (za xa ya zb xb yb), as 32-bit lanes (za xa ya zb) and
        // (xb yb), then (za zb), (xa xb) and (ya yb) as reals, by shuffles that take one x86
        // instruction each: the conversions are exact, as ProjectStar's are.
        const v128_t both = wasm_v128_load32_lane(reinterpret_cast<const char*>(stars + k) + 8,
                                                  wasm_v128_load64_zero(stars + k), 2);
        const v128_t low = wasm_i32x4_extend_low_i16x8(both);
        const v128_t high = wasm_i32x4_extend_high_i16x8(both);
        const v128_t xy = wasm_i32x4_shuffle(low, high, 1, 2, 4, 5);  // (xa ya xb yb)
        const v128_t z = wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(low, low, 0, 3, 0, 3));
        const v128_t starX = wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(xy, xy, 0, 2, 0, 2));
        const v128_t starY = wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(xy, xy, 1, 3, 1, 3));
        const v128_t factor = wasm_f64x2_div(enl, wasm_f64x2_add(wasm_f64x2_sub(z, pos), one));
        const v128_t x = CutPlusView(wasm_f64x2_mul(starX, factor), viewXs);
        const v128_t y = CutPlusView(wasm_f64x2_mul(starY, factor), viewYs);
        // The low 16 bits of each, x's in 16-bit lanes 0 and 4, y's moved beside them into 1
        // and 5; then those two 32-bit lanes stored.
        const v128_t pairs = wasm_i16x8_shuffle(x, wasm_i64x2_shl(y, 16), 0, 9, 2, 3, 4, 13, 6, 7);
        wasm_v128_store64_lane(out + k, wasm_i32x4_shuffle(pairs, pairs, 0, 2, 0, 2), 0);
    }
#endif
    for (; k < n; ++k) out[k] = ProjectStar(stars[k], position, enlarge, viewX, viewY);
}

// Both halves compared at once (by memcpy: the page's library has no std::bit_cast).
inline uint32_t OffsetBits(TrailEntry p) {
    uint32_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    return bits;
}
inline bool Moved(TrailEntry now, TrailEntry old) { return OffsetBits(now) != OffsetBits(old); }
inline TrailEntry OffsetFromBits(uint32_t bits) {
    return {static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16)};
}

// Drawn unless out on both axes at once; the viewport clips what lies out on one.
inline bool WithinDrawBounds(TrailEntry p) { return Abs(p.x) < 300 || Abs(p.y) < 100; }
inline bool WithinEraseBounds(TrailEntry p) { return Abs(p.x) <= 300 && Abs(p.y) <= 100; }

inline uint8_t DepthColour(const FlightState& f, int slot, int bandSize) {
    int band = slot / bandSize;
    if (band > 5) band = 5;  // after F9 in mid-frame, or for counts such as 12
    return f.depthColours[band];
}

// The pixel of an offset: the centre of projection is (300, 100) of the star field.
inline void PlotAtOffset(TrailEntry p, uint16_t colour) {
    PutPixel(static_cast<int16_t>(p.x + 300), static_cast<int16_t>(p.y + 100), colour);
}

// PutPixel at an offset, for a run of star steps in which nothing can change the viewport or
// the colours: the viewport, its clip rectangle and the stored depth colours are taken once,
// into registers. The same pixels as PlotAtOffset, by the same clip test (as one unsigned
// comparison an axis, the rectangle never being empty).
class FieldPixels {
public:
    // False when the graphics are not open, where PutPixel would stop the program.
    bool Load(const FlightState& f) {
        using graphics_detail::pixelPath;
        origin = host_memory::screen + pixelPath.originY * kScreenWidth + pixelPath.originX;
        fromClipX = pixelPath.originX - pixelPath.clipX1;
        fromClipY = pixelPath.originY - pixelPath.clipY1;
        spanX = static_cast<unsigned>(pixelPath.clipX2 - pixelPath.clipX1);
        spanY = static_cast<unsigned>(pixelPath.clipY2 - pixelPath.clipY1);
        for (int b = 0; b < 6; ++b) depth[b] = pixelPath.colourMap[f.depthColours[b] & 15];
        black = pixelPath.colourMap[0];
        visibleWithinEraseBounds = pixelPath.clipX1 - pixelPath.originX - 300 >= -300 &&
                                   pixelPath.clipX2 - pixelPath.originX - 300 <= 300 &&
                                   pixelPath.clipY1 - pixelPath.originY - 100 >= -100 &&
                                   pixelPath.clipY2 - pixelPath.originY - 100 <= 100;
        return pixelPath.open && pixelPath.clipX1 <= pixelPath.clipX2 &&
               pixelPath.clipY1 <= pixelPath.clipY2;
    }
    // The stored colour of depth band `band` (clamped to 5 as DepthColour does), and of 0.
    uint8_t Depth(int band) const { return depth[band > 5 ? 5 : band]; }
    uint8_t Black() const { return black; }

    // Whether PutPixel would store the pixel of offset p. PutPixel takes p.x + 300 and
    // p.y + 100 as 16-bit numbers; the sums here are not cut. They differ only where a sum
    // passes 32767, and then both lie far outside any clip rectangle of the screen: the one
    // is above 32767, the other below -32468.
    bool Visible(TrailEntry p) const {
        // origin + x is the screen column: clipped unless clipX1 <= origin + x <= clipX2.
        return static_cast<unsigned>(p.x + 300 + fromClipX) <= spanX &&
               static_cast<unsigned>(p.y + 100 + fromClipY) <= spanY;
    }
    // Stores the pixel of a visible offset.
    void Store(TrailEntry p, uint8_t stored) const {
        origin[(p.y + 100) * kScreenWidth + p.x + 300] = stored;
    }
    void Plot(TrailEntry p, uint8_t stored) const {
        if (Visible(p)) Store(p, stored);
    }
    // The viewport's top left on the screen: the pixel of a visible offset (x, y) lies
    // (y + 100) * 640 + x + 300 from it.
    uint8_t* Origin() const { return origin; }
    // Visible's test on one axis: stored when 0 <= v + add <= span.
    struct Range {
        int add, span;
    };
    Range VisibleRangeX() const { return {300 + fromClipX, static_cast<int>(spanX)}; }
    Range VisibleRangeY() const { return {100 + fromClipY, static_cast<int>(spanY)}; }
    // Every visible offset lies within the erase bounds (so in the star field).
    bool VisibleWithinEraseBounds() const { return visibleWithinEraseBounds; }

private:
    uint8_t* origin = nullptr;  // the viewport's top left on the screen
    int fromClipX = 0, fromClipY = 0;
    unsigned spanX = 0, spanY = 0;
    uint8_t depth[6] = {};
    uint8_t black = 0;
    bool visibleWithinEraseBounds = false;
};

}  // namespace projection
