// SPDX-License-Identifier: GPL-2.0-or-later
// The window host: its arithmetic and keys, under SDL's offscreen driver, and flights in it.
#ifdef WARPFIELD_HAVE_SDL

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "host/host.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_input.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_state.h"
#include "dos/speaker.h"
#include "output/free_name.h"
#include "output/screenshot.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;
using scenario::ReadTextFile;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::Words;
using scenario::WriteTextFile;

// --- the picture ----------------------------------------------------------------------------

// A first window (none kept) is the picture's shape, as large as fits four fifths of the
// usable screen each way: larger than 640 x 480 on a 1366 x 768 laptop, and the picture fills
// it with no black bars. A screen too small for that still gets 640 x 480 where it fits.
TEST(WindowLayoutTest, FirstWindowIsThePicturesShapeInFourFifthsOfTheScreen) {
    struct Case {
        int usableW, usableH;
        bool square;
        int w, h;
    };
    const Case cases[] = {
        {1366, 768, false, 816, 612},     {1280, 1024, false, 1024, 768},
        {1920, 1048, false, 1116, 837},   {3840, 2128, false, 2268, 1701},
        {800, 600, false, 640, 480},      {700, 500, false, 640, 480},
        {600, 400, false, 532, 399},      {1366, 768, true, 1088, 340},
        {1280, 1024, true, 1024, 320},    {1920, 1048, true, 1536, 480},
        {600, 400, true, 592, 185},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        FirstWindowSize(c.usableW, c.usableH, c.square, w, h);
        EXPECT_EQ(w, c.w) << c.usableW << "x" << c.usableH << " " << c.square;
        EXPECT_EQ(h, c.h) << c.usableW << "x" << c.usableH << " " << c.square;
        EXPECT_EQ(FitPicture(w, h, c.square), (PictureRect{0, 0, w, h})) << w << "x" << h;
    }
}

// --scale N: N x 640 x 480, or with square pixels N x 640 x 200, the picture's own shape, so
// that it opens with no black bars.
TEST(WindowLayoutTest, SquarePixelWindowsAreThePicturesShape) {
    struct Case {
        int scale;
        bool square;
        int w, h;
    };
    const Case cases[] = {
        {1, true, 640, 200}, {3, true, 1920, 600}, {4, true, 2560, 800},
        {1, false, 640, 480}, {2, false, 1280, 960}, {4, false, 2560, 1920},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        WindowSize(c.scale, c.square, w, h);
        EXPECT_EQ(w, c.w) << c.scale << " " << c.square;
        EXPECT_EQ(h, c.h) << c.scale << " " << c.square;
        // And the picture fills it.
        EXPECT_EQ(FitPicture(w, h, c.square), (PictureRect{0, 0, w, h})) << w << "x" << h;
    }
}

TEST(WindowLayoutTest, OnlyADisplayNearSeventyHertzPacesTheFlight) {
    struct Case {
        double hz;
        bool paced;
    };
    const Case cases[] = {{70, true},    {70.086, true}, {69.5, true}, {70.69, true},
                          {70.8, false}, {69.2, false},  {60, false},  {72, false},
                          {140, false},  {0, false},     {-70, false}};
    for (const Case& c : cases) EXPECT_EQ(PacedByDisplay(c.hz), c.paced) << c.hz;
}

// The pause mark: a square in the middle of the picture, inside it, with two bars apart on it,
// also where the square (24 pixels) is no multiple of the bars' fifth.
TEST(WindowLayoutTest, PauseMarkSitsInTheMiddleOfThePicture) {
    for (const PictureRect pic : {PictureRect{0, 0, 1280, 960}, PictureRect{240, 0, 1440, 1080},
                                  PictureRect{0, 280, 1280, 400}, PictureRect{0, 0, 160, 50}}) {
        const PauseMark m = PauseMarkFor(pic);
        const PictureRect& q = m.square;
        EXPECT_EQ(q.w, q.h);
        EXPECT_GE(q.w, std::min(24, pic.h)) << pic.w;
        EXPECT_LE(std::abs((q.x + q.w / 2) - (pic.x + pic.w / 2)), 1) << pic.w;
        EXPECT_LE(std::abs((q.y + q.h / 2) - (pic.y + pic.h / 2)), 1) << pic.w;
        EXPECT_TRUE(q.x >= pic.x && q.y >= pic.y && q.x + q.w <= pic.x + pic.w &&
                    q.y + q.h <= pic.y + pic.h)
            << pic.w;
        for (const PictureRect& bar : m.bars) {
            EXPECT_GT(bar.w, 0);
            EXPECT_GT(bar.h, bar.w);
            EXPECT_TRUE(bar.x > q.x && bar.y > q.y && bar.x + bar.w < q.x + q.w &&
                        bar.y + bar.h < q.y + q.h)
                << pic.w;
        }
        EXPECT_GT(m.bars[1].x, m.bars[0].x + m.bars[0].w) << pic.w;  // a gap between
        // The two bars stand in the square's middle: as far from its left edge as from its right.
        const int left = m.bars[0].x - q.x, right = q.x + q.w - (m.bars[1].x + m.bars[1].w);
        EXPECT_LE(std::abs(left - right), 1) << pic.w << ": " << left << " and " << right;
    }
}

// --- what the window says over the picture ------------------------------------------------

namespace {

// Inside: r lies within outer. Apart: the two do not overlap.
bool Inside(const PictureRect& r, const PictureRect& outer) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w &&
           r.y + r.h <= outer.y + outer.h;
}
bool Apart(const PictureRect& a, const PictureRect& b) {
    return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
}

// The message read back from its rectangles as a reader would: the box's dots, cell by cell,
// each cell the character whose letter it shows; one string a line, trailing blanks left out.
std::vector<std::string> ReadBack(const std::vector<OverlayRect>& rects, const PictureRect& pic) {
    const PictureRect box = rects.at(0).rect;
    const int d = MessageDotSize(pic);
    const auto lit = [&](int x, int y) {  // the last rectangle drawn there is the text's
        uint32_t colour = 0;
        for (const OverlayRect& o : rects)
            if (x >= o.rect.x && x < o.rect.x + o.rect.w && y >= o.rect.y &&
                y < o.rect.y + o.rect.h)
                colour = o.rgb;
        return colour == kMessageText;
    };
    std::vector<std::string> lines;
    for (int top = box.y + 2 * d; top + 7 * d <= box.y + box.h; top += 9 * d) {
        std::string line;
        for (int left = box.x + 2 * d; left + 5 * d <= box.x + box.w; left += 6 * d) {
            uint8_t columns[5] = {};
            for (int c = 0; c < 5; ++c)
                for (int r = 0; r < 7; ++r)
                    if (lit(left + c * d + d / 2, top + r * d + d / 2)) columns[c] |= 1 << r;
            char found = '#';
            for (int ch = 0x20; ch <= 0x7E; ++ch)
                if (std::equal(columns, columns + 5, GlyphColumns(static_cast<char>(ch))))
                    found = static_cast<char>(ch);
            line += found;
        }
        lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return lines;
}

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

}  // namespace

// Every printable character has a letter of its own, so that no two read alike; any other byte
// is drawn as '?'.
TEST(WindowMessagesTest, EachCharacterHasALetterOfItsOwn) {
    for (int a = 0x20; a <= 0x7E; ++a)
        for (int b = a + 1; b <= 0x7E; ++b)
            EXPECT_FALSE(std::equal(GlyphColumns(static_cast<char>(a)),
                                    GlyphColumns(static_cast<char>(a)) + 5,
                                    GlyphColumns(static_cast<char>(b))))
                << static_cast<char>(a) << " " << static_cast<char>(b);
    for (const char c : {'\x01', '\x7f', '\xc3'}) EXPECT_EQ(GlyphColumns(c), GlyphColumns('?'));
}

// At every window size the message lies in the picture beside the REC mark, its letters larger
// as the picture grows, wrapped into lines at its blanks or after a '/' with nothing lost: read
// back, it is the text.
TEST(WindowMessagesTest, TheMessageFitsThePictureAtEverySizeAndReadsAsItsText) {
    const std::string text =
        "Cannot save: ~/Pictures/warpfield/a-folder-name-longer-than-a-line-of-a-small-window: "
        "Permission denied";
    struct Case {
        PictureRect picture;
        int dot;       // pixels a dot of a letter
        size_t lines;  // the text wraps into
    };
    const Case cases[] = {
        {{0, 0, 160, 120}, 1, 6},   {{0, 0, 640, 200}, 1, 2},     {{0, 0, 640, 480}, 2, 3},
        {{0, 32, 1280, 960}, 3, 3}, {{240, 0, 1440, 1080}, 4, 3}, {{0, 0, 2880, 2160}, 7, 3},
    };
    for (const Case& c : cases) {
        const PictureRect& pic = c.picture;
        EXPECT_EQ(MessageDotSize(pic), c.dot) << pic.w;
        std::vector<OverlayRect> mark, message;
        LayOutRecordingMark(pic, mark);
        LayOutMessage(text, pic, message);
        ASSERT_FALSE(mark.empty());
        ASSERT_FALSE(message.empty());
        EXPECT_EQ(mark[0].rgb, kMessageBox);
        EXPECT_EQ(message[0].rgb, kMessageBox);
        EXPECT_TRUE(Apart(mark[0].rect, message[0].rect)) << pic.w;
        EXPECT_LT(message[0].rect.x - pic.x, pic.w / 8) << "top left";
        EXPECT_GT(mark[0].rect.x - pic.x, pic.w / 2) << "top right";
        for (const std::vector<OverlayRect>* rects : {&mark, &message})
            for (const OverlayRect& o : *rects) {
                EXPECT_TRUE(Inside(o.rect, (*rects)[0].rect)) << pic.w;
                EXPECT_TRUE(Inside(o.rect, pic)) << pic.w;
            }
        EXPECT_TRUE(std::any_of(mark.begin(), mark.end(),
                                [](const OverlayRect& o) { return o.rgb == kRecordingDot; }));
        const std::vector<std::string> lines = ReadBack(message, pic);
        EXPECT_EQ(lines.size(), c.lines) << pic.w;
        std::string all;
        for (const std::string& line : lines) all += line;
        EXPECT_EQ(WithoutBlanks(all), WithoutBlanks(text)) << pic.w;
    }
    // A window too small for all the lines shows those that fit.
    std::vector<OverlayRect> tiny;
    LayOutMessage(text, {0, 0, 160, 50}, tiny);
    ASSERT_FALSE(tiny.empty());
    EXPECT_TRUE(Inside(tiny[0].rect, {0, 0, 160, 50}));
    EXPECT_EQ(ReadBack(tiny, {0, 0, 160, 50}).size(), 4u);
}

// A message shows for two seconds from when it comes, the mark while recording; each change has
// the picture beneath drawn again, and only a change.
TEST(WindowMessagesTest, AMessageStaysTwoSecondsAndTheMarkWhileRecording) {
    const PictureRect pic{0, 0, 640, 480};
    WindowMessages m;
    EXPECT_FALSE(m.Changed(0));
    EXPECT_TRUE(m.Over(pic).empty());
    const int64_t t = 5'000'000'000;
    m.ShowMessage("Saved ~/Pictures/warpfield/warpfield-0001.png", t);
    EXPECT_TRUE(m.Changed(t));
    EXPECT_FALSE(m.Changed(t + 1));
    EXPECT_EQ(ReadBack(m.Over(pic), pic),
              (std::vector<std::string>{"Saved ~/Pictures/warpfield/warpfield-0001.png"}));
    EXPECT_FALSE(m.Changed(t + kMessageShownNs - 1));
    EXPECT_TRUE(m.Changed(t + kMessageShownNs));
    EXPECT_TRUE(m.Over(pic).empty());

    m.SetRecording(true);
    m.ShowMessage("Recording ~/Videos/warpfield/warpfield-0001.mp4", t + 3'000'000'000);
    EXPECT_TRUE(m.Changed(t + 3'000'000'000));
    std::vector<OverlayRect> mark;
    LayOutRecordingMark(pic, mark);
    const std::vector<OverlayRect> shown = m.Over(pic);
    ASSERT_GT(shown.size(), mark.size());
    EXPECT_EQ(shown[0].rect, mark[0].rect);
    EXPECT_TRUE(m.Changed(t + 6'000'000'000));  // the message gone, the mark still there
    EXPECT_EQ(m.Over(pic).size(), mark.size());
    m.SetRecording(false);
    EXPECT_TRUE(m.Changed(t + 6'000'000'001));
    EXPECT_TRUE(m.Over(pic).empty());
}

TEST(WindowLayoutTest, PictureKeepsItsAspectWithBlackBars) {
    struct Case {
        int w, h;
        bool square;
        PictureRect pic;
    };
    const Case cases[] = {
        {1280, 960, false, {0, 0, 1280, 960}},     // the window as opened
        {1920, 1080, false, {240, 0, 1440, 1080}},  // full screen on 16:9: bars left and right
        {1280, 1200, false, {0, 120, 1280, 960}},   // tall window: bars above and below
        {1001, 750, false, {0, 0, 1000, 750}},
        {1280, 960, true, {0, 280, 1280, 400}},     // square pixels: 640 : 200
        {1920, 1080, true, {0, 240, 1920, 600}},
        {0, 0, false, {0, 0, 0, 0}},                 // minimised
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPicture(c.w, c.h, c.square), c.pic) << c.w << "x" << c.h << " " << c.square;
}

// The blocks are at least the picture's size (so the reduction blurs an edge over at most one
// output pixel) and less than one block more (so it stays a reduction by less than two).
TEST(WindowLayoutTest, SharpScaleCoversThePictureByLessThanABlock) {
    for (const PictureRect pic : {PictureRect{0, 0, 640, 480}, PictureRect{0, 0, 1440, 1080},
                                  PictureRect{0, 0, 1280, 400}, PictureRect{0, 0, 2880, 2160},
                                  PictureRect{0, 0, 100, 75}}) {
        int sx, sy;
        SharpScale(pic, sx, sy);
        EXPECT_GE(640 * sx, pic.w) << pic.w;
        EXPECT_GE(200 * sy, pic.h) << pic.h;
        EXPECT_LT(640 * (sx - 1), std::max(pic.w, 640)) << pic.w;
        EXPECT_LT(200 * (sy - 1), std::max(pic.h, 200)) << pic.h;
    }
}

// Along each axis the CPU-drawn picture takes, as the renderer's filter does, the screen's
// pixels in order: runs of one pixel, at most the block size (exactly it when the picture is a
// whole multiple) and at least two less, with at most one mixed pixel where two runs meet.
TEST(WindowLayoutTest, SharpTapsAreWholeRunsWithOneMixAtEachSeam) {
    struct Case {
        int screen, output;
    };
    const Case cases[] = {{200, 960}, {640, 1280}, {200, 1080}, {640, 1440}, {200, 480},
                          {640, 640}, {200, 400},  {200, 1200}, {640, 1000}};
    for (const Case& c : cases) {
        const int blocks = (c.output + c.screen - 1) / c.screen;
        std::vector<ScaleTap> taps;
        SharpTaps(c.screen, c.output, blocks, taps);
        ASSERT_EQ(taps.size(), static_cast<size_t>(c.output));
        // Steps along the screen: pixel k alone is 2k, k mixed with k + 1 is 2k + 1.
        std::vector<int> runs(c.screen, 0);
        int last = 0;
        for (int i = 0; i < c.output; ++i) {
            const ScaleTap t = taps[i];
            ASSERT_LT(t.weight, 256);
            const int step = 2 * t.first + (t.weight ? 1 : 0);
            ASSERT_TRUE(step >= last && step <= last + 2) << c.output << " at " << i;
            ASSERT_FALSE(step % 2 == 1 && step == last && i > 0) << c.output << " at " << i;
            if (step % 2 == 0) ++runs[t.first];
            last = step;
        }
        EXPECT_EQ(2 * taps[0].first, 0) << c.output;
        EXPECT_EQ(last, 2 * (c.screen - 1)) << c.output;
        const bool exact = c.output == c.screen * blocks;
        for (int k = 1; k + 1 < c.screen; ++k) {  // the runs at the edges may be cut
            EXPECT_TRUE(runs[k] <= blocks && runs[k] >= blocks - 2) << c.output << " pixel " << k;
            if (exact) {
                EXPECT_EQ(runs[k], blocks) << c.output << " pixel " << k;
            }
        }
    }
    // 4.8 rows a screen row: four of row 0, then a fifth that is about a fifth row 1.
    std::vector<ScaleTap> taps;
    SharpTaps(200, 960, 5, taps);
    EXPECT_EQ(taps[3], (ScaleTap{0, 0}));
    EXPECT_EQ(taps[4], (ScaleTap{0, 48}));
    EXPECT_EQ(taps[5], (ScaleTap{1, 0}));
    EXPECT_EQ(taps[959], (ScaleTap{199, 0}));
}

// Every pixel of the CPU-drawn picture is its screen pixel's colour, or where taps mix, each
// channel between those of the pixels mixed; nothing is written past a row's end.
TEST(WindowLayoutTest, DrawSharpPaintsThePaletteColoursIntoTheRows) {
    std::vector<uint8_t> screen(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i)
        screen[i] = ((i % kScreenWidth) + 3 * (i / kScreenWidth)) & 15;
    uint32_t palette[16];
    for (uint32_t i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | (i * 17) << 16 | (255 - i * 17) << 8 | (i * 5);
    std::vector<uint32_t> lines;
    for (const PictureRect pic : {PictureRect{0, 0, 1280, 960}, PictureRect{0, 0, 1280, 1000},
                                  PictureRect{0, 0, 1440, 1080}, PictureRect{0, 0, 640, 480}}) {
        int sx, sy;
        SharpScale(pic, sx, sy);
        std::vector<ScaleTap> columns, rows;
        SharpTaps(kScreenWidth, pic.w, sx, columns);
        SharpTaps(kScreenHeight, pic.h, sy, rows);
        const int stride = pic.w + 3;  // a padded pitch
        constexpr uint32_t kUntouched = 0x12345678u;
        std::vector<uint32_t> out(static_cast<size_t>(stride) * pic.h, kUntouched);
        DrawSharp(screen.data(), palette, columns, rows, reinterpret_cast<uint8_t*>(out.data()),
                  stride * 4, lines);
        for (int y = 0; y < pic.h; ++y) {
            const ScaleTap r = rows[y];
            for (int x = 0; x < stride; ++x) {
                const uint32_t got = out[static_cast<size_t>(y) * stride + x];
                if (x >= pic.w) {
                    ASSERT_EQ(got, kUntouched) << pic.w << " row " << y;
                    continue;
                }
                const ScaleTap c = columns[x];
                uint32_t lo = 0xFFFFFFFFu, hi = 0;  // each channel's range over the pixels mixed
                for (int dy = 0; dy <= (r.weight ? 1 : 0); ++dy)
                    for (int dx = 0; dx <= (c.weight ? 1 : 0); ++dx) {
                        const uint32_t p =
                            palette[screen[(r.first + dy) * kScreenWidth + c.first + dx]];
                        for (int shift = 0; shift < 32; shift += 8) {
                            const uint32_t v = p >> shift & 255, mask = 255u << shift;
                            if (v < (lo >> shift & 255)) lo = (lo & ~mask) | v << shift;
                            if (v > (hi >> shift & 255)) hi = (hi & ~mask) | v << shift;
                        }
                    }
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t v = got >> shift & 255;
                    ASSERT_TRUE(v >= (lo >> shift & 255) && v <= (hi >> shift & 255))
                        << pic.w << "x" << pic.h << " at " << x << "," << y;
                }
                if (!r.weight && !c.weight) {
                    ASSERT_EQ(got, palette[screen[r.first * kScreenWidth + c.first]])
                        << x << "," << y;
                }
            }
        }
    }
}

TEST(WindowLayoutTest, KnowsTheOpenGlRenderersThatDrawOnTheCpu) {
    struct Case {
        const char* name;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Apple Software Renderer", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"virgl (Mesa)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSoftwareGlRenderer(c.name), c.software) << (c.name ? c.name : "null");
}

// --- the pace -------------------------------------------------------------------------------

TEST(FramePacerTest, KeepsASteadyPaceAndDoesNotRushAfterALateFrame) {
    constexpr int64_t kMs = 1'000'000;
    FramePacer pacer(70);
    pacer.Start(0);
    // Quick frames are shown on the 70 Hz ticks, without drift over a second.
    int64_t deadline = 0;
    for (int k = 1; k <= 70; ++k) deadline = pacer.Deadline(deadline + kMs);
    EXPECT_EQ(deadline, 1'000'000'000);
    // A frame that took 40 ms is shown at once; the next one waits a whole tick again.
    const int64_t late = deadline + 40 * kMs;
    EXPECT_EQ(pacer.Deadline(late), late);
    EXPECT_EQ(pacer.Deadline(late + kMs), late + 1'000'000'000 / 70);

    FramePacer unpaced(0);
    unpaced.Start(0);
    EXPECT_EQ(unpaced.Deadline(12345), 12345);
}

// --- screenshots ----------------------------------------------------------------------------

namespace {

// A screen whose every pixel differs from its neighbours: column and row mixed.
std::vector<uint8_t> PatternScreen() {
    std::vector<uint8_t> screen(kScreenPixels);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            screen[y * kScreenWidth + x] = static_cast<uint8_t>((x * 7 + y * 3 + x / 5) & 15);
    return screen;
}

std::vector<uint8_t> StandardRgb(uint8_t colour) {
    const uint8_t* c = scenario::kStandardColours[colour];
    return {c[0], c[1], c[2]};
}

}  // namespace

// The shot is the picture as drawn at the window's size: at whole multiples each screen pixel a
// block of its own colour; at other sizes (4.8 rows a screen row, say) the pixel at each
// block's middle still the screen pixel's own colour, whatever the block's edges blend.
TEST(ScreenshotTest, IsThePictureAtTheSizeDrawn) {
    const std::vector<uint8_t> screen = PatternScreen();
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{640, 200}, Case{1280, 400}, Case{1920, 600}, Case{1280, 960},
                         Case{1440, 1080}, Case{2880, 2160}}) {
        std::vector<uint8_t> rgb;
        DrawShot(screen.data(), c.w, c.h, rgb);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.w) * c.h * 3) << c.w << "x" << c.h;
        const bool exact = c.w % kScreenWidth == 0 && c.h % kScreenHeight == 0;
        const double bw = static_cast<double>(c.w) / kScreenWidth;
        const double bh = static_cast<double>(c.h) / kScreenHeight;
        for (int sy = 0; sy < kScreenHeight; ++sy)
            for (int sx = 0; sx < kScreenWidth; ++sx) {
                const int x0 = static_cast<int>(exact ? sx * bw : (sx + 0.5) * bw);
                const int x1 = exact ? static_cast<int>((sx + 1) * bw) - 1 : x0;
                const int y0 = static_cast<int>(exact ? sy * bh : (sy + 0.5) * bh);
                const int y1 = exact ? static_cast<int>((sy + 1) * bh) - 1 : y0;
                const std::vector<uint8_t> want = StandardRgb(screen[sy * kScreenWidth + sx]);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        const uint8_t* got = &rgb[(static_cast<size_t>(y) * c.w + x) * 3];
                        ASSERT_EQ(std::vector<uint8_t>(got, got + 3), want)
                            << c.w << "x" << c.h << " screen " << sx << "," << sy << " at " << x
                            << "," << y;
                    }
            }
    }
}

TEST(ScreenshotTest, TakesTheNextFreeNumberAndReportsFailure) {
    ScratchDir dir;
    const std::vector<uint8_t> screen = PatternScreen();
    // What the window hands the program on F12: the picture as drawn.
    const auto drawn = [&](int width, int height) {
        std::vector<uint8_t> rgb;
        DrawShot(screen.data(), width, height, rgb);
        return rgb;
    };
    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(dir.Path(), drawn(1280, 400).data(), 1280, 400, &name, &error))
        << error;
    EXPECT_EQ(name, "warpfield-0001.png");
    WriteTextFile(dir.Path("warpfield-0003.png"), "x");
    ASSERT_TRUE(SaveScreenshot(dir.Path(), drawn(1000, 750).data(), 1000, 750, &name, &error));
    EXPECT_EQ(name, "warpfield-0002.png");
    EXPECT_EQ(NextFreeName(dir.Path(), "png"), "warpfield-0004.png");
    // A recording's name counts its own extension: the shots take none of its numbers.
    EXPECT_EQ(NextFreeName(dir.Path(), "mp4"), "warpfield-0001.mp4");
    // The file read back by an independent decoder: the picture, pixel for pixel.
    const scenario::Snapshot shot = scenario::ReadSnapshot(dir.Path("warpfield-0001.png"));
    ASSERT_EQ(shot.error, "");
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1280; ++x)
            ASSERT_EQ(shot.At(x, y), screen[(y / 2) * kScreenWidth + x / 2]) << x << "," << y;
    const scenario::Picture second = scenario::ReadPng(dir.Path("warpfield-0002.png"));
    EXPECT_EQ(second.error, "");
    EXPECT_EQ(second.width, 1000);
    EXPECT_EQ(second.height, 750);
    for (const auto& entry : fs::directory_iterator(dir.Path()))  // no temporary left behind
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();

    error.clear();
    EXPECT_FALSE(
        SaveScreenshot(dir.Path("missing"), drawn(1280, 960).data(), 1280, 960, &name, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

// --- keys -----------------------------------------------------------------------------------

TEST(SdlKeysTest, SdlKeysAreThePcKeys) {
    struct Case {
        const char* name;
        PcKey key;
    };
    const Case cases[] = {
        {"Escape", PcKey::Escape},      {"Space", PcKey::Space},
        {"Return", PcKey::Enter},       {"Backspace", PcKey::Backspace},
        {"Tab", PcKey::Tab},            {"A", PcKey::A},
        {"Z", PcKey::Z},                {"1", PcKey::Digit1},
        {"0", PcKey::Digit0},           {"-", PcKey::Minus},
        {"/", PcKey::Slash},            {"F1", PcKey::F1},
        {"F10", PcKey::F10},            {"F11", PcKey::F11},
        {"F12", PcKey::F12},            {"Up", PcKey::Up},
        {"Down", PcKey::Down},          {"Left", PcKey::Left},
        {"Right", PcKey::Right},        {"Home", PcKey::Home},
        {"End", PcKey::End},            {"PageUp", PcKey::PageUp},
        {"PageDown", PcKey::PageDown},  {"Insert", PcKey::Insert},
        {"Delete", PcKey::Delete},      {"Keypad 8", PcKey::Keypad8},
        {"Keypad 1", PcKey::Keypad1},   {"Keypad 0", PcKey::Keypad0},
        {"Keypad .", PcKey::KeypadPeriod}, {"Keypad Enter", PcKey::KeypadEnter},
        {"Keypad +", PcKey::KeypadPlus}, {"Pause", PcKey::Pause},
        {"ScrollLock", PcKey::ScrollLock}, {"PrintScreen", PcKey::PrintScreen},
        {"Left Shift", PcKey::None},    {"Left Ctrl", PcKey::None},
        {"CapsLock", PcKey::None},      {"Menu", PcKey::None},
    };
    for (const Case& c : cases) EXPECT_EQ(PcKeyFromSdlName(c.name), c.key) << c.name;
}

// The Shift keys as the flight reads them once a frame: held, or tapped since the last frame
// (for that one frame); let go when the window loses the focus, whose key-up goes to another
// window; and a state a script set in between left alone while the keys do not change.
TEST(WindowInputTest, ShiftKeysReachTheFlightOnceAFrame) {
    enum Step { kLeftDown, kLeftUp, kRightDown, kFocusLost, kScriptBoth, kFrame };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> flags;  // the Shift flags after each frame
    };
    const Case cases[] = {
        {"held", {kLeftDown, kFrame, kFrame}, {2, 2}},
        {"tapped", {kLeftDown, kLeftUp, kFrame, kFrame}, {2, 0}},
        {"both", {kLeftDown, kRightDown, kFrame, kLeftUp, kFrame}, {3, 1}},
        {"focus lost", {kRightDown, kFrame, kFocusLost, kFrame}, {1, 0}},
        {"focus lost, tapped", {kLeftDown, kLeftUp, kFocusLost, kFrame}, {0}},
        {"script", {kFrame, kScriptBoth, kFrame, kLeftDown, kFrame}, {0, 3, 2}},
    };
    for (const Case& c : cases) {
        ResetKeyboard();
        WindowInput input;
        std::vector<int> flags;
        for (const Step step : c.steps) {
            SDL_Event e{};
            switch (step) {
                case kLeftDown:
                case kRightDown:
                case kLeftUp:
                    e.type = step == kLeftUp ? SDL_KEYUP : SDL_KEYDOWN;
                    e.key.keysym.scancode =
                        step == kRightDown ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_LSHIFT;
                    e.key.keysym.sym = step == kRightDown ? SDLK_RSHIFT : SDLK_LSHIFT;
                    input.Take(e, false);
                    break;
                case kFocusLost:
                    e.type = SDL_WINDOWEVENT;
                    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
                    input.Take(e, false);
                    break;
                case kScriptBoth: SetShiftFlags(kLeftShift | kRightShift); break;
                case kFrame:
                    input.DeliverShift();
                    flags.push_back(ShiftFlags());
                    break;
            }
        }
        EXPECT_EQ(flags, c.flags) << c.name;
    }
    ResetKeyboard();
}

// --- the host under SDL's offscreen and dummy drivers ----------------------------------------

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetKeyboard();
        ResetSpeaker();
        ResetFrames();
    }
    void TearDown() override { ResetSpeaker(); }
    ScopedEnv video_{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
    // GL drivers keep allocations past SDL_Quit, which the sanitizer build's leak check
    // reports; SDL's software renderer has none and takes the same paths, render targets too.
    ScopedEnv renderer_{"SDL_RENDER_DRIVER", "software"};
    ScopedEnv noGl_{"SDL_FRAMEBUFFER_ACCELERATION", "0"};
};

TEST_F(WindowHostTest, OpensForTheAdapterAndRunsFrames) {
    for (const int16_t adapter : {kAdapterVGA, kAdapterCGA}) {
        WindowSettings settings;
        settings.fps = 0;
        settings.adapter = adapter;
        auto host = MakeWindowHost(settings);
        ASSERT_EQ(host->Open(), adapter);
        // The host plays the frame's speaker changes; the program's frame end clears them.
        Sound(440);
        CountBell();
        for (uint32_t frame = 0; frame < 5; ++frame) {
            EXPECT_FALSE(host->TakeTurn(frame));
            ClearSpeakerEvents();
        }
        EXPECT_FALSE(KeyPressed());
        EXPECT_EQ(ShiftFlags(), 0);
        host->Close();
        host->Close();  // twice is harmless
        ResetSpeaker();
    }
}

// Closing plays out the sound due and its fade, and waits for it no longer than that: a tone
// still sounding, or none, or no sound card.
TEST_F(WindowHostTest, ClosingPlaysOutTheEndBriefly) {
    for (const char* driver : {"dummy", "no-such-driver"}) {
        for (const bool sounding : {true, false}) {
            ScopedEnv audio("SDL_AUDIODRIVER", driver);
            WindowSettings settings;
            auto host = MakeWindowHost(settings);
            ASSERT_EQ(host->Open(), kAdapterVGA);
            if (sounding) Sound(2000);
            for (uint32_t frame = 0; frame < 10; ++frame) {
                host->TakeTurn(frame);
                ClearSpeakerEvents();
            }
            const auto start = std::chrono::steady_clock::now();
            host->Close();
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            EXPECT_LT(ms, 200) << driver << " " << sounding;
            ResetSpeaker();
        }
    }
}

TEST_F(WindowHostTest, NoWindowIsNoAdapter) {
    {
        ScopedEnv noVideo("SDL_VIDEODRIVER", "no-such-driver");
        WindowSettings settings;
        auto host = MakeWindowHost(settings);
        EXPECT_EQ(host->Open(), grNotDetected);
        host->Close();
    }
    WindowSettings none;
    none.adapter = grNotDetected;
    auto host = MakeWindowHost(none);
    EXPECT_EQ(host->Open(), grNotDetected);
}

// --- the whole program ----------------------------------------------------------------------

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string trace, output;
};

// Runs the program in dir with the options, the script and SDL's drivers for machines without
// a display or sound card, rendering in software (see WindowHostTest); standard output and
// error together. env: more settings, as NAME=value words.
ProgramRun RunProgram(const fs::path& dir, const std::string& options, const std::string& name,
                      const std::string& env = "") {
    const fs::path trace = dir / (name + ".trace");
    std::vector<std::string> args = Words(options);
    args.insert(args.end(), {"--trace", trace.string()});
    std::map<std::string, std::string> environment = scenario::OffscreenWindow();
    for (const std::string& setting : Words(env))
        environment[setting.substr(0, setting.find('='))] = setting.substr(setting.find('=') + 1);
    const scenario::ProgramResult r = scenario::RunProcess({.args = args,
                                                            .env = environment,
                                                            .directory = dir.string(),
                                                            .err = scenario::Stream::Stdout()});
    ProgramRun run;
    run.exitCode = r.exitCode;
    run.trace = ReadTextFile(trace);
    run.output = r.out;
    return run;
}

// Steering, zoom, speed by both Shift keys, the sound on, selection, and Esc at the end.
constexpr const char* kScript =
    "1 key F2\n"
    "3 shift right\n"
    "12 shift none\n"
    "15 key Right Right\n"
    "20 key CtrlRight\n"
    "24 shift left\n"
    "26 shift both\n"
    "28 shift none\n"
    "30 key F4\n"
    "40 key F7\n"
    "50 key F8\n"
    "60 key Home\n"
    "70 key Esc\n";

}  // namespace

TEST(WindowFlightTest, TracesExactlyAsTheHeadlessFlight) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    WriteTextFile(dir.Path("flight.script"), kScript);
    const ProgramRun headless =
        RunProgram(dir.Path(), "--headless --script flight.script", "headless");
    if (headless.exitCode != 0 || headless.trace.empty())
        GTEST_SKIP() << "the headless flight does not run yet (exit " << headless.exitCode
                     << "): " << headless.output;

    // SDL's software renderer makes the host draw on the window's surface; the renderer's
    // own path is taken when asked for.
    const char* renderer = "WARPFIELD_PRESENT=renderer";
    const std::pair<const char*, const char*> runs[] = {
        {"--fps 0", ""},
        {"--fps 0 --mute", ""},
        {"--fps 0 --aspect square --scale 2", ""},
        {"--fps 0 --fullscreen", ""},
        {"--fps 0", renderer},
        {"--fps 0 --aspect square --scale 2", renderer},
        // Paced as a 60 Hz display shows it evenly: slower, the same frames.
        {"--presentation smooth", "WARPFIELD_REFRESH_HZ=60"},
    };
    for (const auto& [o, env] : runs) {
        const ProgramRun window =
            RunProgram(dir.Path(), std::string(o) + " --script flight.script", "window", env);
        EXPECT_EQ(window.exitCode, 0) << o << ": " << window.output;
        EXPECT_EQ(window.output, headless.output) << o;
        ASSERT_FALSE(window.trace.empty()) << o;
        if (window.trace == headless.trace) continue;
        // Name the first frame that differs.
        std::istringstream a(headless.trace), b(window.trace);
        std::string la, lb;
        int line = 1;
        while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
        ADD_FAILURE() << o << ": the traces differ from line " << line << "\nheadless: " << la
                      << "\nwindow:   " << lb;
    }
}

// The picture drawn on the CPU into the window's surface is the renderer's sharp-bilinear one:
// the same frame saved by SDL's offscreen driver from each, at sizes with and without mixed
// rows, differs by no more than the rounding of the filter. At 4.8 rows a screen row the
// renderer's filter rounds some mixed rows otherwise than the CPU's, which shows that each
// run drew the way it was asked to. Either way the bars beside the picture are black.
TEST(WindowFlightTest, SurfacePictureIsTheRenderersPicture) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    for (const char* o : {"--frames 30", "--frames 30 --scale 2", "--frames 30 --aspect square",
                          "--frames 30 --scale 2 --fullscreen",
                          "--frames 10 --aspect square --fullscreen"}) {
        const bool rowsOf4Point8 = std::string(o).find("--scale 2") != std::string::npos;
        // Square pixels over the offscreen display's 1024 x 768: the picture 1024 x 320,
        // between bars of 224 rows above and below.
        const bool bars = std::string(o).find("square --fullscreen") != std::string::npos;
        std::string frames[2];
        for (int way = 0; way < 2; ++way) {
            ScratchDir dir;
            const ProgramRun run =
                RunProgram(dir.Path(), std::string("--fps 0 ") + o, "run",
                           std::string("SDL_VIDEO_OFFSCREEN_SAVE_FRAMES=1 WARPFIELD_PRESENT=") +
                               (way ? "renderer" : "surface"));
            ASSERT_EQ(run.exitCode, 0) << o << ": " << run.output;
            fs::path last;  // the saved frames are numbered in order
            for (const auto& entry : fs::directory_iterator(dir.Path()))
                if (entry.path().extension() == ".bmp" && entry.path() > last) last = entry.path();
            ASSERT_FALSE(last.empty()) << o;
            frames[way] = ReadTextFile(last);
        }
        const std::string& a = frames[0];
        const std::string& b = frames[1];
        ASSERT_EQ(a.size(), b.size()) << o;
        ASSERT_GT(a.size(), 54u) << o;
        EXPECT_EQ(a.substr(0, 54), b.substr(0, 54)) << o;  // the same size and format
        size_t lit = 0, worst = 0, at = 0, differ = 0;
        for (size_t i = 54; i < a.size(); ++i) {
            const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
            lit += x != 0;
            differ += x != y;
            const size_t d = x > y ? x - y : y - x;
            if (d > worst) worst = d, at = i;
        }
        EXPECT_GT(lit, 5000u) << o;  // the panel and stars are there
        EXPECT_LE(worst, 6u) << o << " at byte " << at;
        if (rowsOf4Point8) {
            EXPECT_GT(differ, 0u) << o << ": both runs drew the same way";
        }
        if (bars) {
            ASSERT_EQ(a.size(), 54u + 1024 * 768 * 3) << o;
            for (int way = 0; way < 2; ++way) {
                size_t lit = 0;
                for (int row = 0; row < 768; ++row)
                    if (row < 224 || row >= 544)
                        for (int i = 0; i < 1024 * 3; ++i)
                            lit += frames[way][54 + static_cast<size_t>(row) * 1024 * 3 + i] != 0;
                EXPECT_EQ(lit, 0u) << o << (way ? " by the renderer" : " on the surface")
                                   << ": the bars are not black";
            }
        }
    }
}

// --fps display on a display that is not near 70 Hz (SDL's offscreen driver has no refresh
// rate at all) keeps the timer's 70 frames a second: 35 frames take half a second, not the few
// milliseconds of an unpaced run. The flight is the same either way.
TEST(WindowFlightTest, DisplayPacingFallsBackOnTheTimer) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun paced = RunProgram(dir.Path(), "--fps display --frames 35 --mute", "paced");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(paced.exitCode, 0) << paced.output;
    EXPECT_GE(seconds, 0.45);
    const ProgramRun unpaced = RunProgram(dir.Path(), "--fps 0 --frames 35 --mute", "unpaced");
    EXPECT_EQ(unpaced.trace, paced.trace);
}

// --fps sets the timer's pace: 35 frames a second fly 35 frames in a second at the least, twice
// the default pace's half second.
TEST(WindowFlightTest, TheTimerKeepsThePaceAskedFor) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram(dir.Path(), "--fps 35 --frames 35 --mute", "paced");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GE(seconds, 0.95);
}

// No video driver, or no display (where SDL would fall back on a driver that shows nothing):
// the line of a failed graphics start, then one line saying why and what to try, and exit
// code 1 (not a flight that nobody sees, which --frames would end).
TEST(WindowFlightTest, NoDisplayIsAGraphicsError) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    // Looking for a display starts the D-Bus library, which keeps an allocation to the end;
    // the sanitizer build's leak check is told so (other builds ignore the setting).
    WriteTextFile(dir.Path("leaks.supp"), "leak:libdbus-1.so\n");
    struct Case {
        std::map<std::string, std::string> env;
        const char* why;  // the start of the reason, and how it ends
        const char* tryThis;
    };
    const Case cases[] = {
        {{{"SDL_VIDEODRIVER", "no-such-driver"}},
         "the video driver SDL_VIDEODRIVER=no-such-driver gave none",
         "; run with --headless, or unset SDL_VIDEODRIVER"},
        {{{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "warpfield-no-such-display"}},
         "cannot open the display DISPLAY=:4242 nor WAYLAND_DISPLAY=warpfield-no-such-display",
         "; run with --headless, or set DISPLAY to a running display"},
        {{{"DISPLAY", ":4242"}}, "cannot open the display DISPLAY=:4242",
         "; run with --headless, or set DISPLAY to a running display"},
        {{{"HOME", "/nonexistent"}}, "DISPLAY and WAYLAND_DISPLAY are not set",
         "; run with --headless, or set DISPLAY"},
    };
    for (const Case& c : cases) {
        const auto& e = c.env;
        std::map<std::string, std::string> environment = {
            {"LSAN_OPTIONS", "suppressions=leaks.supp:print_suppressions=0"},
            {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
        environment.insert(e.begin(), e.end());
        const scenario::ProgramResult r =
            scenario::RunProcess({.args = {"--frames", "5"},
                                  .env = environment,
                                  .unsetEnv = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"},
                                  .directory = dir.Path(),
                                  .err = scenario::Stream::Stdout()});
        const std::string shown = e.begin()->first + "=" + e.begin()->second;
        EXPECT_EQ(r.exitCode, 1) << shown;
        const std::string first = "BGI Error: Graphics not initialized (use InitGraph)\n";
        const std::string second = "warpfield: no window: " + std::string(c.why);
        ASSERT_EQ(r.out.substr(0, first.size() + second.size()), first + second) << shown;
        const std::string ending = std::string(c.tryThis) + "\n";
        ASSERT_GE(r.out.size(), ending.size()) << shown;
        EXPECT_EQ(r.out.substr(r.out.size() - ending.size()), ending) << shown;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    }
    // Asked for no adapter, the run has no window to explain.
    const scenario::ProgramResult none = scenario::RunProcess(
        {.args = {"--adapter", "none", "--frames", "5"},
         .env = {{"XDG_CONFIG_HOME", dir.Path()}},
         .directory = dir.Path(),
         .err = scenario::Stream::Stdout()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "BGI Error: Graphics not initialized (use InitGraph)\n");
}

// A window run started from a terminal names the first keys once on stderr; with stderr in a
// file or a pipe, or headless, there is no such line.
TEST(WindowFlightTest, NamesTheKeysOnATerminalOnly) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    std::map<std::string, std::string> env = scenario::OffscreenWindow();
    env["XDG_CONFIG_HOME"] = dir.Path();
    const std::string line =
        "warpfield: Esc quits, F11 full screen, F12 screenshot, Ctrl+F12 records, H lists the "
        "keys\r\n";
    const scenario::ProgramResult terminal = scenario::RunProcess(
        {.args = {"--frames", "3", "--fps", "0"}, .env = env, .err = scenario::Stream::Terminal()});
    EXPECT_EQ(terminal.exitCode, 0) << terminal.terminal;
    EXPECT_EQ(terminal.terminal, line);
    const scenario::ProgramResult file =
        scenario::RunProcess({.args = {"--frames", "3", "--fps", "0"}, .env = env});
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(file.err, "");
    const scenario::ProgramResult headless = scenario::RunProcess(
        {.args = {"--headless", "--frames", "3"}, .env = env, .err = scenario::Stream::Terminal()});
    EXPECT_EQ(headless.exitCode, 0) << headless.terminal;
    EXPECT_EQ(headless.terminal, "");
}

#endif  // WARPFIELD_HAVE_SDL
