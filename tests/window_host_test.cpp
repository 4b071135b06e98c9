// The window host: its arithmetic and keys, under SDL's offscreen driver, and flights in it.
#ifdef WARPFIELD_HAVE_SDL

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(WindowLayoutTest, DefaultWindowIsTheLargestWholeMultipleThatFits) {
    struct Case {
        int w, h, scale;
    };
    const Case cases[] = {
        {1920, 1048, 2}, {2560, 1408, 2}, {2560, 1600, 3}, {3840, 2128, 4},
        {1280, 960, 2},  {1279, 960, 1},  {640, 480, 1},   {320, 200, 1},  // never below 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultWindowScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

// With square pixels the window is the picture's own shape, 640 x 200 at each scale, so that
// it opens with no black bars: 1920 x 600 on a 1920 x 1080 desktop.
TEST(WindowLayoutTest, SquarePixelWindowsAreThePicturesShape) {
    struct Case {
        int desktopW, desktopH;
        bool square;
        int w, h;
    };
    const Case cases[] = {
        {1920, 1048, true, 1920, 600},  {2560, 1408, true, 2560, 800},
        {1366, 736, true, 1280, 400},   {600, 400, true, 640, 200},
        {1920, 1048, false, 1280, 960}, {3840, 2128, false, 2560, 1920},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        WindowSize(DefaultWindowScale(c.desktopW, c.desktopH, c.square), c.square, w, h);
        EXPECT_EQ(w, c.w) << c.desktopW << "x" << c.desktopH << " " << c.square;
        EXPECT_EQ(h, c.h) << c.desktopW << "x" << c.desktopH << " " << c.square;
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
// the one line of a failed graphics start, nothing else, and exit code 1 (not a flight that
// nobody sees, which --frames would end).
TEST(WindowFlightTest, NoDisplayIsAGraphicsError) {
    if (!fs::exists(WARPFIELD_BINARY)) GTEST_SKIP() << "no program built at " << WARPFIELD_BINARY;
    ScratchDir dir;
    // Looking for a display starts the D-Bus library, which keeps an allocation to the end;
    // the sanitizer build's leak check is told so (other builds ignore the setting).
    WriteTextFile(dir.Path("leaks.supp"), "leak:libdbus-1.so\n");
    const std::map<std::string, std::string> environments[] = {
        {{"SDL_VIDEODRIVER", "no-such-driver"}},
        {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", "warpfield-no-such-display"}},
    };
    for (const auto& e : environments) {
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
        EXPECT_EQ(r.out, "BGI Error: Graphics not initialized (use InitGraph)\n") << shown;
    }
}

#endif  // WARPFIELD_HAVE_SDL
