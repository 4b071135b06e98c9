// SPDX-License-Identifier: GPL-2.0-or-later
// The window's picture on X drawn by the renderer and on a 16-bit surface: the flight as its shot
// has it, and the hint, key list, message and pause mark over it in their colours and places.
#include <gtest/gtest.h>

#include "tests/checks.h"
#include "tests/png_reader.h"
#include "tests/run_program.h"
#include "tests/x_server.h"

#ifdef WARPFIELD_TEST_X11

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_text.h"
#include "program/key_help.h"

namespace {

using scenario::ProgramResult;
using scenario::ScratchDir;
using scenario::Watchdog;
using scenario::XServer;

constexpr int kW = 640, kH = 480;  // the window at --scale 1, the picture filling it

// What a 0xRRGGBB colour is as a pixel of the server: itself at 24 bits, RGB 5-6-5 at 16 (the
// low bits dropped).
long AsPixel(uint32_t rgb, int depth) {
    if (depth == 24) return rgb & 0xFFFFFF;
    return static_cast<long>((rgb >> 19 & 31) << 11 | (rgb >> 10 & 63) << 5 | (rgb >> 3 & 31));
}

// A pixel of the server as 0xRRGGBB (at 16 bits the channels' top bits only).
uint32_t AsRgb(long pixel, int depth) {
    const auto p = static_cast<uint32_t>(pixel);
    if (depth == 24) return p;
    return (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
}

// What a window of w x h should show over the picture, 0xRRGGBB or -1 where the picture shows.
struct Expected {
    int w = kW, h = kH;
    std::vector<long> pixels = std::vector<long>(static_cast<size_t>(w) * h, -1);
    void Fill(const PictureRect& r, uint32_t rgb) {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
                pixels[static_cast<size_t>(y) * w + x] = rgb & 0xFFFFFF;
    }
    // The panel with its top left at x0, y0.
    void Panel(const TextPanel& panel, int x0, int y0) {
        for (int y = 0; y < panel.height; ++y)
            for (int x = 0; x < panel.width; ++x)
                if (x0 + x >= 0 && x0 + x < w && y0 + y >= 0 && y0 + y < h)
                    pixels[static_cast<size_t>(y0 + y) * w + x0 + x] =
                        panel.pixels[static_cast<size_t>(y) * panel.width + x] & 0xFFFFFF;
    }
    // Nothing expected there: what comes or goes meanwhile.
    void Ignore(const PictureRect& r) {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, h); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, w); ++x)
                pixels[static_cast<size_t>(y) * w + x] = -1;
    }
    // Black beside the picture.
    void Bars(const PictureRect& picture) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < picture.x || x >= picture.x + picture.w || y < picture.y ||
                    y >= picture.y + picture.h)
                    pixels[static_cast<size_t>(y) * w + x] = 0;
    }
    // The pixels of shown that differ from what is expected there.
    size_t Differ(const std::vector<long>& shown, int depth) const {
        if (shown.size() != pixels.size()) return pixels.size();
        size_t differ = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            differ +=
                pixels[i] >= 0 && shown[i] != AsPixel(static_cast<uint32_t>(pixels[i]), depth);
        return differ;
    }
};

// The pixels of a kW x kH image (0 to kH rows of it) unlike the shot's by more than slack in a
// channel, among those where counts(i); lit: how many of those the shot has lit.
size_t UnlikeTheShot(const std::vector<long>& image, const scenario::Picture& shot, int depth,
                     int slack, const std::function<bool(size_t)>& counts, size_t* lit = nullptr,
                     size_t* first = nullptr) {
    if (image.size() != static_cast<size_t>(kW) * kH || shot.rgb.size() != image.size() * 3)
        return image.size() + 1;
    size_t differ = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        if (!counts(i)) continue;
        const uint8_t* p = &shot.rgb[i * 3];
        const uint32_t want = AsRgb(AsPixel(p[0] << 16 | p[1] << 8 | p[2], depth), depth);
        const uint32_t got = AsRgb(image[i], depth);
        if (lit) *lit += want != 0;
        bool same = true;
        for (const int shift : {16, 8, 0})
            same = same && std::abs(static_cast<int>(want >> shift & 0xFF) -
                                    static_cast<int>(got >> shift & 0xFF)) <= slack;
        if (!same && differ++ == 0 && first) *first = i;
    }
    return differ;
}

// Whether pixel i of a kW-wide image is inside r.
bool Inside(const PictureRect& r, size_t i) {
    const int x = static_cast<int>(i % kW), y = static_cast<int>(i / kW);
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

struct Way {
    int depth;
    const char* present;  // WARPFIELD_PRESENT
};
void PrintTo(const Way& way, std::ostream* out) {
    *out << way.present << " at " << way.depth;
}

class WindowPictureTest : public ::testing::TestWithParam<Way> {
protected:
    // The program in a 640 x 480 window on a server of the case's depth, drawn the case's way,
    // its ship stopped (F5) at once so that the picture stands still.
    void SetUp() override {
        if (!x_.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
        if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
        scenario::WriteTextFile(dir_.Path("s"), "250 key F5\n");
    }
    scenario::Launch InWindow() {
        return {.args = {"--scale", "1", "--fps", "0", "--frames", "4000000000", "--script",
                         dir_.Path("s"), "--trace", dir_.Path("t")},
                .env = scenario::WindowOn(x_.Name(), {{"XDG_CONFIG_HOME", dir_.Path()},
                                                      {"HOME", dir_.Path()},
                                                      {"WARPFIELD_PRESENT", GetParam().present}}),
                .directory = dir_.Path()};
    }
    // True once the window shows what is expected, within 3 s; else the pixels that differ
    // are reported.
    bool Shows(Window window, const Expected& want, const char* what) {
        size_t differ = 0;
        const bool shown = scenario::WaitUntil(
            [&] {
                return (differ = want.Differ(x_.Image(window, want.w, want.h), GetParam().depth)) ==
                       0;
            },
            std::chrono::seconds(3));
        EXPECT_EQ(differ, 0u) << what;
        return shown;
    }

    XServer x_{"1280x1024x" + std::to_string(GetParam().depth)};
    ScratchDir dir_;
};

// The hint a quarter up from the bottom and the key list in the middle, each centred across
// the picture at the largest scale of its letters up to 2 (a 240th of 480 rows) that fits,
// pixel for pixel as their panels are drawn; the F12 message in the blue box at the top left;
// the pause mark's grey square and white bars; and everywhere else the picture the shot has.
TEST_P(WindowPictureTest, ShowsThePictureAndWhatIsOverItInTheirColours) {
    const int depth = GetParam().depth;
    const bool byRenderer = std::string(GetParam().present) == "renderer";
    scenario::Process run(InWindow());
    Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(x_.SettledPlace(window).w, kW);

    const std::vector<std::string> hintLines = {KeyHintText("  ")};
    const TextPanel hint = DrawTextPanel(hintLines, 1);  // at 2 it is 960 pixels wide
    Expected withHint;
    withHint.Panel(hint, (kW - hint.width) / 2, kH * 3 / 4 - hint.height / 2);
    ASSERT_TRUE(scenario::WaitForLines(dir_.Path("t"), 265, std::chrono::seconds(10)));
    EXPECT_TRUE(Shows(window, withHint, "the hint"));
    const std::vector<long> early = x_.Image(window, kW, kH);

    // F12: the shot, and the message saying where it went, both over the hint.
    x_.Press(window, {XK_F12});
    const std::string shotPath = dir_.Path("Pictures/warpfield/warpfield-0001.png");
    ASSERT_TRUE(scenario::WaitUntil([&] { return std::filesystem::exists(shotPath); },
                                    std::chrono::seconds(5)));
    const scenario::Picture shot = scenario::ReadPng(shotPath);
    ASSERT_EQ(shot.error, "");
    ASSERT_EQ(shot.width, kW);
    ASSERT_EQ(shot.height, kH);
    // The picture as the shot has it, drawn the case's way: on the surface exactly (at 16 bits
    // without the low bits), by the renderer's filter within its rounding.
    const int slack = (byRenderer ? 6 : 0) + (depth == 24 ? 0 : 7);
    // What was over the picture in r has gone: the picture shows there again within a second
    // (well before the messages go, which has the picture drawn whole anyway).
    const auto uncovered = [&](const PictureRect& r, const char* what) {
        size_t differ = 0;
        EXPECT_TRUE(scenario::WaitUntil(
            [&] {
                return (differ = UnlikeTheShot(x_.Image(window, kW, kH), shot, depth, slack,
                                               [&](size_t i) { return Inside(r, i); })) == 0;
            },
            std::chrono::seconds(1)))
            << what << ": " << differ;
    };
    std::vector<OverlayRect> message;
    LayOutMessage("Saved ~/Pictures/warpfield/warpfield-0001.png", FitPicture(kW, kH, false),
                  message);
    Expected withMessage = withHint;
    for (const OverlayRect& o : message) withMessage.Fill(o.rect, o.rgb);
    EXPECT_TRUE(Shows(window, withMessage, "the message"));
    const std::vector<long> shown = x_.Image(window, kW, kH);

    // H: the key list over the picture, the hint gone.
    x_.Press(window, {XK_h});
    const std::vector<std::string> keyLines = KeyHelpLines();
    const int keyScale = std::max(TextScaleToFit(keyLines, kW, kH, 2), 1);
    const TextPanel keys = DrawTextPanel(keyLines, keyScale);
    Expected withKeys;
    withKeys.Panel(keys, (kW - keys.width) / 2, (kH - keys.height) / 2);
    EXPECT_TRUE(Shows(window, withKeys, "the key list"));
    x_.Press(window, {XK_h});
    uncovered({(kW - keys.width) / 2, (kH - keys.height) / 2, keys.width, keys.height},
              "the key list");

    // Ctrl+F12: a recording, said in the message, by the red REC mark and in the title, paused
    // too, then ended (the surface's marks are those of the window tests at 24 bits).
    if (byRenderer) {
        x_.Press(window, {XK_Control_L, XK_F12});
        EXPECT_EQ(x_.WaitForTitle(window, "warpfield (recording)"), "warpfield (recording)");
        std::vector<OverlayRect> recording;
        LayOutRecordingMark(FitPicture(kW, kH, false), recording);
        LayOutMessage("Recording ~/Videos/warpfield/warpfield-0001.mp4", FitPicture(kW, kH, false),
                      recording);
        Expected withMark;
        for (const OverlayRect& o : recording) withMark.Fill(o.rect, o.rgb);
        EXPECT_TRUE(Shows(window, withMark, "the recording's message and mark"));
        for (const char* title : {"warpfield (paused, recording)", "warpfield (recording)"}) {
            x_.Press(window, {XK_Pause});
            EXPECT_EQ(x_.WaitForTitle(window, title), title);
        }
        x_.Press(window, {XK_Control_L, XK_F12});
        EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    }

    // Pause: the mark over the middle of the picture, in the palette's dark grey and white.
    x_.Press(window, {XK_Pause});
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield (paused)"), "warpfield (paused)");
    const PauseMark mark = PauseMarkFor(FitPicture(kW, kH, false));
    Expected paused;
    paused.Fill(mark.square, 0x555555);
    for (const PictureRect& bar : mark.bars) paused.Fill(bar, 0xFFFFFF);
    EXPECT_TRUE(Shows(window, paused, "the pause mark"));
    // Keys pressed together while paused are each taken: a shot, the key list under the mark.
    x_.Press(window, {XK_F12, XK_h});
    ASSERT_TRUE(scenario::WaitUntil(
        [&] { return std::filesystem::exists(dir_.Path("Pictures/warpfield/warpfield-0002.png")); },
        std::chrono::seconds(5)));
    Expected pausedWithKeys = withKeys;
    message.clear();
    LayOutMessage("Saved ~/Pictures/warpfield/warpfield-0002.png", FitPicture(kW, kH, false),
                  message);
    for (const OverlayRect& o : message) pausedWithKeys.Fill(o.rect, o.rgb);
    pausedWithKeys.Fill(mark.square, 0x555555);
    for (const PictureRect& bar : mark.bars) pausedWithKeys.Fill(bar, 0xFFFFFF);
    EXPECT_TRUE(Shows(window, pausedWithKeys, "the key list under the pause mark"));
    x_.Press(window, {XK_h});
    x_.Press(window, {XK_Pause});
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    uncovered(mark.square, "the pause mark");

    // Resized wider and then taller than 4:3: the key list in the middle of the picture between
    // black bars, the pause mark too.
    // Made small, the list is larger than the picture, over the bars too (beside it, above and
    // below it); as small as it goes, its middle is shown.
    for (const auto& [w, h] : {std::pair{720, 480}, std::pair{640, 560}, std::pair{300, 120},
                               std::pair{160, 200}, std::pair{160, 120}}) {
        x_.Resize(window, w, h);
        // The new size, once the server has made it (the picture follows; Shows waits for it).
        ASSERT_TRUE(scenario::WaitUntil(
            [&] {
                const XServer::Geometry at = x_.Place(window);
                return at.w == w && at.h == h;
            },
            std::chrono::seconds(5)));
        const PictureRect picture = FitPicture(w, h, false);
        Expected between{w, h};
        between.Bars(picture);
        Expected listed = between;
        const bool small = picture.h == 120;
        const TextPanel list = small ? DrawTextPanel(keyLines, 1) : keys;
        ASSERT_GT(list.width, small ? picture.w : picture.w / 2);
        // Where it lies over bars, it covers them from edge to edge.
        ASSERT_TRUE(!small || (list.width >= w && list.height >= h)) << w << "x" << h;
        listed.Panel(list, picture.x + (picture.w - list.width) / 2,
                     picture.y + (picture.h - list.height) / 2);
        if (small) {  // where the shot's message may still be over it
            std::vector<OverlayRect> over;
            LayOutMessage("Saved ~/Pictures/warpfield/warpfield-0002.png", picture, over);
            for (const OverlayRect& o : over) listed.Ignore(o.rect);
        }
        x_.Press(window, {XK_h});
        EXPECT_TRUE(Shows(window, listed, "the key list between bars"));
        x_.Press(window, {XK_h});
        // The list gone, the bars it lay over are black again.
        EXPECT_TRUE(Shows(window, between, "the bars after the key list"));
        if (small) continue;  // the shot's message still covers most of the mark
        const PauseMark moved = PauseMarkFor(picture);
        Expected pausedBetween = between;
        pausedBetween.Fill(moved.square, 0x555555);
        for (const PictureRect& bar : moved.bars) pausedBetween.Fill(bar, 0xFFFFFF);
        x_.Press(window, {XK_Pause});
        EXPECT_TRUE(Shows(window, pausedBetween, "the pause mark between bars"));
        x_.Press(window, {XK_Pause});
        EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    }
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // Once the flight stood still, before anything over the picture changed: the picture as
    // drawn a change at a time; and later, after the message came, drawn whole.
    for (const auto& [image, over, when] :
         {std::tuple{&early, &withHint, "before"}, std::tuple{&shown, &withMessage, "after"}}) {
        size_t lit = 0, first = 0;
        const size_t differ = UnlikeTheShot(
            *image, shot, depth, slack, [&](size_t i) { return over->pixels[i] < 0; }, &lit,
            &first);
        EXPECT_GT(lit, 5000u) << when;  // the panel and the stars
        EXPECT_EQ(differ, 0u) << when << " the shot: first at " << first % kW << "," << first / kW;
    }
}

// The least size the window says a window manager may make it (its WM_NORMAL_HINTS), as
// width x height; 0 x 0 when it says none.
std::pair<int, int> MinimumSize(const std::string& display, Window window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return {0, 0};
    const auto open = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    const auto hints =
        reinterpret_cast<decltype(&XGetWMNormalHints)>(dlsym(x11, "XGetWMNormalHints"));
    const auto close = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    std::pair<int, int> least{0, 0};
    if (Display* d = open(display.c_str())) {
        XSizeHints size = {};
        long supplied = 0;
        if (hints(d, window, &size, &supplied) && (size.flags & PMinSize))
            least = {size.min_width, size.min_height};
        close(d);
    }
    dlclose(x11);
    return least;
}

// However small a window manager would make it, the window keeps room for the picture: 160 x 120
// at 4:3, 160 x 50 with square pixels (the picture's own shape).
TEST(WindowPictureSizeTest, TheWindowSaysHowSmallItMayBe) {
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    ScratchDir dir;
    for (const auto& [aspect, least] :
         {std::pair{"4:3", std::pair{160, 120}}, std::pair{"square", std::pair{160, 50}}}) {
        scenario::Process run({.args = {"--aspect", aspect, "--fps", "0", "--frames", "4000000000"},
                               .env = scenario::WindowOn(x.Name(), {{"XDG_CONFIG_HOME", dir.Path()},
                                                                    {"HOME", dir.Path()}}),
                               .directory = dir.Path()});
        Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x.FindWindow();
        ASSERT_NE(window, 0u) << aspect;
        EXPECT_EQ(MinimumSize(x.Name(), window), least) << aspect;
        x.Close(window);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << aspect << ": " << r.err;
    }
}

// With square pixels at --scale 2 (1280 x 400) the hint would fit at 2, but its letters are one
// pixel for each 240 rows of the picture at most: at 1, centred, a quarter up from the bottom.
TEST(WindowPictureSizeTest, TheHintsLettersAreAPixelForEach240RowsAtMost) {
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    ScratchDir dir;
    scenario::Process run(
        {.args = {"--aspect", "square", "--scale", "2", "--fps", "0", "--frames", "4000000000"},
         .env =
             scenario::WindowOn(x.Name(), {{"XDG_CONFIG_HOME", dir.Path()}, {"HOME", dir.Path()}}),
         .directory = dir.Path()});
    Watchdog watchdog(run, std::chrono::seconds(30));
    const Window window = x.FindWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(x.SettledPlace(window).h, 400);
    const std::vector<std::string> lines = {KeyHintText("  ")};
    int w = 0, h = 0;
    TextPanelSize(lines, 2, w, h);
    ASSERT_TRUE(w <= 1280 && h <= 400) << "it would fit at 2";
    const TextPanel hint = DrawTextPanel(lines, 1);
    Expected want{1280, 400};
    want.Panel(hint, (1280 - hint.width) / 2, 300 - hint.height / 2);
    size_t differ = 0;
    EXPECT_TRUE(scenario::WaitUntil(
        [&] { return (differ = want.Differ(x.Image(window, 1280, 400), 24)) == 0; },
        std::chrono::seconds(3)))
        << differ;
    x.Close(window);
    EXPECT_EQ(run.Wait().exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowPictureTest,
                         ::testing::Values(Way{24, "renderer"}, Way{16, "surface"}),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return std::string(info.param.present) +
                                    std::to_string(info.param.depth);
                         });

}  // namespace

#endif  // WARPFIELD_TEST_X11
