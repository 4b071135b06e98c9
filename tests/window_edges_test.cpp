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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/window_layout.h"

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

// The window host on the test's own X server (1280 x 1024) and settings directory. Video and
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

    XServer x_;
    ScratchDir settings_, dir_;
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

// Waits up to 5 s for the file to be there.
bool WaitForFile(const std::string& path) {
    return scenario::WaitUntil([&] { return std::filesystem::exists(path); },
                               std::chrono::seconds(5));
}

}  // namespace

// The window opens at the size the settings and the command line give; with square pixels
// it is the picture's own shape (ratio 3.2), with no black bars.
TEST_F(WindowEdgesTest, OpensAtTheSizeOfThePicture) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int w, h;
    };
    const Case cases[] = {
        {"scale = 1\n", {}, 640, 480},
        {"", {"--aspect", "square"}, 1280, 400},  // the largest that fits 1280 x 1024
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
        const Geometry g = x_.SettledPlace(window);
        EXPECT_EQ(g.w, c.w) << c.file << " " << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(g.h, c.h) << c.file << " " << (c.args.empty() ? "" : c.args[0]);
        x_.Close(window);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// With no scale given, the window is the largest whole multiple that fits the room a taskbar
// leaves (less 32 rows for the title bar), not the whole display: 1280 x 1024 holds the 4:3
// picture twice (1280 x 960), a work area 700 rows high only once, as does one 1000 wide.
TEST_F(WindowEdgesTest, TheDefaultWindowFitsTheDesktopsWorkArea) {
    struct Case {
        int x, y, w, h;  // the work area
        bool square;
        int wantW, wantH;
    };
    const Case cases[] = {
        {0, 0, 1280, 1024, false, 1280, 960},
        {0, 0, 1280, 700, false, 640, 480},
        {0, 324, 1280, 700, false, 640, 480},
        {280, 0, 1000, 1024, false, 640, 480},
        {0, 0, 1280, 431, true, 640, 200},  // twice 200 rows and the title bar need 432
        {0, 0, 1280, 432, true, 1280, 400},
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
    ASSERT_TRUE(WaitForFile(dir_.Path("warpfield-0001.png")));
    x_.Press(window, {XK_F11});
    x_.SettledPlace(window);
    x_.Resize(window, 1000, 500);
    ASSERT_EQ(x_.SettledPlace(window).w, 1000);
    x_.Press(window, {XK_F12});
    ASSERT_TRUE(WaitForFile(dir_.Path("warpfield-0002.png")));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PngSize(dir_.Path("warpfield-0001.png")), std::make_pair(1280, 960));
    EXPECT_EQ(PngSize(dir_.Path("warpfield-0002.png")), std::make_pair(667, 500));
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
// gone again leaves nothing behind, though no pixel of the flight changes after it. Asked for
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
        scenario::Process run(InWindow({"--frames", "4000000000", "--fps", "210", "--script",
                                        out.Path("s"), "--trace", out.Path("t"), "2900"},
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
    ASSERT_TRUE(WaitForFile(dir_.Path("warpfield-0001.png")));
    x_.Press(window, {XK_x});  // ends the pause, and goes no further
    EXPECT_EQ(x_.WaitForTitle(window, "warpfield"), "warpfield");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x_.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The shot, read back by libpng, shows the flight where the mark's grey square was.
    const scenario::Picture shot = scenario::ReadPng(dir_.Path("warpfield-0001.png"));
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

#endif  // WARPFIELD_TEST_X11
