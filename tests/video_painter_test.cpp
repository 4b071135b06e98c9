// SPDX-License-Identifier: GPL-2.0-or-later
// The video's yuv420p drawing: redrawn where the screen changed, it is the picture drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "host/host.h"
#include "picture/screen_changes.h"
#include "output/video/video_picture.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

// A picture's three planes with a few bytes past each row's end, which no drawing may touch.
struct Planes {
    Planes(int w, int h) : width(w), height(h) {
        for (int i = 0; i < 3; ++i) {
            const int rows = i == 0 ? h : h / 2;
            pitch[i] = (i == 0 ? w : w / 2) + 6;
            bytes[i].assign(static_cast<size_t>(pitch[i]) * rows, kUntouched);
        }
    }
    YuvPlanes View() {
        return {{bytes[0].data(), bytes[1].data(), bytes[2].data()},
                {pitch[0], pitch[1], pitch[2]}};
    }
    // The first place where the two differ ("" when none), or a byte past a row written.
    std::string Difference(const Planes& other) const {
        for (int i = 0; i < 3; ++i) {
            const int w = i == 0 ? width : width / 2;
            for (size_t at = 0; at < bytes[i].size(); ++at) {
                const int x = static_cast<int>(at % pitch[i]), y = static_cast<int>(at / pitch[i]);
                if (x >= w && bytes[i][at] != kUntouched)
                    return "plane " + std::to_string(i) + " written past its row " +
                           std::to_string(y);
                if (bytes[i][at] != other.bytes[i][at])
                    return "plane " + std::to_string(i) + " at " + std::to_string(x) + "," +
                           std::to_string(y);
            }
        }
        return "";
    }
    int width, height, pitch[3];
    std::vector<uint8_t> bytes[3];
};

Planes Whole(VideoPainter& painter, const std::vector<uint8_t>& screen, int w, int h) {
    Planes planes(w, h);
    painter.DrawYuv(screen.data(), planes.View());
    return planes;
}

}  // namespace

// Pictures redrawn only where the screen changed since each was last drawn are, sample for
// sample, the picture drawn whole from the screen now: at whole scales, at sizes where blocks
// meet in mixed rows and columns, smaller than the screen, with square pixels. Two pictures
// are drawn in turn and a third every third frame, as the encoder hands its pictures out, so
// that changes of several frames gather.
TEST(VideoPainterTest, RedrawingTheChangesGivesTheWholePicture) {
    struct Size {
        int w, h;
    };
    std::mt19937 random(11);
    for (const Size size : {Size{640, 480}, Size{1280, 960}, Size{1920, 1440}, Size{1000, 760},
                            Size{400, 300}, Size{1280, 400}}) {
        const std::string at = std::to_string(size.w) + "x" + std::to_string(size.h);
        VideoPainter painter(size.w, size.h);
        std::vector<uint8_t> screen(kScreenPixels);
        for (uint8_t& p : screen) p = static_cast<uint8_t>(random() % 16);
        std::vector<Planes> pictures(3, Planes(size.w, size.h));
        std::vector<ScreenChanges> drawn(3);
        for (int frame = 0; frame < 24; ++frame) {
            const auto pixel = [&](int x, int y) -> uint8_t& {
                return screen[static_cast<size_t>(y) * kScreenWidth + x];
            };
            const int count = frame % 6 == 5 ? 0 : 1 + static_cast<int>(random() % 40);
            for (int k = 0; k < count; ++k) {  // stars: a pixel, its neighbour or the one below
                const int x = static_cast<int>(random() % (kScreenWidth - 1));
                const int y = static_cast<int>(random() % (kScreenHeight - 1));
                pixel(x, y) = static_cast<uint8_t>(random() % 16);
                if (k % 3 == 1) pixel(x + 1, y) ^= 9;
                if (k % 3 == 2) pixel(x, y + 1) ^= 5;
            }
            if (frame % 4 == 1)  // a line of text
                for (int y = 186; y < 194; ++y)
                    for (int x = 300; x < 372; ++x) pixel(x, y) ^= (x * y) & 3;
            if (frame % 5 == 2) {  // the picture's edges
                pixel(0, 0) ^= 1, pixel(kScreenWidth - 1, 0) ^= 2;
                pixel(0, kScreenHeight - 1) ^= 3, pixel(kScreenWidth - 1, kScreenHeight - 1) ^= 4;
            }
            if (frame == 17)  // everything
                for (uint8_t& p : screen) p = static_cast<uint8_t>(random() % 16);
            const Planes whole = Whole(painter, screen, size.w, size.h);
            for (int slot = 0; slot < 3; ++slot) {
                if (slot == 2 ? frame % 3 != 0 : frame % 2 != slot) continue;
                painter.DrawYuvChanges(screen.data(), drawn[slot], pictures[slot].View());
                ASSERT_EQ(pictures[slot].Difference(whole), "")
                    << at << " frame " << frame << " picture " << slot;
            }
        }
    }
}

// The first drawing of a picture is all of it; then one changed pixel redraws the few samples
// that take it (at 1280 x 960 its 2 columns, and the rows of its screen row out to even ones),
// nothing changed redraws nothing, and a screen of one colour is that colour everywhere.
TEST(VideoPainterTest, RedrawsWhatChangedAndNothingElse) {
    VideoPainter painter(1280, 960);
    std::vector<uint8_t> screen(kScreenPixels, 1);
    Planes picture(1280, 960);
    ScreenChanges drawn;
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    EXPECT_EQ(painter.Redrawn(), (std::vector<OutputRect>{{0, 0, 1280, 960}}));
    const YuvColour blue = YuvOf(kPalette[1][0], kPalette[1][1], kPalette[1][2]);
    for (int i = 0; i < 3; ++i) {
        const uint8_t expected = i == 0 ? blue.y : i == 1 ? blue.cb : blue.cr;
        for (int y = 0; y < (i == 0 ? 960 : 480); ++y)
            for (int x = 0; x < (i == 0 ? 1280 : 640); ++x)
                ASSERT_EQ(picture.bytes[i][static_cast<size_t>(y) * picture.pitch[i] + x], expected)
                    << "plane " << i << " at " << x << "," << y;
    }

    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    EXPECT_TRUE(painter.Redrawn().empty());

    // Screen row 50 is output rows 240 to 243 and shares the mixed row 244 with row 51.
    screen[50 * kScreenWidth + 100] = 14;
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    EXPECT_EQ(painter.Redrawn(), (std::vector<OutputRect>{{200, 240, 2, 6}}));
    EXPECT_EQ(picture.Difference(Whole(painter, screen, 1280, 960)), "");
}

// A band of changes (a line of text, eight screen rows) is redrawn as one rectangle, changes
// far apart as one each, and changes everywhere as the whole picture: at 1280 x 960 (2 output columns a screen column; 4.8 output rows a
// screen row, mixed where two meet) the box of the samples that take the changed pixels, worked
// out here from where each output row's centre falls, out to even corners.
TEST(VideoPainterTest, ABandOfChangesIsOneRectangle) {
    constexpr int kW = 1280, kH = 960, kBlocks = 5;  // rows: 200 x 5 reduced to 960
    // The output rows that take screen rows [from, to], as [first, last + 1) out to even ones.
    const auto rowsTaking = [](int from, int to) {
        int first = kH, last = -1;
        for (int i = 0; i < kH; ++i) {
            const double texels = kScreenHeight * kBlocks;
            const double u = std::clamp((i + 0.5) * texels / kH - 0.5, 0.0, texels - 1);
            const int t = static_cast<int>(u);
            const int a = t / kBlocks, b = (t + 1) / kBlocks != a && u > t ? a + 1 : a;
            if (b >= from && a <= to) first = std::min(first, i), last = std::max(last, i);
        }
        return std::pair{first & ~1, (last + 2) & ~1};
    };
    VideoPainter painter(kW, kH);
    std::vector<uint8_t> screen(kScreenPixels, 0);
    Planes picture(kW, kH);
    ScreenChanges drawn;
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());

    for (int y = 186; y < 194; ++y)
        for (int x = 300; x < 372; x += 1 + (y & 1)) screen[y * kScreenWidth + x] = 15;
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    const auto [top, bottom] = rowsTaking(186, 193);
    EXPECT_EQ(painter.Redrawn(), (std::vector<OutputRect>{{600, top, 144, bottom - top}}));

    screen[10 * kScreenWidth + 20] = 4;
    screen[100 * kScreenWidth + 501] = 4;
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    const auto [top10, bottom10] = rowsTaking(10, 10);
    const auto [top100, bottom100] = rowsTaking(100, 100);
    EXPECT_EQ(painter.Redrawn(), (std::vector<OutputRect>{{40, top10, 2, bottom10 - top10},
                                                          {1002, top100, 2, bottom100 - top100}}));
    EXPECT_EQ(picture.Difference(Whole(painter, screen, kW, kH)), "");

    // Changes everywhere (noise) are the whole picture, drawn once.
    std::mt19937 random(5);
    for (uint8_t& p : screen) p = static_cast<uint8_t>(random() % 16);
    painter.DrawYuvChanges(screen.data(), drawn, picture.View());
    EXPECT_EQ(painter.Redrawn(), (std::vector<OutputRect>{{0, 0, kW, kH}}));
    EXPECT_EQ(picture.Difference(Whole(painter, screen, kW, kH)), "");
}

// Each of the 16 colours as the video's planes hold it, worked out by hand from BT.709 in the
// limited range (Y = 16 + 219 E'y, Cb = 128 + 224 (E'b - E'y) / 1.8556, Cr = 128 + 224 (E'r -
// E'y) / 1.5748, rounded): YuvOf gives them, and a screen of one colour is drawn as that colour
// in every sample.
TEST(VideoPainterTest, TheSixteenColoursInBt709) {
    constexpr uint8_t kWant[16][3] = {
        {16, 128, 128}, {27, 203, 121},  {120, 70, 60},   {131, 145, 53},
        {47, 111, 203}, {58, 186, 196},  {99, 82, 169},   {162, 128, 128},
        {89, 128, 128}, {100, 203, 121}, {193, 70, 60},   {204, 145, 53},
        {120, 111, 203}, {131, 186, 196}, {224, 53, 135}, {235, 128, 128},
    };
    VideoPainter painter(640, 480);
    for (int i = 0; i < 16; ++i) {
        const YuvColour c = YuvOf(kPalette[i][0], kPalette[i][1], kPalette[i][2]);
        EXPECT_EQ((std::vector<int>{c.y, c.cb, c.cr}),
                  (std::vector<int>{kWant[i][0], kWant[i][1], kWant[i][2]}))
            << "colour " << i;
        // The screen's bytes carry more than the colour in their high bits: only the low four count.
        const std::vector<uint8_t> screen(kScreenPixels, static_cast<uint8_t>(i | 0x30));
        const Planes picture = Whole(painter, screen, 640, 480);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? 320 : 640, h = plane ? 240 : 480;
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += picture.bytes[plane][static_cast<size_t>(y) * picture.pitch[plane] + x] !=
                             kWant[i][plane];
            EXPECT_EQ(wrong, 0) << "colour " << i << " plane " << plane;
        }
    }
}

// Across columns as down rows: at a width that is no whole number of blocks (1000: blocks of 2
// reduced from 1280), every luma sample of a screen of alternating blue and yellow columns is
// its two columns' mix by where its centre falls, worked out here in doubles, and every chroma
// sample the mean of the two luma samples' colours it covers.
TEST(VideoPainterTest, MixedColumnsByHand) {
    constexpr int kW = 1000, kH = 480, kBlocks = 2;
    constexpr double kNear = 1.5;  // the weights in 256ths, and the mix cut down to a level
    std::vector<uint8_t> screen(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) screen[i] = (i % kScreenWidth) % 2 ? 14 : 1;
    VideoPainter painter(kW, kH);
    const Planes picture = Whole(painter, screen, kW, kH);
    const YuvColour blue = YuvOf(0x00, 0x00, 0xAA), yellow = YuvOf(0xFF, 0xFF, 0x55);
    const auto mixed = [&](int x, uint8_t YuvColour::*channel) {
        const double texels = kScreenWidth * kBlocks;
        const double u = std::clamp((x + 0.5) * texels / kW - 0.5, 0.0, texels - 1);
        const int t = static_cast<int>(u);
        const int column = t / kBlocks;
        const double part = (t + 1) / kBlocks != column ? u - t : 0;
        const double a = column % 2 ? yellow.*channel : blue.*channel;
        const double b = column % 2 ? blue.*channel : yellow.*channel;
        return a + (b - a) * part;
    };
    int mixes = 0;
    for (int x = 0; x < kW; ++x) {
        const double want = mixed(x, &YuvColour::y);
        mixes += want != blue.y && want != yellow.y;
        for (const int y : {0, 241, 479})
            EXPECT_NEAR(picture.bytes[0][static_cast<size_t>(y) * picture.pitch[0] + x], want, kNear)
                << x << "," << y;
    }
    EXPECT_GT(mixes, 100);
    for (int x = 0; x < kW / 2; ++x) {
        const double cb = (mixed(2 * x, &YuvColour::cb) + mixed(2 * x + 1, &YuvColour::cb)) / 2;
        const double cr = (mixed(2 * x, &YuvColour::cr) + mixed(2 * x + 1, &YuvColour::cr)) / 2;
        for (const int y : {0, 120, 239}) {
            EXPECT_NEAR(picture.bytes[1][static_cast<size_t>(y) * picture.pitch[1] + x], cb, kNear)
                << x << "," << y;
            EXPECT_NEAR(picture.bytes[2][static_cast<size_t>(y) * picture.pitch[2] + x], cr, kNear)
                << x << "," << y;
        }
    }
}
