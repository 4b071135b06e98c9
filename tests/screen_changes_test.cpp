// SPDX-License-Identifier: GPL-2.0-or-later
// The window's partial redraw: the runs of changed screen pixels, and the picture they redraw.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "picture/screen_changes.h"
#include "picture/sharp_picture.h"
#include "picture/sharp_scale.h"

namespace {

std::vector<uint8_t> PatternScreen() {
    std::vector<uint8_t> screen(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i)
        screen[i] = static_cast<uint8_t>(((i % kScreenWidth) / 3 + (i / kScreenWidth)) & 15);
    return screen;
}

struct Pixel {
    int x, y;
};

}  // namespace

// Each row's changed pixels as runs, those with fewer than 8 unchanged pixels between them
// taken together; the words compared eight at a time, and the blocks of four words skipped
// at once, must not hide a change at either end of a word, a block or a row.
TEST(ScreenChangesTest, FindsTheRunsOfChangedPixels) {
    struct Case {
        const char* what;
        std::vector<Pixel> changed;
        std::vector<ChangedRun> runs;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{100, 50}}, {{50, 100, 101}}},
        {"a star's old and new pixel", {{100, 50}, {101, 50}}, {{50, 100, 102}}},
        {"7 between: one run", {{100, 50}, {108, 50}}, {{50, 100, 109}}},
        {"8 between: two", {{100, 50}, {109, 50}}, {{50, 100, 101}, {50, 109, 110}}},
        {"the row's ends", {{0, 0}, {639, 0}}, {{0, 0, 1}, {0, 639, 640}}},
        {"the screen's last pixel", {{639, 199}}, {{199, 639, 640}}},
        {"either side of a word's edge", {{7, 3}, {8, 3}, {15, 4}}, {{3, 7, 9}, {4, 15, 16}}},
        {"either side of a 32-pixel block's edge", {{31, 6}, {32, 6}, {63, 6}, {64, 6}},
         {{6, 31, 33}, {6, 63, 65}}},
        {"a run across blocks", {{29, 7}, {35, 7}}, {{7, 29, 36}}},
        {"rows in order, a run each", {{300, 9}, {5, 2}, {6, 2}}, {{2, 5, 7}, {9, 300, 301}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> screen = PatternScreen();
        ScreenChanges changes;
        ASSERT_TRUE(changes.Take(screen.data())) << "the first look sees everything";
        ASSERT_EQ(changes.Runs().size(), static_cast<size_t>(kScreenHeight));
        EXPECT_EQ(changes.Runs()[7], (ChangedRun{7, 0, kScreenWidth}));
        for (const Pixel& p : c.changed) screen[p.y * kScreenWidth + p.x] ^= 5;
        EXPECT_EQ(changes.Take(screen.data()), !c.runs.empty()) << c.what;
        EXPECT_EQ(changes.Runs(), c.runs) << c.what;
        if (!c.runs.empty()) {
            EXPECT_EQ(changes.FirstRow(), c.runs.front().y) << c.what;
            EXPECT_EQ(changes.EndRow(), c.runs.back().y + 1) << c.what;
        }
        // Taken: the same screen again is no change; forgotten, everything is one again.
        EXPECT_FALSE(changes.Take(screen.data())) << c.what;
        changes.Forget();
        EXPECT_TRUE(changes.Take(screen.data())) << c.what;
        EXPECT_EQ(changes.Runs().size(), static_cast<size_t>(kScreenHeight)) << c.what;
    }
}

// Where each screen pixel's change reaches along an axis: at 4.8 output rows a screen row, row
// 0 is rows 0-4 (4 mixed with row 1), row 1 rows 4-9; at exact blocks each pixel its own block.
TEST(ScreenChangesTest, ReachIsTheOutputPixelsThatTakeAScreenPixel) {
    std::vector<ScaleTap> taps;
    SharpReach reach;
    SharpTaps(200, 960, 5, taps);
    SharpReachOf(taps, 200, reach);
    EXPECT_EQ(reach.begin[0], 0);
    EXPECT_EQ(reach.end[0], 5);
    EXPECT_EQ(reach.begin[1], 4);
    EXPECT_EQ(reach.end[1], 10);
    EXPECT_EQ(reach.end[199], 960);
    SharpTaps(640, 1280, 2, taps);
    SharpReachOf(taps, 640, reach);
    for (const int s : {0, 1, 320, 639}) {
        EXPECT_EQ(reach.begin[s], 2 * s) << s;
        EXPECT_EQ(reach.end[s], 2 * s + 2) << s;
    }
    // Smaller than the screen: some pixels are taken by no output pixel, and reach none.
    SharpTaps(640, 160, 1, taps);
    SharpReachOf(taps, 640, reach);
    int none = 0;
    for (int s = 0; s < 640; ++s) {
        ASSERT_LE(reach.begin[s], reach.end[s]) << s;
        ASSERT_LE(reach.end[s], 160) << s;
        none += reach.begin[s] == reach.end[s];
    }
    EXPECT_GT(none, 0);
}

// After any run of frames, the picture redrawn only where the screen changed is, pixel for
// pixel, the one drawn whole from the screen now; nothing outside the rectangles is written,
// and every pixel in which the whole pictures before and after differ is inside them.
TEST(SharpPictureTest, RedrawingTheChangesGivesTheWholePicture) {
    struct Size {
        int w, h;
    };
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | (i * 17) << 16 | (255 - i * 13) << 8 | (i * 7 + 3);
    constexpr uint32_t kUntouched = 0x01020304u;
    std::mt19937 random(7);
    // Exact blocks, 4.8 rows a screen row, mixes both ways, and smaller than the screen.
    for (const Size size :
         {Size{1280, 960}, Size{1000, 750}, Size{1920, 600}, Size{400, 300}, Size{641, 201}}) {
        const int blocksX = SharpBlocks(kScreenWidth, size.w);
        const int blocksY = SharpBlocks(kScreenHeight, size.h);
        std::vector<ScaleTap> columns, rows;
        SharpTaps(kScreenWidth, size.w, blocksX, columns);
        SharpTaps(kScreenHeight, size.h, blocksY, rows);
        const int pitch = (size.w + 5) * 4;
        const size_t pixels = static_cast<size_t>(size.w + 5) * size.h;
        auto whole = [&](const std::vector<uint8_t>& screen) {
            std::vector<uint32_t> out(pixels, kUntouched), lines;
            DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(out.data()),
                      pitch, lines);
            return out;
        };

        std::vector<uint8_t> screen = PatternScreen();
        SharpPicture picture;
        picture.SetSize(size.w, size.h, blocksX, blocksY);
        std::vector<uint32_t> shown(pixels, kUntouched);
        auto* out = reinterpret_cast<uint8_t*>(shown.data());
        const std::vector<OutputRect> first = picture.Draw(screen.data(), palette, out, pitch);
        EXPECT_TRUE(picture.DrewWhole());
        EXPECT_EQ(first, (std::vector<OutputRect>{{0, 0, size.w, size.h}}));
        ASSERT_EQ(shown, whole(screen)) << size.w << "x" << size.h;

        std::vector<uint32_t> after = shown;
        for (int frame = 0; frame < 16; ++frame) {
            const std::vector<uint32_t> before = after;
            // Scattered pixels, a few pixel pairs, now and then a text-like block or a row end.
            const int count = frame % 8 == 7 ? 0 : 1 + static_cast<int>(random() % 60);
            for (int k = 0; k < count; ++k) {
                const int x = static_cast<int>(random() % kScreenWidth);
                const int y = static_cast<int>(random() % kScreenHeight);
                screen[y * kScreenWidth + x] = static_cast<uint8_t>(random() % 16);
                if (k % 3 == 0 && x + 1 < kScreenWidth) screen[y * kScreenWidth + x + 1] ^= 9;
            }
            if (frame % 7 == 3)
                for (int y = 1; y < 7; ++y)
                    for (int x = 140; x < 176; ++x) screen[y * kScreenWidth + x] ^= (x + y) & 1;
            if (frame % 11 == 5) screen[kScreenPixels - 1] ^= 3;
            after = whole(screen);

            // Pixels outside the rectangles keep a mark, so that a write there shows.
            std::vector<uint32_t> marked = shown;
            for (uint32_t& p : marked) p ^= 0x80808080u;
            const std::vector<OutputRect> rects =
                picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(marked.data()),
                             pitch);
            EXPECT_FALSE(picture.DrewWhole());
            EXPECT_EQ(rects.empty(), count == 0 && frame % 7 != 3 && frame % 11 != 5) << frame;
            std::vector<uint8_t> inside(pixels, 0);
            for (const OutputRect& r : rects) {
                ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= size.w &&
                            r.y + r.h <= size.h)
                    << size.w << "x" << size.h;
                for (int y = r.y; y < r.y + r.h; ++y)
                    for (int x = r.x; x < r.x + r.w; ++x)
                        inside[static_cast<size_t>(y) * (size.w + 5) + x] = 1;
            }
            for (size_t i = 0; i < pixels; ++i) {
                const int x = static_cast<int>(i % (size.w + 5)), y = static_cast<int>(i / (size.w + 5));
                if (inside[i]) {
                    ASSERT_EQ(marked[i], after[i]) << size.w << "x" << size.h << " frame " << frame
                                                   << " at " << x << "," << y;
                } else {
                    ASSERT_EQ(marked[i], shown[i] ^ 0x80808080u)
                        << size.w << "x" << size.h << " frame " << frame << " written at " << x
                        << "," << y;
                    ASSERT_EQ(before[i], after[i]) << size.w << "x" << size.h << " frame "
                                                   << frame << " missed at " << x << "," << y;
                }
            }
            for (size_t i = 0; i < pixels; ++i)
                if (inside[i]) shown[i] = marked[i];
            ASSERT_EQ(shown, after) << size.w << "x" << size.h << " frame " << frame;
        }
        // Invalidated (the surface drawn over or lost): whole again.
        picture.Invalidate();
        std::vector<uint32_t> fresh(pixels, kUntouched);
        picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(fresh.data()), pitch);
        EXPECT_TRUE(picture.DrewWhole());
        EXPECT_EQ(fresh, whole(screen)) << size.w << "x" << size.h;
    }
}

// A frame of a few star moves redraws a few small rectangles, not rows: one pixel at 1280 x
// 960 is its 2 columns and the 5 or 6 rows that take its screen row.
TEST(SharpPictureTest, AFewChangesRedrawLittle) {
    std::vector<uint8_t> screen = PatternScreen();
    uint32_t palette[16] = {};
    std::vector<uint32_t> out(1280 * 960);
    SharpPicture picture;
    picture.SetSize(1280, 960, 2, 5);
    picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(out.data()), 1280 * 4);
    screen[50 * kScreenWidth + 100] ^= 1;
    const std::vector<OutputRect> one =
        picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(out.data()), 1280 * 4);
    // Row 50 begins at 240 (50 x 4.8) and runs into the mixed row 244 shared with row 51.
    EXPECT_EQ(one, (std::vector<OutputRect>{{200, 240, 2, 5}}));
    // Twenty stars that each moved a pixel right, and one that moved down a row.
    for (int k = 0; k < 20; ++k) {
        const int at = (k * 9 + 3) * kScreenWidth + k * 31 + 5;
        screen[at] ^= 1;
        screen[at + 1] ^= 1;
    }
    screen[120 * kScreenWidth + 600] ^= 1;
    screen[121 * kScreenWidth + 600] ^= 1;
    const std::vector<OutputRect> rects =
        picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(out.data()), 1280 * 4);
    EXPECT_EQ(rects.size(), 21u);
    int64_t area = 0;
    for (const OutputRect& r : rects) area += int64_t{r.w} * r.h;
    EXPECT_LE(area, 21 * 4 * 6 + 12);
}

// Changes all over the screen (every ninth pixel of every row: 14,200 runs) still make at most
// a rectangle a screen row, and the picture is the whole one.
TEST(SharpPictureTest, ChangesEverywhereAreTakenARowAtATime) {
    std::vector<uint8_t> screen = PatternScreen();
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | i * 0x0F0B07u;
    constexpr int kW = 1000, kH = 750;
    std::vector<uint32_t> out(kW * kH);
    SharpPicture picture;
    picture.SetSize(kW, kH, 2, 4);
    picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(out.data()), kW * 4);
    for (int i = 0; i < kScreenPixels; i += 9) screen[i] ^= 6;
    const std::vector<OutputRect> rects =
        picture.Draw(screen.data(), palette, reinterpret_cast<uint8_t*>(out.data()), kW * 4);
    EXPECT_FALSE(picture.DrewWhole());
    EXPECT_LE(rects.size(), static_cast<size_t>(kScreenHeight));
    std::vector<ScaleTap> columns, rows;
    SharpTaps(kScreenWidth, kW, 2, columns);
    SharpTaps(kScreenHeight, kH, 4, rows);
    std::vector<uint32_t> whole(kW * kH), lines;
    DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(whole.data()),
              kW * 4, lines);
    EXPECT_EQ(out, whole);
}
