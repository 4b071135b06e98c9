// SPDX-License-Identifier: GPL-2.0-or-later
// Bad input and faults, against the real program: refusals in one line, star counts of any
// text, files that fail in mid-run, signals, and a window without display, sound or survivor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/checks.h"
#include "tests/run_program.h"
#include "tests/x_server.h"

namespace {

using scenario::IsRefusal;
using scenario::IsWholeTrace;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunningProgram;
using scenario::RunProgram;
using scenario::ScratchDir;
using scenario::Untouched;
using scenario::Watchdog;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

std::vector<std::string> Headless(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    return args;
}

// --- the command line ------------------------------------------------------------------------

// Each option without its value, or with a value it does not take, and each flag given a
// value. The trace and record named first are not even created: nothing runs.
TEST(RobustnessTest, EveryOptionRefusesAMissingOrBadValue) {
    struct Case {
        std::vector<std::string> args;
        std::string option;
    };
    const Case cases[] = {
        {{"--frames"}, "--frames"},          {{"--frames", "0"}, "--frames"},
        {{"--frames", "-1"}, "--frames"},    {{"--frames", "2.5"}, "--frames"},
        {{"--frames", "0x10"}, "--frames"},  {{"--frames", "4294967296"}, "--frames"},
        {{"--frames", "99999999999999999999999"}, "--frames"},
        {{"--frames="}, "--frames"},         {{"--frames", " 5"}, "--frames"},
        {{"--adapter"}, "--adapter"},        {{"--adapter", "hercules"}, "--adapter"},
        {{"--adapter="}, "--adapter"},       {{"--script"}, "--script"},
        {{"--script="}, "--script"},         {{"--trace"}, "--trace"},
        {{"--trace="}, "--trace"},           {{"--record"}, "--record"},
        {{"--record="}, "--record"},         {{"--fps"}, "--fps"},
        {{"--fps", "1001"}, "--fps"},        {{"--fps", "-70"}, "--fps"},
        {{"--fps", "70.0"}, "--fps"},        {{"--aspect"}, "--aspect"},
        {{"--aspect", "16:9"}, "--aspect"},  {{"--aspect", "4:3 "}, "--aspect"},
        {{"--scale"}, "--scale"},            {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},      {{"--scale", "2x"}, "--scale"},
        {{"--headless=yes"}, "--headless"},  {{"--mute=1"}, "--mute"},
        {{"--fullscreen=0"}, "--fullscreen"}, {{"--help=all"}, "--help"},
        {{"--version=1"}, "--version"},      {{"--framez", "5"}, "--framez"},
        {{"--volume"}, "--volume"},          {{"--volume", "-1"}, "--volume"},
        {{"--volume", "101"}, "--volume"},   {{"--volume", "7.5"}, "--volume"},
        {{"--speaker-filter"}, "--speaker-filter"},
        {{"--speaker-filter", "1"}, "--speaker-filter"},
        {{"--wav"}, "--wav"},                {{"--wav="}, "--wav"},
        {{"--frames\n"}, "--frames"},        {{"--fps", "7\n0"}, "--fps"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = {"--headless", "--frames", "3", "--trace",
                                         dir.Path("t"), "--record", dir.Path("r")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        const Untouched outputs({dir.Path()});
        EXPECT_TRUE(IsRefusal(RunProgram(args), c.option, outputs)) << shown;
    }
}

// The soak's memory figures: one line after the frame asked for and one after the last; a
// value that is not a frame number is refused before anything runs.
TEST(RobustnessTest, MemoryReportAtItsFrameAndTheLast) {
    {
        const ProgramResult r = scenario::RunProcess(
            {.args = Headless({"--frames", "4"}), .env = {{"WARPFIELD_MEMORY_AT", "2"}}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const size_t second = r.err.find("warpfield: memory after frame 4: ");
        EXPECT_EQ(r.err.find("warpfield: memory after frame 2: "), 0u) << r.err;
        EXPECT_NE(second, std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        // At least the screen's 125 KB (written whole at the mode set), and well under a GB.
        const long kb = std::atol(r.err.c_str() + std::strlen("warpfield: memory after frame 2: "));
        EXPECT_GE(kb, 125) << r.err;
        EXPECT_LT(kb, 1000000) << r.err;
    }
    for (const char* bad : {"0", "x", "12x", "-1", "4294967296", "0000000000000"}) {
        EXPECT_TRUE(IsRefusal(scenario::RunProcess({.args = Headless({"--frames", "4"}),
                                                    .env = {{"WARPFIELD_MEMORY_AT", bad}}}),
                              "WARPFIELD_MEMORY_AT"))
            << bad;
    }
}

// The star count follows its rules whatever the argument holds: no error, ever.
TEST(RobustnessTest, StarCountOfAnyTextFollowsTheRules) {
    struct Case {
        std::string argument;
        int count;
    };
    const Case cases[] = {
        {"", 185},
        {"000000000000000000000000000000000000000042", 42},
        {"99999999999999999999999999999999", 185},
        {"2147483647", 2900},
        {"2147483648", 185},  // the magnitude must stay below 2^31
        {"-2147483647", 5},
        {"-2147483648", 185},
        {"$7FFFFFFF", 2900},
        {"$ffffffff", 5},     // -1
        {"$100000000", 185},  // beyond 32 bits
        {"0", 5},
        {"3000", 2900},
        {"+", 185},
        {"$", 185},
        {"1e3", 185},
        {"12\x80", 185},
        {"\xff\xfe\xfd", 185},
        {"\xd9\xa3", 185},   // a digit of another script
        {"\x01", 185},       // control characters separate arguments: there is none
        {"\t\x1f" "50", 50},
        {"50\x7f", 185},     // DEL is above blank, so part of the argument
        {"77 abc", 77},      // one argument of the program holding a blank
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const ProgramResult r = RunProgram(
            Headless({"--frames", "1", "--trace", dir.Path("t"), "--", c.argument}));
        EXPECT_EQ(r.exitCode, 0) << c.argument << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.argument;
        const auto trace = scenario::ReadTrace(dir.Path("t"));
        ASSERT_EQ(trace.size(), 2u) << c.argument;
        EXPECT_EQ(trace[0].at("starCount"), std::to_string(c.count)) << c.argument;
    }
}

// --- scripts -----------------------------------------------------------------------------------

// A good first line (whose snapshot must not be written: nothing runs), then the bad one:
// malformed, or with numbers out of range. Each gives its file and line 2.
TEST(RobustnessTest, ScriptLinesMalformedOrOutOfRangeAreRefused) {
    const std::string badLines[] = {
        "4294967296 key Up",  // frames count to 2^32 - 1
        "99999999999999999999999 end",
        "1 key char:0",
        "1 key char:256",
        "1 key char:0x100",
        "1 key char:",
        "1 key char:1e3",
        "1 key scan:256",
        "1 key scan:-1",
        "1 key scan:0x",
        "1 key F11",
        "1 key",
        "0 key Up",
        "0 shift left",
        "1 shift",
        "1 shift left right",
        "1 shift up",
        "1 snap",
        "1 end now",
        "1 jump",
        "x key Up",
        "-1 key Up",
        "0x10 key Up",
        "1",
        "1 snap shot.png\n1 shift left\n1 shift right",  // two Shift states for one frame
        "\x01\x02\x03 key Up",
        "1 key Up\xff",
    };
    for (const std::string& bad : badLines) {
        ScratchDir dir;
        const std::string script = dir.Path("s.txt");
        WriteTextFile(script, "3 snap " + dir.Path("shot.png") + "\n" + bad + "\n");
        const Untouched folder({dir.Path()});
        const ProgramResult r = RunProgram(
            Headless({"--frames", "5", "--script", script, "--trace", dir.Path("t")}));
        const size_t lines = static_cast<size_t>(std::count(bad.begin(), bad.end(), '\n'));
        EXPECT_TRUE(IsRefusal(r, script + ":" + std::to_string(2 + lines) + ": ", folder)) << bad;
    }
}

TEST(RobustnessTest, TwoEndsAreRefusedAtTheSecond) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s.txt"), "5 end\n# again\n9 end\n");
    EXPECT_TRUE(IsRefusal(RunProgram(Headless({"--script", dir.Path("s.txt")})),
                          dir.Path("s.txt") + ":3: "));
}

// --- files that cannot be read or written ------------------------------------------------------

// Refused before the flight, no trace made: a script that is a directory, outputs that are
// directories, a snapshot onto a directory. Failing in mid-run: a full disk under the trace
// once its buffer fills, a snapshot on a full disk. Each ends the run at once with its one
// line; the trace written until then is whole.
TEST(RobustnessTest, FilesThatFailEndTheRunInOneLine) {
    ScratchDir dir;
    const std::string trace = dir.Path("t");
    WriteTextFile(dir.Path("snap-full.txt"), "3 snap /dev/full\n");
    WriteTextFile(dir.Path("snap-dir.txt"), "3 snap " + dir.Path() + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string what;
        size_t traceLines;  // whole lines the trace keeps (0: no trace made)
    };
    const std::string forever = "4000000000";
    const Case cases[] = {
        {{"--frames", "5", "--script", dir.Path()}, dir.Path(), 0},
        {{"--frames", "5", "--script", dir.Path("no\nscript")}, dir.Path("no\\x0ascript"), 0},
        {{"--frames", "5", "--trace", dir.Path("no/\n")}, dir.Path("no/\\x0a"), 0},
        {{"--frames", "5", "--trace", dir.Path()}, dir.Path(), 0},
        {{"--frames", "5", "--record", dir.Path()}, dir.Path(), 0},
        {{"--frames", "5", "--wav", dir.Path()}, dir.Path(), 0},
        {{"--frames", "5", "--wav", dir.Path("no-such-dir/a.wav")}, "no-such-dir", 0},
        {{"--frames", forever, "--trace", "/dev/full", "2900"}, "/dev/full", 0},
        {{"--frames", forever, "--script", dir.Path("snap-full.txt"), "--trace", trace},
         "/dev/full", 4},
        {{"--frames", forever, "--script", dir.Path("snap-dir.txt"), "--trace", trace},
         dir.Path(), 0},
    };
    for (const Case& c : cases) {
        fs::remove(trace);
        const Untouched before({dir.Path()});
        const ProgramResult r =
            scenario::RunProcess({.args = Headless(c.args), .timeout = std::chrono::seconds(30)});
        EXPECT_TRUE(IsRefusal(r, c.what, c.traceLines ? Untouched() : before)) << c.args[3];
        if (c.traceLines) {
            EXPECT_TRUE(IsWholeTrace(trace, c.traceLines)) << c.args[3];
        }
    }
}

// --- signals -----------------------------------------------------------------------------------

// Signals in mid-frame, at 2900 stars: SIGTERM ends the run after the frame in hand (exit 0),
// SIGINT is Ctrl-Break (exit 255, "^C"); either way the trace is whole up to there.
TEST(RobustnessTest, SignalsInMidFrameLeaveAWholeTrace) {
    struct Case {
        int signal;
        int exitCode;
        std::string err;
    };
    for (const Case& c : {Case{SIGTERM, 0, ""}, Case{SIGINT, 255, "^C\n"}}) {
        ScratchDir dir;
        RunningProgram run(Headless({"--frames", "4000000000", "--trace", dir.Path("t"), "2900"}));
        Watchdog watchdog(run, std::chrono::seconds(30));
        ASSERT_TRUE(scenario::WaitForLines(dir.Path("t"), 1));  // under way (the trace is buffered)
        run.Signal(c.signal);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.signal;
        EXPECT_EQ(r.err, c.err) << c.signal;
        EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 2));
    }
}

// --- the window host ---------------------------------------------------------------------------

#ifdef WARPFIELD_HAVE_SDL

// No display anywhere: no DISPLAY, no Wayland, no driver asked for. The start fails as a
// graphics start does, before any frame.
// Video and sound drivers (GL, ALSA, D-Bus) keep allocations past SDL_Quit that the
// sanitizer build's leak check would report as the program's; the program's own leaks are
// checked by every other run. The software renderer keeps GL out where no display needs it.
std::map<std::string, std::string> ThirdPartyDrivers(
    const std::map<std::string, std::string>& drivers) {
    std::map<std::string, std::string> env = {{"ASAN_OPTIONS", "detect_leaks=0"},
                                              {"SDL_RENDER_DRIVER", "software"},
                                              {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
    for (const auto& [name, value] : drivers) env[name] = value;
    return env;
}

TEST(RobustnessWindowTest, NoDisplayIsTheGraphicsErrorBeforeAnyFrame) {
    ScratchDir dir;
    const ProgramResult r =
        scenario::RunProcess({.args = {"--frames", "5", "--trace", dir.Path("t")},
                              .unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "BGI Error: Graphics not initialized (use InitGraph)\nwarpfield: no window: DISPLAY "
              "and WAYLAND_DISPLAY are not set; run with --headless, or set DISPLAY\n");
    EXPECT_EQ(ReadTextFile(dir.Path("t")), "");
}

// No sound device: the flight runs silent, exactly as without a window, the tone on.
TEST(RobustnessWindowTest, NoSoundDeviceFliesSilently) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s.txt"), "1 key F2\n20 key CtrlLeft\n40 key F2\n");
    const ProgramResult headless =
        RunProgram(Headless({"--frames", "60", "--script", dir.Path("s.txt"), "--trace",
                             dir.Path("headless")}));
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    const ProgramResult window =
        scenario::RunProcess({.args = {"--fps", "0", "--frames", "60", "--script",
                                       dir.Path("s.txt"), "--trace", dir.Path("w")},
                              .env = ThirdPartyDrivers({{"SDL_VIDEODRIVER", "offscreen"},
                                                        {"SDL_AUDIODRIVER", "no-such-device"}})});
    EXPECT_EQ(window.exitCode, 0) << window.err;
    EXPECT_EQ(window.err, "");
    EXPECT_EQ(ReadTextFile(dir.Path("w")), ReadTextFile(dir.Path("headless")));
}

// The paced window takes signals in mid-frame as the headless run does.
TEST(RobustnessWindowTest, SignalsEndThePacedWindow) {
    for (const auto& [signal, exitCode] : {std::pair{SIGTERM, 0}, std::pair{SIGINT, 255}}) {
        ScratchDir dir;
        scenario::Process run({.args = {"--frames", "4000000000", "--trace", dir.Path("t"),
                                        "--record", dir.Path("r"), "2900"},
                               .env = ThirdPartyDrivers({{"SDL_VIDEODRIVER", "offscreen"},
                                                         {"SDL_AUDIODRIVER", "dummy"}})});
        Watchdog watchdog(run, std::chrono::seconds(30));
        // The record's first line is written before the flight; half a second is 35 frames.
        ASSERT_TRUE(scenario::WaitForLines(dir.Path("r"), 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run.Signal(signal);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, exitCode) << signal << ": " << r.err;
        EXPECT_EQ(r.err, signal == SIGINT ? "^C\n" : "") << signal;
        EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 2));
    }
}

#endif  // WARPFIELD_HAVE_SDL

#ifdef WARPFIELD_TEST_X11
using scenario::XServer;

// The window on a real X server, closed by the user, or broken with Ctrl+Break, in mid-flight.
TEST(RobustnessWindowTest, ClosedWindowEndsCleanlyAndCtrlBreakBreaks) {
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    const std::map<std::string, std::string> drivers = ThirdPartyDrivers(
        {{"DISPLAY", x.Name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    struct Case {
        const char* what;
        int exitCode;
        const char* err;
    };
    for (const Case& c : {Case{"close", 0, ""}, Case{"Ctrl+Break", 255, "^C\n"}}) {
        if (c.exitCode == 255 && !x.CanPressKeys()) continue;
        ScratchDir dir;
        // A small picture, as the software renderer of a machine without a GPU draws it.
        scenario::Process run({.args = {"--scale", "1", "--aspect", "square", "--frames",
                                        "4000000000", "--trace", dir.Path("t"), "2900"},
                               .env = drivers});
        Watchdog watchdog(run, std::chrono::seconds(30));
        const Window window = x.FindWindow();
        ASSERT_NE(window, 0u) << c.what << ": no window appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // in flight
        if (c.exitCode == 0) x.Close(window);
        else x.Press(window, {XK_Control_L, XK_Pause});
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 2));
    }
}

// Paused with the Pause key, the window still ends on a signal as it does in flight: SIGTERM
// and SIGHUP after the frame in hand (exit 0, the record ending where the trace does), SIGINT
// as Ctrl-Break (exit 255, "^C"); the trace and record whole either way.
TEST(RobustnessWindowTest, SignalsEndAPausedWindow) {
    XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!x.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    const std::map<std::string, std::string> drivers = ThirdPartyDrivers(
        {{"DISPLAY", x.Name()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    struct Case {
        int signal;
        int exitCode;
        const char* err;
    };
    for (const Case& c : {Case{SIGTERM, 0, ""}, Case{SIGHUP, 0, ""}, Case{SIGINT, 255, "^C\n"}}) {
        ScratchDir dir;
        scenario::Process run({.args = {"--scale", "1", "--aspect", "square", "--frames",
                                        "4000000000", "--trace", dir.Path("t"), "--record",
                                        dir.Path("r")},
                               .env = drivers});
        Watchdog watchdog(run, std::chrono::seconds(15));
        const Window window = x.FindWindow();
        ASSERT_NE(window, 0u) << c.signal << ": no window appeared";
        ASSERT_TRUE(scenario::WaitForLines(dir.Path("t"), 3)) << c.signal;
        x.Press(window, {XK_Pause});
        ASSERT_EQ(x.WaitForTitle(window, "warpfield (paused)"), "warpfield (paused)") << c.signal;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // sitting out the pause
        run.Signal(c.signal);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.signal << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.signal;
        EXPECT_TRUE(IsWholeTrace(dir.Path("t"), 3)) << c.signal;
        const std::string record = ReadTextFile(dir.Path("r"));
        ASSERT_FALSE(record.empty()) << c.signal;
        EXPECT_EQ(record.back(), '\n') << c.signal;
        if (c.exitCode == 0) {
            const size_t frames = scenario::ReadTrace(dir.Path("t")).size();
            const std::string end = std::to_string(frames - 1) + " end\n";
            EXPECT_TRUE(record.ends_with(end)) << c.signal << ": " << record;
        }
    }
}

#endif  // WARPFIELD_TEST_X11

}  // namespace
