// SPDX-License-Identifier: GPL-2.0-or-later
// The window's edges on a real X server with no window manager: its size, full screen and back,
// the window destroyed from outside, the pause shown, the screenshot at the size drawn.
#include <gtest/gtest.h>

#include "tests/checks.h"
#include "tests/png_reader.h"
#include "tests/run_program.h"
#include "tests/x_server.h"

#ifdef WARPFIELD_TEST_X11

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_text.h"

namespace {

using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScratchDir;
using scenario::Watchdog;
using scenario::WriteTextFile;
using scenario::XServer;
using Geometry = XServer::Geometry;

constexpr long kWhite = 0xFFFFFF, kGrey = 0x555555;  // the pause mark's colours

// The window host on the test's own X server (1280 x 1024), settings directory and home. Video and
// sound drivers keep allocations past SDL_Quit that the sanitizer build's leak check would
// report as the program's; SDL's software renderer keeps GL out.
class WindowEdgesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
        ASSERT_EQ(mkdir(settings_.Path("warpfield").c_str(), 0755), 0);
    }
    // The program with the arguments in a window on the test's server, in directory if given.
    // present: the way of drawing asked for (WARPFIELD_PRESENT), if any.
    scenario::Launch InWindow(std::vector<std::string> args, const std::string& directory = "",
                              const char* present = nullptr) {
        scenario::Launch launch{.args = std::move(args),
                                .env = {{"DISPLAY", x_.Name()},
                                        {"XDG_CONFIG_HOME", settings_.Path()},
                                        {"HOME", home_.Path()},
                                        {"SDL_VIDEODRIVER", "x11"},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {"ASAN_OPTIONS", "detect_leaks=0"},
                                        {"SDL_RENDER_DRIVER", "software"},
                                        {"SDL_FRAMEBUFFER_ACCELERATION", "0"}},
                                .directory = directory};
        if (present) launch.env["WARPFIELD_PRESENT"] = present;
        return launch;
    }
    void Settings(const std::string& text) {
        WriteTextFile(settings_.Path("warpfield/warpfield.conf"), text);
    }
    // F11 and then Alt+Enter, each twice: the window covers the display, then comes back to
    // the place it had.
    void ToggleFullScreenAndBack(Window window, const Geometry& windowed) {
        for (const std::vector<KeySym>& toggle :
             {std::vector<KeySym>{XK_F11}, std::vector<KeySym>{XK_Alt_L, XK_Return}}) {
            x_.Press(window, toggle);
            const Geometry whole = {0, 0, 1280, 1024};
            EXPECT_EQ(x_.SettledPlace(window, whole), whole) << toggle.size();
            x_.Press(window, toggle);
            EXPECT_EQ(x_.SettledPlace(window, windowed), windowed) << toggle.size();
        }
    }

    // Where F12 saves its n-th shot with no user folders set: ~/Pictures/warpfield.
    std::string Shot(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "warpfield-%04d.png", n);
        return home_.Path("Pictures/warpfield/" + std::string(name));
    }

    XServer x_;
    ScratchDir settings_, dir_, home_;
};

std::string LastLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

// The PNG's size, once decoded whole.
std::pair<int, int> PngSize(const std::string& path) {
    const scenario::Picture picture = scenario::ReadPng(path);
    if (!picture.error.empty()) return {0, 0};
    return {picture.width, picture.height};
}

// What the window should show of its messages and mark, painted from their layout over a window
// of w x h: 0xRRGGBB where they are, -1 where the picture shows through.
std::vector<long> Painted(const std::vector<OverlayRect>& rects, int w, int h) {
    std::vector<long> out(static_cast<size_t>(w) * h, -1);
    for (const OverlayRect& o : rects)
        for (int y = std::max(o.rect.y, 0); y < std::min(o.rect.y + o.rect.h, h); ++y)
            for (int x = std::max(o.rect.x, 0); x < std::min(o.rect.x + o.rect.w, w); ++x)
                out[static_cast<size_t>(y) * w + x] = o.rgb;
    return out;
}

// The pixels where shown is not what want paints (and how many want paints at all).
struct Difference {
    size_t painted = 0, differ = 0;
};
Difference Compare(const std::vector<long>& shown, const std::vector<long>& want) {
    Difference d;
    for (size_t i = 0; i < want.size() && i < shown.size(); ++i) {
        if (want[i] < 0) continue;
        ++d.painted;
        d.differ += shown[i] != want[i];
    }
    return d;
}

// The message (and the REC mark when recording) as laid out for the picture in a window of
// w x h, once the window shows it, or the pixels that differ after 1.5 s.
size_t WaitToShow(XServer& x, Window window, int w, int h, const std::string& message,
                  bool recording) {
    const PictureRect picture = FitPicture(w, h, false);
    std::vector<OverlayRect> rects;
    if (recording) LayOutRecordingMark(picture, rects);
    LayOutMessage(message, picture, rects);
    const std::vector<long> want = Painted(rects, w, h);
    size_t differ = 0;
    scenario::WaitUntil([&] { return (differ = Compare(x.Image(window, w, h), want).differ) == 0; },
                        std::chrono::milliseconds(1500));
    return differ;
}

// Waits up to 5 s for the file to be there.
bool WaitForFile(const std::string& path) {
    return scenario::WaitUntil([&] { return std::filesystem::exists(path); },
                               std::chrono::seconds(5));
}

}  // namespace

// The window opens at the size the settings and the command line give; with square pixels
// it is the picture's own shape (ratio 3.2), with no black bars. Its class is the one the
// desktop entry names, so that a desktop puts the window under the menu entry's icon.
TEST_F(WindowEdgesTest, OpensAtTheSizeOfThePicture) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int w, h;
    };
    const std::string entry =
        ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/desktop/warpfield.desktop.in");
    const size_t at = entry.find("StartupWMClass=");
    ASSERT_NE(at, std::string::npos);
    const std::string entryClass = entry.substr(at, entry.find('\n', at) + 1 - at);
    const Case cases[] = {
        {"scale = 1\n", {}, 640, 480},
        {"", {"--aspect", "square"}, 1024, 320},  // the largest in 80% of 1280 x 1024
        {"scale = 1\n", {"--aspect", "square"}, 640, 200},
        {"scale = 1\naspect = square\n", {"--aspect=4:3", "--scale", "2"}, 1280, 960},
    };
    for (const Case& c : cases) {
        Settings(c.file);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "4000000000"});
        scenario::Process run(InWindow(args));
        Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x_.FindWindow();
        ASSERT_NE(window, 0u) << c.file;
        EXPECT_EQ("StartupWMClass=" + x_.WindowClass(window) + "\n", entryClass);
        const Geometry g = x_.SettledPlace(window);
        EXPECT_EQ(g.w, c.w) << c.file << " " << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(g.h, c.h) << c.file << " " << (c.args.empty() ? "" : c.args[0]);
        x_.Close(window);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// With no scale given (and no place kept), the window is the picture's shape as large as fits
// 80% of the room a taskbar leaves each way, not of the whole display: in whole steps of the
// shape (4 x 3, or 16 x 5 with square pixels), 1280 x 1024 gives 1024 x 768 (256 steps), a
// work area 700 rows high 560 / 3 = 186 steps (744 x 558), one 1000 wide 200 (800 x 600).
TEST_F(WindowEdgesTest, TheDefaultWindowFitsTheDesktopsWorkArea) {
    struct Case {
        int x, y, w, h;  // the work area
        bool square;
        int wantW, wantH;
    };
    const Case cases[] = {
        {0, 0, 1280, 1024, false, 1024, 768},
        {0, 0, 1280, 700, false, 744, 558},
        {0, 324, 1280, 700, false, 744, 558},
        {280, 0, 1000, 1024, false, 800, 600},
        {0, 0, 1280, 1024, true, 1024, 320},  // 1024 / 16 = 64 steps, the width the bound
        {0, 0, 1280, 300, true, 768, 240},    // 240 / 5 = 48 steps, the height the bound
    };
    for (const Case& c : cases) {
        x_.SetWorkArea(c.x, c.y, c.w, c.h);
        std::vector<std::string> args = {"--frames", "4000000000"};
        if (c.square) args.insert(args.end(), {"--aspect", "square"});
        scenario::Process run(InWindow(args));
        Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x_.FindWindow();
        ASSERT_NE(window, 0u) << c.w << "x" << c.h;
        const Geometry g = x_.SettledPlace(window);
        EXPECT_EQ(g.w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(g.h, c.wantH) << c.w << "x" << c.h;
        x_.Close(window);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// With no window manager to act on a request for full screen, F11 and Alt+Enter still make the
// window cover the display, and the window comes back to its size and place after; a shot taken
// meanwhile is the picture at the size it is drawn.
TEST_F(WindowEdgesTest, FullScreenWithoutAWindowManagerAndShotsAsDrawn) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000"}, dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    const Geometry windowed = x_.SettledPlace(window);
    ASSERT_EQ(windowed.w, 640);
    ToggleFullScreenAndBack(window, windowed);

    // Shots: full screen (the 4:3 picture 1280 x 960 between bars), then a window made
    // 1000 x 500 (the picture 667 x 500).
    x_.Press(window, {XK_F11});
    x_.SettledPlace(window);
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(Shot(1)));
    x_.Press(window, {XK_F11});
    x_.SettledPlace(window);
    x_.Resize(window, 1000, 500);
    ASSERT_EQ(x_.SettledPlace(window).w, 1000);
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(Shot(2)));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PngSize(Shot(1)), std::make_pair(1280, 960));
    EXPECT_EQ(PngSize(Shot(2)), std::make_pair(667, 500));
}

// Under a window manager, full screen is the manager's to make; the window still comes back to
// the size and place it had.
TEST_F(WindowEdgesTest, FullScreenUnderAWindowManagerComesBackToItsPlace) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    if (!x_.StartWindowManager()) GTEST_SKIP() << "no window manager (openbox) to run";
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000"}));
    Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    const Geometry windowed = x_.SettledPlace(window);
    ASSERT_EQ(windowed.w, 640);
    ToggleFullScreenAndBack(window, windowed);
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The window destroyed by another program, or its client dropped by the server, ends the flight
// as closing the window does: exit 0, the trace whole, the record ending where the flight ended.
TEST_F(WindowEdgesTest, AWindowDestroyedFromOutsideEndsTheFlightCleanly) {
    for (const bool kill : {false, true}) {
        const char* how = kill ? "client killed" : "window destroyed";
        ScratchDir out;
        scenario::Process run(
            InWindow({"--scale", "1", "--aspect", "square", "--frames", "4000000000", "--trace",
                      out.Path("t"), "--record", out.Path("r"), "2900"}));
        Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x_.FindWindow();
        ASSERT_NE(window, 0u) << how;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // in flight
        if (kill)
            x_.KillClient(window);
        else
            x_.Destroy(window);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << how << ": " << r.err;
        EXPECT_EQ(r.err, "") << how;
        EXPECT_TRUE(scenario::IsWholeTrace(out.Path("t"), 4)) << how;
        const size_t last = scenario::ReadTrace(out.Path("t")).size() - 1;
        EXPECT_EQ(LastLine(ReadTextFile(out.Path("r"))), std::to_string(last) + " end") << how;
    }
}

// Frame by frame the window redraws and shows only what the flight changed. Once the flight
// stands still (F5: speed 0), what the window shows is, pixel for pixel, the picture drawn whole
// from the screen as F12 saves it, between black bars: at the size it opens with (each screen
// column two, 4.8 rows a screen row), after a resize in mid-flight to 1000 x 750 (mixed columns
// and rows) and after F11 (the display, 1280 x 1024). A window of another program over it and
// gone again leaves nothing behind, though no pixel of the flight changes after it; nor does
// the list of keys (H), shown and taken away, which takes the start's hint with it. Asked for
// by name (WARPFIELD_PRESENT=surface), it is the same way, to the pixel.
TEST_F(WindowEdgesTest, RedrawingWhatChangedShowsTheWholePicture) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    struct Case {
        int w, h;  // the window
        bool resized, fullscreen;
        int picW, picH, picY;
        const char* present = nullptr;
    };
    for (const Case c : {Case{1280, 960, false, false, 1280, 960, 0},
                         Case{1000, 750, true, false, 1000, 750, 0},
                         Case{1280, 1024, false, true, 1280, 960, 32},
                         Case{1280, 960, false, false, 1280, 960, 0, "surface"}}) {
        ScratchDir out;
        WriteTextFile(out.Path("s"), "250 key F5\n");
        Settings("capture-folder = " + out.Path() + "\n");  // the shot in the case's folder
        scenario::Process run(InWindow({"--frames", "4000000000", "--fps", "210", "--scale", "2",
                                        "--script", out.Path("s"), "--trace", out.Path("t"),
                                        "2900"},
                                       out.Path(), c.present));
        Watchdog watchdog(run, std::chrono::seconds(60));
        const Window window = x_.FindWindow();
        ASSERT_NE(window, 0u) << c.w;
        const Geometry opened = x_.SettledPlace(window);
        ASSERT_EQ(opened.w, 1280);
        ASSERT_EQ(opened.h, 960);
        // Until the trace holds n frames, each a whole line.
        auto waitFor = [&](size_t n) {
            return scenario::WaitForLines(out.Path("t"), n, std::chrono::seconds(30));
        };
        if (c.resized || c.fullscreen) {
            ASSERT_TRUE(waitFor(120));
            if (c.resized) x_.Resize(window, c.w, c.h);
            if (c.fullscreen) x_.Press(window, {XK_F11});
            ASSERT_EQ(x_.SettledPlace(window).w, c.w);
        }
        ASSERT_TRUE(waitFor(265)) << c.w;  // standing still since frame 250
        x_.Press(window, {XK_h});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        x_.Press(window, {XK_h});
        const Geometry at = x_.Place(window);
        x_.Destroy(x_.Cover(at.x + 100, at.y + 80, 500, 300));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<long> shown = x_.Image(window, c.w, c.h);
        x_.Press(window, {XK_F12});
        ASSERT_TRUE(WaitForFile(out.Path("warpfield-0001.png"))) << c.w;
        x_.Press(window, {XK_Escape});
        const ProgramResult r = run.Wait();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(shown.size(), static_cast<size_t>(c.w) * c.h) << c.w;

        const scenario::Picture shot = scenario::ReadPng(out.Path("warpfield-0001.png"));
        ASSERT_EQ(shot.error, "");
        ASSERT_EQ(shot.width, c.picW);
        ASSERT_EQ(shot.height, c.picH);
        const std::vector<uint8_t>& rgb = shot.rgb;
        size_t differ = 0, lit = 0, first = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const int x = static_cast<int>(i % c.w), y = static_cast<int>(i / c.w) - c.picY;
            long want = 0;  // the bars
            if (y >= 0 && y < c.picH) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * c.picW + x) * 3];
                want = p[0] << 16 | p[1] << 8 | p[2];
            }
            lit += want != 0;
            if (shown[i] != want && differ++ == 0) first = i;
        }
        EXPECT_GT(lit, 20000u) << c.w;  // the panel, the key help and the stars are there
        EXPECT_EQ(differ, 0u) << c.w << "x" << c.h << ": first at " << first % c.w << ","
                              << first / c.w;
    }
}

// Pause shows: the title says so and the mark is drawn over the picture, until the next key.
// The flight's own screen is untouched: a shot taken while paused has no mark, and the trace
// (screen CRCs and all) is that of the same keys replayed without a window.
TEST_F(WindowEdgesTest, PauseIsShownOverThePictureAndLeavesTheFlightAlone) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000", "--trace",
                                    dir_.Path("t"), "--record", dir_.Path("r")},
                                   dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(30));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Press(window, {XK_Pause});
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield (paused)"), "warpfield (paused)");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const PauseMark mark = PauseMarkFor(FitPicture(640, 480, false));
    const PictureRect& bar = mark.bars[0];
    EXPECT_EQ(x_.Pixel(window, bar.x + bar.w / 2, bar.y + bar.h / 2), kWhite);
    EXPECT_EQ(x_.Pixel(window, mark.square.x + 2, mark.square.y + 2), kGrey);
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(Shot(1)));
    x_.Press(window, {XK_x});  // ends the pause, and goes no further
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The shot, read back by libpng, shows the flight where the mark's grey square was.
    const scenario::Picture shot = scenario::ReadPng(Shot(1));
    ASSERT_EQ(shot.error, "");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const std::vector<uint8_t>& rgb = shot.rgb;
    int grey = 0;
    const PictureRect& q = mark.square;
    for (int y = q.y; y < q.y + q.h; ++y)
        for (int x = q.x; x < q.x + q.w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + x) * 3];
            grey += p[0] == 0x55 && p[1] == 0x55 && p[2] == 0x55;
        }
    EXPECT_LT(grey, q.w * q.h / 2);

    const ProgramResult replay =
        RunProgram({"--headless", "--script", dir_.Path("r"), "--trace", dir_.Path("headless")});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(ReadTextFile(dir_.Path("headless")), ReadTextFile(dir_.Path("t")));
}

// F12 and Ctrl+F12 save into the user's folders as user-dirs.dirs names them (their warpfield
// folders made as needed) and say so over the picture for a while: the file saved, "Recording"
// with the REC mark in the corner, windowed and in full screen, and the recording saved. None of
// it is in the flight's screen: a shot taken while the message and mark show has neither, and
// the trace (screen CRCs and all) is that of the same keys replayed without a window.
TEST_F(WindowEdgesTest, CapturesGoToTheUsersFoldersAndSaySoOverThePicture) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    WriteTextFile(settings_.Path("user-dirs.dirs"),
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000", "--video-scale", "1",
                                    "--trace", dir_.Path("t"), "--record", dir_.Path("r")},
                                   dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(home_.Path("Bilder/warpfield/warpfield-0001.png")));
    EXPECT_EQ(
        WaitToShow(x_, window, 640, 480, "Saved ~/Bilder/warpfield/warpfield-0001.png", false), 0u);

    x_.Press(window, {XK_Control_L, XK_F12});
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield (recording)"), "warpfield (recording)");
    EXPECT_EQ(
        WaitToShow(x_, window, 640, 480, "Recording ~/Filme/warpfield/warpfield-0001.mp4", true),
        0u);
    // A shot now is the flight's picture alone: hardly a pixel of the box or mark in it.
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(home_.Path("Bilder/warpfield/warpfield-0002.png")));
    {
        const PictureRect picture = FitPicture(640, 480, false);
        std::vector<OverlayRect> rects;
        LayOutRecordingMark(picture, rects);
        LayOutMessage("Recording ~/Filme/warpfield/warpfield-0001.mp4", picture, rects);
        const scenario::Picture shot =
            scenario::ReadPng(home_.Path("Bilder/warpfield/warpfield-0002.png"));
        ASSERT_EQ(shot.error, "");
        ASSERT_EQ(shot.width, 640);
        std::vector<long> pixels(static_cast<size_t>(640) * 480);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = shot.rgb[i * 3] << 16 | shot.rgb[i * 3 + 1] << 8 | shot.rgb[i * 3 + 2];
        const Difference d = Compare(pixels, Painted(rects, 640, 480));
        EXPECT_GT(d.differ, d.painted * 9 / 10) << d.painted;
    }
    // In full screen the mark is in the corner of the picture there.
    x_.Press(window, {XK_F11});
    ASSERT_EQ(x_.SettledPlace(window, {0, 0, 1280, 1024}).w, 1280);
    EXPECT_EQ(WaitToShow(x_, window, 1280, 1024, "", true), 0u);
    x_.Press(window, {XK_F11});
    ASSERT_EQ(x_.SettledPlace(window).w, 640);

    x_.Press(window, {XK_Control_L, XK_F12});
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    EXPECT_EQ(WaitToShow(x_, window, 640, 480, "Saved ~/Filme/warpfield/warpfield-0001.mp4", false),
              0u);
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.Path("Filme/warpfield/warpfield-0001.mp4")));
    struct stat made = {};
    ASSERT_EQ(stat(home_.Path("Filme/warpfield").c_str(), &made), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(made.st_mode & 0777, 0777 & ~mask) << "made as mkdir -p makes folders";

    const ProgramResult replay =
        RunProgram({"--headless", "--script", dir_.Path("r"), "--trace", dir_.Path("headless")});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(ReadTextFile(dir_.Path("headless")), ReadTextFile(dir_.Path("t")));
}

// A folder that cannot be made says why over the picture, and on stderr; the flight flies on.
TEST_F(WindowEdgesTest, AShotThatCannotBeSavedSaysWhyOverThePicture) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    WriteTextFile(home_.Path("Pictures"), "a file where the folder would be");
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000"}, dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(30));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Press(window, {XK_F12});
    EXPECT_EQ(WaitToShow(x_, window, 640, 480, "Cannot save: ~/Pictures/warpfield: Not a directory",
                         false),
              0u);
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "warpfield: cannot save the screenshot: " + home_.Path("Pictures/warpfield") +
                         ": Not a directory\n");
    EXPECT_EQ(ReadTextFile(home_.Path("Pictures")), "a file where the folder would be");
}

// The hint at the start and the list of keys (H) are drawn over the picture only: the window
// shows their paper, a shot taken meanwhile and the trace do not. Pause and P each pause and
// each resume, and none of these keys reaches the flight: the trace is that of the recorded
// keys replayed without a window.
TEST_F(WindowEdgesTest, HintAndKeyListOverThePictureAndPauseToggles) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    scenario::Process run(InWindow({"--scale", "1", "--frames", "4000000000", "--trace",
                                    dir_.Path("t"), "--record", dir_.Path("r")},
                                   dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x_.FindWindow();
    ASSERT_NE(window, 0u);
    const auto paper = [&] {
        const std::vector<long> image = x_.Image(window, 640, 480);
        return std::count(image.begin(), image.end(), kTextPaper & 0xFFFFFF);
    };
    // The hint: one line of text, shown for seconds, most of its panel paper.
    const auto hintShown = [&] { return paper() > 5000; };
    EXPECT_TRUE(scenario::WaitUntil(hintShown, std::chrono::seconds(3)));
    EXPECT_LT(paper(), 40000);
    x_.Press(window, {XK_h});  // the list, of every key, over the picture
    EXPECT_TRUE(scenario::WaitUntil([&] { return paper() > 40000; }, std::chrono::seconds(5)));
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(Shot(1)));

    using NamedKey = std::pair<KeySym, const char*>;
    for (const auto& [key, name] : {NamedKey{XK_Pause, "Pause"}, NamedKey{XK_p, "P"}}) {
        for (const char* title : {"warpfield (paused)", "warpfield"}) {
            x_.Press(window, {key});
            EXPECT_EQ(x_.WaitForTitle(window, title), title) << name;
        }
    }
    x_.Press(window, {XK_h});  // the list goes, and the hint has gone with the first press
    EXPECT_TRUE(scenario::WaitUntil([&] { return paper() == 0; }, std::chrono::seconds(5)));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const scenario::Picture shot = scenario::ReadPng(Shot(1));
    ASSERT_EQ(shot.error, "");
    int shotPaper = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        shotPaper += shot.rgb[i] == 0x18 && shot.rgb[i + 1] == 0x10 && shot.rgb[i + 2] == 0x28;
    EXPECT_EQ(shotPaper, 0);
    const ProgramResult replay =
        RunProgram({"--headless", "--script", dir_.Path("r"), "--trace", dir_.Path("headless")});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(ReadTextFile(dir_.Path("headless")), ReadTextFile(dir_.Path("t")));
}

// The autopilot flies the window (its seed in the title) until a key of the person's: from that
// frame on the autopilot presses nothing more, and what was flown is its flight up to there.
TEST_F(WindowEdgesTest, APersonsKeyTakesTheFlightBackFromTheAutopilot) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    scenario::Process run(InWindow({"--scale", "1", "--fps", "0", "--autopilot=5", "--trace",
                                    dir_.Path("t"), "--record", dir_.Path("r")},
                                   dir_.Path()));
    Watchdog watchdog(run, std::chrono::seconds(30));
    const Window window = x_.FindWindow("warpfield - autopilot 5");
    ASSERT_NE(window, 0u) << "no window titled with the autopilot's seed";
    // Unpaced, the autopilot has flown well past its first keys by then.
    ASSERT_TRUE(scenario::WaitUntil(
        [&] { return ReadTextFile(dir_.Path("r")).find(" key ") != std::string::npos; }));
    x_.Press(window, {XK_x});  // a key the autopilot never presses, and the flight ignores
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The record: the autopilot's keys and Shift changes, the person's x, then only what the
    // person did (the autopilot's Shift let go, if it held one): the Esc.
    std::istringstream record(ReadTextFile(dir_.Path("r")));
    uint32_t personFrame = 0;
    std::vector<std::string> after;
    for (std::string line; std::getline(record, line);) {
        if (personFrame) after.push_back(line.substr(line.find(' ') + 1));
        if (!personFrame && line.ends_with(" key char:120")) personFrame = std::stoul(line);
    }
    ASSERT_GT(personFrame, 1u) << ReadTextFile(dir_.Path("r"));
    if (!after.empty() && after[0] == "shift none") after.erase(after.begin());
    EXPECT_EQ(after, std::vector<std::string>{"key Esc"}) << "after the person's key, frame "
                                                             << personFrame;

    // Up to the frame before the person's key, the window flew the autopilot's flight.
    const std::string last = std::to_string(personFrame - 1);
    const ProgramResult headless = RunProgram({"--headless", "--autopilot=5", "--frames", last,
                                               "--trace", dir_.Path("headless")});
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    const std::string flown = ReadTextFile(dir_.Path("t"));
    const std::string planned = ReadTextFile(dir_.Path("headless"));
    ASSERT_FALSE(planned.empty());
    EXPECT_TRUE(flown.compare(0, planned.size(), planned) == 0)
        << "the window did not fly the autopilot's flight";
}

#endif  // WARPFIELD_TEST_X11
