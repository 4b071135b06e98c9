// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the screen saver's start: the name Windows knows it by, XScreenSaver's window, /c.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/options.h"
#include "program/screen_saver.h"
#include "program/settings.h"
#include "system/files.h"
#include "tests/run_program.h"

namespace {

// A program file named *.scr in any case, wherever it lies, and nothing else.
TEST(ScreenSaverStart, NamedAsAScreenSaverByAnEndingOfScrInAnyCase) {
    struct Case {
        const char* path;
        bool saver;
    };
    const Case cases[] = {
        {"warpfield.scr", true},
        {"C:\\Windows\\System32\\WARPFIELD.SCR", true},
        {"/usr/lib/warpfield/Warp.sCr", true},
        {".scr", true},
        {"scr", false},
        {"", false},
        {"warpfield", false},
        {"warpfield.exe", false},
        {"warpfield.scr.exe", false},
        {"warpfield.scrx", false},
        {"warpfieldscr", false},
        {"warp\x0escr", false},   // a control character is no dot, in any case
        {"/a.scr/warpfield", false},  // the program's own name, not its folder's
    };
    for (const Case& c : cases) EXPECT_EQ(NamedAsScreenSaver(c.path), c.saver) << c.path;
}

// XScreenSaver's window from the environment: taken only for a window run that names no window
// of its own; an empty variable is none; a bad one refused in one line.
TEST(ScreenSaverStart, TakesXScreenSaversWindowOnlyWhereNoneIsGiven) {
    struct Case {
        std::vector<std::string> args;
        const char* variable;
        bool ok;
        uint64_t window;
        bool fullscreen;
        const char* error;
    };
    const Case cases[] = {
        {{"-window-id", "1"}, "42", true, 1, false, ""},
        {{"--screensaver"}, "", true, 0, true, ""},
        {{}, "", true, 0, false, ""},
        {{"--root"}, "0x10", true, 16, false, ""},
        {{"--screensaver"}, "0x", false, 0, false,
         "bad XSCREENSAVER_WINDOW '0x': a window number, decimal or hexadecimal after 0x"},
        {{"--headless"}, "0x", true, 0, false, ""},  // a headless run has no window to take
        {{"--screensaver", "--headless"}, nullptr, false, 0, false,
         "the screen saver needs a window, not --headless"},
    };
    for (const Case& c : cases) {
        const std::string shown =
            (c.args.empty() ? "(none)" : c.args[0]) + " " + (c.variable ? c.variable : "-");
        scenario::ScopedEnv variable("XSCREENSAVER_WINDOW", c.variable);
        Options commandLine, o;
        SettingsFile settings;
        std::string error;
        ASSERT_TRUE(ParseOptions(c.args, commandLine, &error)) << error;
        ASSERT_TRUE(ApplySettings(settings, c.args, o, &error)) << error;
        EXPECT_EQ(MakeScreenSaverRun(settings, commandLine, o, &error), c.ok) << shown;
        EXPECT_EQ(error, c.error) << shown;
        if (!c.ok) continue;
        EXPECT_EQ(o.saverWindow, c.window) << shown;
        EXPECT_EQ(o.fullscreen, c.fullscreen) << shown;
    }
}

// Windows' /c: where the settings are, the file named, or where it is looked for.
TEST(ScreenSaverStart, TheSettingsMessageSaysWhereTheSettingsFileIs) {
    const std::string named = ScreenSaverSettingsText("C:\\Users\\pat\\warpfield.conf");
    EXPECT_EQ(named.rfind("The screen saver flies the flight by its autopilot, with the settings "
                          "in\nC:\\Users\\pat\\warpfield.conf\n(a text file of \"key = value\" "
                          "lines). ",
                          0),
              0u)
        << named;
    const std::string looked = ScreenSaverSettingsText("");
    EXPECT_NE(looked.find("in\n" + std::string(platform::kSettingsFileShown) + "\n(a text file"),
              std::string::npos)
        << looked;
    for (const char* key : {"count", "autopilot", "volume", "mute = no"})
        EXPECT_NE(named.find(key), std::string::npos) << key;
}

}  // namespace
