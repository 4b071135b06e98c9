// SPDX-License-Identifier: GPL-2.0-or-later
// Benchmarks of the window's CPU picture: the sharp scaler drawing a whole frame, and the
// changes of one cruise frame at 2900 stars found and redrawn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_flight.h"
#include "picture/sharp_picture.h"
#include "picture/sharp_scale.h"

namespace {

// The 16 colours as a 32-bit surface holds them.
void SurfacePalette(uint32_t palette[16]) {
    for (int i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | (uint32_t{kPalette[i][0]} << 16) |
                     (uint32_t{kPalette[i][1]} << 8) | kPalette[i][2];
}

// The picture's size from the arguments: 1280 x 960 is the window as it opens on a 1080-line
// desktop, 1440 x 1080 full screen there.
void PictureSize(benchmark::State& state, int& w, int& h) {
    w = static_cast<int>(state.range(0));
    h = static_cast<int>(state.range(1));
}

// The whole picture, as after a resize or an expose, or each frame before partial redraws.
void BM_SharpWholeFrame(benchmark::State& state) {
    int w, h;
    PictureSize(state, w, h);
    bench::StartFlight(2900, 300);
    uint32_t palette[16];
    SurfacePalette(palette);
    std::vector<ScaleTap> columns, rows;
    SharpTaps(kScreenWidth, w, SharpBlocks(kScreenWidth, w), columns);
    SharpTaps(kScreenHeight, h, SharpBlocks(kScreenHeight, h), rows);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h), lines;
    for (auto _ : state) {
        DrawSharp(ScreenPixels(), palette, columns, rows, reinterpret_cast<uint8_t*>(out.data()),
                  w * 4, lines);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);  // output pixels
}

// A frame in cruise after the credits: the screen compared with the one shown, and the
// rectangles its changed pixels reach redrawn. Two screens a frame apart are drawn in turn, so
// every iteration is that frame's changes.
void BM_SharpChangedFrame(benchmark::State& state) {
    int w, h;
    PictureSize(state, w, h);
    bench::StartFlight(2900, 300);
    const std::vector<uint8_t> before(ScreenPixels(), ScreenPixels() + kScreenPixels);
    FlyFrame();
    const std::vector<uint8_t> after(ScreenPixels(), ScreenPixels() + kScreenPixels);
    uint32_t palette[16];
    SurfacePalette(palette);
    SharpPicture picture;
    picture.SetSize(w, h, SharpBlocks(kScreenWidth, w), SharpBlocks(kScreenHeight, h));
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    auto* pixels = reinterpret_cast<uint8_t*>(out.data());
    picture.Draw(before.data(), palette, pixels, w * 4);
    bool odd = false;
    size_t rects = 0;
    int64_t area = 0;
    for (auto _ : state) {
        odd = !odd;
        const std::vector<OutputRect>& drawn =
            picture.Draw(odd ? after.data() : before.data(), palette, pixels, w * 4);
        rects = drawn.size();
        benchmark::ClobberMemory();
    }
    for (const OutputRect& r :
         picture.Draw(odd ? before.data() : after.data(), palette, pixels, w * 4))
        area += int64_t{r.w} * r.h;
    state.counters["rects"] = static_cast<double>(rects);
    state.counters["pixels_redrawn"] = static_cast<double>(area);
}

}  // namespace

BENCHMARK(BM_SharpWholeFrame)->Args({1280, 960})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharpChangedFrame)->Args({1280, 960})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);
