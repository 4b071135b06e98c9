// SPDX-License-Identifier: GPL-2.0-or-later
// The screen saver: its arguments (XScreenSaver's and Windows'), and on a real X server the
// flight drawn in another program's window or on the root, SIGTERM, and the user's hand ending it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "flight/star_count.h"
#include "host/sdl/window_layout.h"
#include "program/options.h"
#include "program/screen_saver.h"
#include "program/settings.h"
#include "tests/run_program.h"
#include "tests/x_server.h"

namespace {

namespace fs = std::filesystem;
using scenario::ProgramResult;
using scenario::ScratchDir;

// --- the arguments ---------------------------------------------------------------------------

TEST(ScreenSaverOptions, TakesXScreenSaversWaysAndWindowsWays) {
    struct Case {
        bool windows;  // as a program named *.scr
        std::vector<std::string> args;
        bool screensaver, root, preview, settings;
        uint64_t window;
        std::vector<std::string> left;  // the flight's own command line
    };
    const Case cases[] = {
        {false, {"--screensaver"}, true, false, false, false, 0, {}},
        {false, {"-root", "300"}, false, true, false, false, 0, {"300"}},
        {false, {"--root"}, false, true, false, false, 0, {}},
        {false, {"-window-id", "0x2a00003"}, false, false, false, false, 0x2a00003, {}},
        {false, {"--window-id=44040195", "-x"}, false, false, false, false, 44040195, {"-x"}},
        {false, {"--window-id", "0XaBc"}, false, false, false, false, 0xabc, {}},
        // Only the whole words: the flight's own arguments keep the rest.
        {false, {"-rooted", "-window-id=5"}, false, false, false, false, 0, {"-rooted", "-window-id=5"}},
        {true, {}, false, false, false, true, 0, {}},
        {true, {"/s"}, true, false, false, false, 0, {}},
        {true, {"/S"}, true, false, false, false, 0, {}},
        {true, {"/p", "4242"}, false, false, true, false, 4242, {}},
        {true, {"/P:0x10a2"}, false, false, true, false, 0x10a2, {}},
        {true, {"/c"}, false, false, false, true, 0, {}},
        {true, {"/C:1234"}, false, false, false, true, 0, {}},
        {true, {"/c", "1234"}, false, false, false, true, 0, {}},
    };
    for (const Case& c : cases) {
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        Options o;
        std::string error;
        ASSERT_TRUE(c.windows ? ParseScreenSaverArguments(c.args, o, &error)
                              : ParseOptions(c.args, o, &error))
            << shown << ": " << error;
        EXPECT_EQ(o.screensaver, c.screensaver) << shown;
        EXPECT_EQ(o.saverRoot, c.root) << shown;
        EXPECT_EQ(o.saverPreview, c.preview) << shown;
        EXPECT_EQ(o.saverSettings, c.settings) << shown;
        EXPECT_EQ(o.saverWindow, c.window) << shown;
        EXPECT_EQ(o.arguments, c.left) << shown;
        EXPECT_EQ(o.SaverMode(), c.screensaver || c.root || c.window != 0) << shown;
    }
}

TEST(ScreenSaverOptions, RefusesBadArgumentsInOneLine) {
    struct Case {
        bool windows;
        std::vector<std::string> args;
        const char* what;
    };
    const Case cases[] = {
        {false, {"-window-id"}, "--window-id needs a value"},
        {false, {"-window-id", "0"}, "'0' for --window-id: a window number"},
        {false, {"--window-id=0x"}, "'0x' for --window-id"},
        {false, {"--window-id=12z"}, "'12z' for --window-id"},
        {false, {"--window-id=0x10000000000000000"}, "for --window-id"},
        {false, {"--root=yes"}, "--root takes no value"},
        {false, {"--screensaver=1"}, "--screensaver takes no value"},
        {true, {"/x"}, "unknown screen saver argument '/x'"},
        {true, {"/sp"}, "unknown screen saver argument '/sp'"},
        {true, {"--screensaver"}, "unknown screen saver argument '--screensaver'"},
        {true, {"/p"}, "/p needs the number of the window"},
        {true, {"/p:"}, "/p: needs a window number"},
        {true, {"/p", "window"}, "bad window number 'window' for /p"},
        {true, {"/s:5"}, "bad window number '5' for /s"},
        {true, {"/s", "5"}, "unexpected screen saver argument '5'"},
        {true, {"/p", "1", "2"}, "unexpected screen saver argument '2'"},
        {true, {"/c:1\n"}, "bad window number '1\\x0a'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(c.windows ? ParseScreenSaverArguments(c.args, o, &error)
                               : ParseOptions(c.args, o, &error))
            << c.args[0];
        EXPECT_NE(error.find(c.what), std::string::npos) << c.args[0] << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// XScreenSaver's description of the hack: each setting, at its lowest, highest and default
// values, makes a command line the program takes, with the star count where the flight reads
// it and the hack's --root.
TEST(ScreenSaverOptions, TheHacksDescriptionGivesCommandLinesTheProgramTakes) {
    const std::string xml =
        scenario::ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/desktop/warpfield.xml");
    ASSERT_NE(xml.find("<screensaver name=\"warpfield\""), std::string::npos);
    const std::regex command(R"re(<command arg="([^"]*)"/>)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xml, m, command));
    EXPECT_EQ(m[1], "--root");
    std::vector<std::string> line = {m[1]};
    // <number ... arg="..." ... low="L" high="H" default="D"/>, <boolean ... arg-set="..."/>
    const std::regex number(R"re(<number id="(\w+)"[^>]*arg="([^"]*)"[^>]*low="(\d+)" high="(\d+)" default="(\d+)")re");
    const std::regex boolean(R"re(<boolean id="(\w+)"[^>]*arg-set="([^"]*)")re");
    int numbers = 0, booleans = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), number); it != std::sregex_iterator(); ++it) {
        ++numbers;
        const std::string id = (*it)[1], arg = (*it)[2];
        for (int value : {3, 4, 5}) {
            std::string given = arg;
            given.replace(given.find('%'), 1, (*it)[value].str());
            Options o;
            std::string error;
            EXPECT_TRUE(ParseOptions({"--root", given}, o, &error)) << id << " " << given << ": " << error;
            if (id == "count") {  // flown as given: within the flight's own bounds
                EXPECT_EQ(o.arguments, std::vector<std::string>{given}) << given;
                EXPECT_EQ(StarCountFromTail(given), std::stoi(given)) << given;
            }
            if (id == "seed") {
                EXPECT_TRUE(o.autopilot) << given;
            }
        }
    }
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), boolean); it != std::sregex_iterator(); ++it) {
        ++booleans;
        Options o;
        std::string error;
        EXPECT_TRUE(ParseOptions({"--root", (*it)[2]}, o, &error)) << (*it)[1] << ": " << error;
        if ((*it)[1] == "sound") {
            EXPECT_FALSE(o.mute);
            EXPECT_NE(std::find(o.given.begin(), o.given.end(), "mute"), o.given.end());
        }
    }
    EXPECT_EQ(numbers, 2);  // the star count and the seed
    EXPECT_EQ(booleans, 1);  // the sound
}

// What a screen saver's run is, from the command line and the settings file: full screen only
// for --screensaver in a window of its own, silent unless mute is named in either, flown by the
// autopilot unless a script gives the keys, and XSCREENSAVER_WINDOW for a window run.
TEST(ScreenSaverOptions, MakesTheRunOfAScreenSaver) {
    struct Case {
        std::vector<std::string> args;
        const char* settings;
        const char* windowVariable;  // XSCREENSAVER_WINDOW, or nullptr
        bool fullscreen, mute, autopilot;
        uint64_t window;
    };
    const Case cases[] = {
        {{"--screensaver"}, "", nullptr, true, true, true, 0},
        {{"--screensaver", "--mute=no"}, "", nullptr, true, false, true, 0},
        {{"--screensaver"}, "mute = no\n", nullptr, true, false, true, 0},
        {{"--screensaver", "--script", "s"}, "", nullptr, true, true, false, 0},
        {{"--root"}, "", nullptr, false, true, true, 0},
        {{"--root"}, "", "0x2a", false, true, true, 42},
        {{"--screensaver"}, "", "42", false, true, true, 42},  // XScreenSaver's window, as given
        {{"-window-id", "7"}, "", "42", false, true, true, 7},  // the command line's wins
        {{}, "", "0x2a", false, true, true, 42},
        // Not a screen saver: as always.
        {{"--fullscreen=no"}, "mute = no\n", nullptr, false, false, false, 0},
        {{"--headless"}, "", "0x2a", false, false, false, 0},
    };
    for (const Case& c : cases) {
        const std::string shown = (c.args.empty() ? "(none)" : c.args[0]) + " " + c.settings +
                                  (c.windowVariable ? c.windowVariable : "");
        scenario::ScopedEnv variable("XSCREENSAVER_WINDOW", c.windowVariable);
        Options commandLine, o;
        SettingsFile settings;
        std::string error;
        ASSERT_TRUE(ParseOptions(c.args, commandLine, &error)) << error;
        ASSERT_TRUE(ParseSettings(c.settings, "test", settings, &error)) << error;
        ASSERT_TRUE(ApplySettings(settings, c.args, o, &error)) << error;
        ASSERT_TRUE(MakeScreenSaverRun(settings, commandLine, o, &error)) << shown << ": " << error;
        EXPECT_EQ(o.fullscreen, c.fullscreen) << shown;
        EXPECT_EQ(o.mute, c.mute) << shown;
        EXPECT_EQ(o.autopilot, c.autopilot) << shown;
        EXPECT_EQ(o.saverWindow, c.window) << shown;
    }
}

// The program itself: a screen saver with no window, or a bad window in the environment, is
// refused before anything runs; named warpfield.scr it takes Windows' arguments only, and
// /c or none shows where the settings are.
TEST(ScreenSaverProgram, RefusesWhatCannotBeAScreenSaverAndShowsItsSettings) {
    ScratchDir dir;
    const fs::path scr = dir.Path("warpfield.scr");
    fs::create_symlink(scenario::ProgramPath(), scr);
    struct Case {
        bool scr;
        std::vector<std::string> args;
        const char* windowVariable;  // XSCREENSAVER_WINDOW, or nullptr
        int exitCode;
        const char* out;  // held by standard output
        const char* err;  // standard error, whole
    };
    const Case cases[] = {
        {false, {"--screensaver", "--headless", "--frames", "3"}, nullptr, 2, "",
         "warpfield: the screen saver needs a window, not --headless\n"},
        {false, {"--root", "--frames", "3"}, "window", 2, "",
         "warpfield: bad XSCREENSAVER_WINDOW 'window': a window number, decimal or hexadecimal "
         "after 0x\n"},
        {false, {"-window-id", "0x"}, nullptr, 2, "",
         "warpfield: bad value '0x' for --window-id: a window number, decimal or hexadecimal "
         "after 0x\n"},
        {true, {"/c"}, nullptr, 0, "warpfield.conf", ""},
        {true, {}, nullptr, 0, "mute = no", ""},
        {true, {"--frames", "3"}, nullptr, 2, "",
         "warpfield: unknown screen saver argument '--frames': /s, /p HWND or /c\n"},
    };
    for (const Case& c : cases) {
        scenario::Launch launch{.args = c.args,
                                .env = scenario::OffscreenWindow(),
                                .unsetEnv = {"XSCREENSAVER_WINDOW"},
                                .directory = dir.Path()};
        if (c.scr) launch.program = scr.string();
        if (c.windowVariable) {
            launch.env["XSCREENSAVER_WINDOW"] = c.windowVariable;
            launch.unsetEnv.clear();
        }
        const ProgramResult r = scenario::RunProcess(launch);
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << ": " << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << shown << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << shown;
    }
}

#ifdef WARPFIELD_TEST_X11

// --- on a real X server ------------------------------------------------------------------------

using scenario::XServer;

// The screen saver on the test's own X server (1280 x 1024), as the window tests run the window
// host (see WindowEdgesTest).
class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x_.Up()) GTEST_SKIP() << "no Xvfb to draw on";
    }
    scenario::Launch OnServer(std::vector<std::string> args,
                              std::map<std::string, std::string> env = {}) {
        env.insert({{"DISPLAY", x_.Name()},
                    {"SDL_VIDEODRIVER", "x11"},
                    {"SDL_AUDIODRIVER", "dummy"},
                    {"ASAN_OPTIONS", "detect_leaks=0"},
                    {"SDL_RENDER_DRIVER", "software"},
                    {"SDL_FRAMEBUFFER_ACCELERATION", "0"}});
        return {.args = std::move(args),
                .env = std::move(env),
                .unsetEnv = {"XSCREENSAVER_WINDOW"},
                .directory = dir_.Path()};
    }
    // SIGTERM, and how long the program took to end after it.
    std::pair<ProgramResult, double> Terminate(scenario::Process& run) {
        const auto sent = std::chrono::steady_clock::now();
        run.Signal(SIGTERM);
        ProgramResult r = run.Wait();
        return {r, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                             sent)
                       .count()};
    }

    XServer x_;
    ScratchDir dir_;
};

// XScreenSaver's ways of naming where to draw: the window XSCREENSAVER_WINDOW names (which
// --root and -root defer to, as XScreenSaver 6 starts its hacks), -window-id, or the root window.
// Once the flight stands still (F5 at frame 250) the window holds, pixel for pixel, the
// picture F12 would save at its size (between black bars on the 5:4 root), drawn from the
// screen as the flight's snapshot has it. SIGTERM then ends the run at once, with exit code 0.
TEST_F(ScreenSaverTest, DrawsTheFlightInTheWindowItIsGiven) {
    struct Case {
        const char* how;
        bool ownWindow;  // a window the test makes, 960 x 720, else the root
        bool byVariable;  // named in XSCREENSAVER_WINDOW, else by -window-id
        std::vector<std::string> args;
        int picH, picY;  // the picture's height and top in what is drawn in (1280 or 960 wide)
    };
    const Case cases[] = {
        {"XSCREENSAVER_WINDOW", true, true, {}, 720, 0},
        {"XSCREENSAVER_WINDOW with --root", true, true, {"--root"}, 720, 0},
        {"-window-id", true, false, {}, 720, 0},
        {"-root", false, false, {"-root"}, 960, 32},
    };
    for (const Case& c : cases) {
        ScratchDir out;
        scenario::WriteTextFile(out.Path("s"), "250 key F5\n260 snap " + out.Path("s.png") + "\n");
        const Window target = c.ownWindow ? x_.MakeWindow(960, 720) : x_.Root();
        std::vector<std::string> args = c.args;
        std::map<std::string, std::string> env;
        char number[32];
        std::snprintf(number, sizeof number, c.byVariable ? "0x%lx" : "%lu", target);
        if (c.ownWindow && c.byVariable) env["XSCREENSAVER_WINDOW"] = number;
        if (c.ownWindow && !c.byVariable) args.insert(args.end(), {"-window-id", number});
        args.insert(args.end(), {"--fps", "210", "--script", out.Path("s"), "--trace",
                                 out.Path("t"), "2900"});
        scenario::Process run(OnServer(args, env));
        scenario::Watchdog watchdog(run, std::chrono::seconds(60));
        ASSERT_TRUE(scenario::WaitForLines(out.Path("t"), 270, std::chrono::seconds(40))) << c.how;
        const int w = c.ownWindow ? 960 : 1280, h = c.ownWindow ? 720 : 1024;
        const std::vector<long> shown = x_.Image(target, w, h);
        const auto [r, ms] = Terminate(run);
        ASSERT_EQ(r.exitCode, 0) << c.how << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.how;
        // The sanitizers' own exit (their reports, the shadow memory unmapped) is no part of
        // the program's: there only the end itself is held to, at a second.
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(ms, 1000.0) << c.how;
#else
        EXPECT_LT(ms, 100.0) << c.how;
#endif
        ASSERT_EQ(shown.size(), static_cast<size_t>(w) * h) << c.how;

        const scenario::Snapshot screen = scenario::ReadSnapshot(out.Path("s.png"));
        ASSERT_EQ(screen.error, "") << c.how;
        std::vector<uint8_t> rgb;
        DrawShot(screen.pixels.data(), w, c.picH, rgb);
        size_t differ = 0, lit = 0, first = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const int x = static_cast<int>(i % w), y = static_cast<int>(i / w) - c.picY;
            long want = 0;  // the bars
            if (y >= 0 && y < c.picH) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                want = p[0] << 16 | p[1] << 8 | p[2];
            }
            lit += want != 0;
            if (shown[i] != want && differ++ == 0) first = i;
        }
        EXPECT_GT(lit, 20000u) << c.how;  // the panel and the stars are there
        EXPECT_EQ(differ, 0u) << c.how << ": first at " << first % w << "," << first / w;
        if (c.ownWindow) x_.Destroy(target);
    }
}

// --screensaver covers the display and flies by the autopilot until the user's hand: a key, a
// mouse button, or the pointer moved 20 pixels ends it with exit code 0; the 2 pixels a mouse
// on a desk jitters by do not, and the flight goes on as the autopilot flies it headless.
TEST_F(ScreenSaverTest, FullScreenEndsOnAKeyAButtonOrThePointerMoved) {
    if (!x_.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    struct Case {
        const char* how;
        int dx;        // the pointer moved this far right; 0: a key or a button instead
        unsigned button;  // with dx 0: the button pressed, or 0 for the key
        bool ends;
    };
    const Case cases[] = {
        {"a key", 0, 0, true},
        {"a mouse button", 0, 1, true},
        {"the pointer moved 20 px", 20, 0, true},
        {"the pointer moved 2 px", 2, 0, false},
    };
    for (const Case& c : cases) {
        x_.MovePointer(640, 512);
        ScratchDir out;
        scenario::Process run(OnServer({"--screensaver", "--trace", out.Path("t")}));
        scenario::Watchdog watchdog(run, std::chrono::seconds(60));
        // The autopilot's seed, a new one each run, is in the title.
        const std::string titled = "warpfield - autopilot ";
        const Window window = x_.FindWindow(titled, false);
        ASSERT_NE(window, 0u) << c.how;
        const std::string seed = x_.Title(window).substr(titled.size());
        const XServer::Geometry whole{0, 0, 1280, 1024};
        EXPECT_EQ(x_.SettledPlace(window, whole), whole) << c.how;
        ASSERT_TRUE(scenario::WaitForLines(out.Path("t"), 10, std::chrono::seconds(20))) << c.how;
        if (c.dx)
            x_.MovePointer(640 + c.dx, 512);
        else if (c.button)
            x_.Click(c.button);
        else
            x_.Press(window, {XK_a});
        if (c.ends) {
            const ProgramResult r = run.Wait();
            EXPECT_EQ(r.exitCode, 0) << c.how << ": " << r.err;
            EXPECT_EQ(r.err, "") << c.how;
            continue;
        }
        const size_t before = scenario::ReadTrace(out.Path("t")).size();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_GT(scenario::ReadTrace(out.Path("t")).size(), before + 10) << c.how << ": ended";
        const ProgramResult r = Terminate(run).first;
        EXPECT_EQ(r.exitCode, 0) << c.how << ": " << r.err;
        // What it flew is the autopilot's flight for the seed, frame for frame as headless.
        const std::string trace = scenario::ReadTextFile(out.Path("t"));
        const size_t frames = scenario::ReadTrace(out.Path("t")).size() - 1;
        ASSERT_GT(frames, 30u);
        const ProgramResult headless =
            scenario::RunProgram({"--headless", "--autopilot=" + seed, "--frames",
                                  std::to_string(frames), "--trace", out.Path("h")});
        ASSERT_EQ(headless.exitCode, 0) << headless.err;
        const std::string flown = scenario::ReadTextFile(out.Path("h"));
        EXPECT_EQ(trace.substr(0, flown.size()), flown) << c.how;
    }
}

// The processes whose command line holds word, by their numbers.
std::vector<pid_t> ProcessesNaming(const std::string& word) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = scenario::ReadTextFile(entry.path() / "cmdline");
        if (line.find(word) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// The real XScreenSaver (Debian's xscreensaver), on the test's X server with a home of the
// test's own listing warpfield as its one hack: -activate starts warpfield in XScreenSaver's
// window, which shows the flight (the picture F12 would save, once the flight stands still),
// and -deactivate ends it, leaving no warpfield running. XScreenSaver runs no hack as root, so
// a root test runs it as nobody.
TEST_F(ScreenSaverTest, XScreenSaverRunsItAsItsHack) {
    for (const char* tool : {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command"})
        if (!fs::exists(tool)) GTEST_SKIP() << "no " << tool << " (Debian's xscreensaver)";
    const bool root = geteuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "no setpriv to run XScreenSaver as nobody (it runs no hacks as root)";
    ScratchDir home;
    // The program and its plug-ins where nobody may run them: the build may lie in a folder
    // only root can enter (a checkout under a private temporary folder).
    ScratchDir bin;
    std::string program = scenario::ProgramPath();
    if (root) {
        ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);
        const fs::path built = fs::path(program).parent_path();
        for (const auto& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (entry.path() == fs::path(program) ||
                (name.rfind("warpfield-", 0) == 0 && entry.path().extension() == ".so"))
                fs::copy_file(entry.path(), bin.Path(name));
        }
        program = bin.Path(fs::path(program).filename().string());
    }
    const std::string script = home.Path("flight.script");
    scenario::WriteTextFile(script, "250 key F5\n260 snap " + home.Path("s.png") + "\n");
    scenario::WriteTextFile(
        home.Path(".xscreensaver"),
        "mode: one\nselected: 0\ntimeout: 1:00:00\nlock: False\nfade: False\nunfade: False\n"
        "splash: False\nprograms: \"Warpfield\" " + program +
            " --root --fps 210 --script " + script + " --trace " + home.Path("t") + " 2900 \\n\n");
    if (root) {
        const struct passwd* nobody = getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "no user nobody to run XScreenSaver as";
        for (const std::string& path : {home.Path(), home.Path(".xscreensaver"), script})
            ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << path;
    }
    // As the user XScreenSaver runs as, with the home and the display.
    const auto as = [&](std::vector<std::string> command) {
        scenario::Launch launch{.args = {},
                                .env = {{"HOME", home.Path()}, {"DISPLAY", x_.Name()}},
                                .unsetEnv = {"XSCREENSAVER_WINDOW", "XDG_CONFIG_HOME"},
                                .directory = home.Path()};
        if (root) {
            launch.program = "/usr/bin/setpriv";
            launch.args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        } else {
            launch.program = command[0];
            command.erase(command.begin());
        }
        launch.args.insert(launch.args.end(), command.begin(), command.end());
        return launch;
    };
    scenario::Process daemon(as({"/usr/bin/xscreensaver", "-no-splash"}));
    scenario::Watchdog watchdog(daemon, std::chrono::seconds(120));
    // The daemon takes commands once it is up: asked again until it answers.
    ASSERT_TRUE(scenario::WaitUntil(
        [&] { return scenario::RunProcess(as({"/usr/bin/xscreensaver-command", "-activate"})).exitCode == 0; },
        std::chrono::seconds(30)))
        << "XScreenSaver did not take -activate";
    ASSERT_TRUE(scenario::WaitForLines(home.Path("t"), 270, std::chrono::seconds(60)))
        << "no flight under XScreenSaver";
    const std::vector<long> shown = x_.Image(x_.Root(), 1280, 1024);
    EXPECT_FALSE(ProcessesNaming(script).empty());
    EXPECT_EQ(scenario::RunProcess(as({"/usr/bin/xscreensaver-command", "-deactivate"})).exitCode, 0);
    EXPECT_TRUE(scenario::WaitUntil([&] { return ProcessesNaming(script).empty(); },
                                    std::chrono::seconds(20)))
        << "warpfield is still running after -deactivate";
    daemon.Signal(SIGTERM);
    daemon.Wait();

    // XScreenSaver's window covers the screen: the 4:3 picture between bars.
    const scenario::Snapshot screen = scenario::ReadSnapshot(home.Path("s.png"));
    ASSERT_EQ(screen.error, "");
    std::vector<uint8_t> rgb;
    DrawShot(screen.pixels.data(), 1280, 960, rgb);
    ASSERT_EQ(shown.size(), 1280u * 1024u);
    size_t differ = 0, lit = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int x = static_cast<int>(i % 1280), y = static_cast<int>(i / 1280) - 32;
        long want = 0;
        if (y >= 0 && y < 960) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 1280 + x) * 3];
            want = p[0] << 16 | p[1] << 8 | p[2];
        }
        lit += want != 0;
        differ += shown[i] != want;
    }
    EXPECT_GT(lit, 20000u);
    EXPECT_EQ(differ, 0u);
}

#endif  // WARPFIELD_TEST_X11

}  // namespace
