// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the settings file: its lines good and bad, the command line over it, --print-config.
#include "program/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/checks.h"
#include "tests/run_program.h"

namespace {

using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// The settings a text gives, as "key=value@line" words, or the error.
std::string Read(const std::string& text) {
    SettingsFile settings;
    std::string error;
    if (!ParseSettings(text, "my.conf", settings, &error)) return "error: " + error;
    std::string out;
    for (const SettingsFile::Entry& e : settings.entries)
        out += (out.empty() ? "" : " ") + e.key + "=" + e.value + "@" + std::to_string(e.line);
    for (const std::string& w : settings.warnings) out += " | warning: " + w;
    return out;
}

TEST(SettingsFileTest, ReadsKeyValueLinesAndRefusesTheRestByFileAndLine) {
    struct Case {
        std::string text;
        const char* expected;  // the entries, or "error: " and the whole message
    };
    const std::string longestRead = "scale=" + std::string(188, '0') + "2@1";
    const Case cases[] = {
        // Good files.
        {"", ""},
        {"# only a comment\n\n   \n", ""},
        {"scale = 2\n", "scale=2@1"},
        {"scale=3", "scale=3@1"},  // no line end at the end
        {"  scale   =   auto   \r\n", "scale=auto@1"},
        {"\xEF\xBB\xBFscale = 1\n", "scale=1@1"},  // a byte-order mark
        {"aspect = square  # as on the screen\nfps = display\n", "aspect=square@1 fps=display@2"},
        {"\n\nfullscreen = yes\nmute = off\nfps = 0\ncount = 2900\n",
         "fullscreen=yes@3 mute=off@4 fps=0@5 count=2900@6"},
        {"aspect = 4:3\ncount = 5\n", "aspect=4:3@1 count=5@2"},
        {"volume = 40\nspeaker-filter = off\n", "volume=40@1 speaker-filter=off@2"},
        {"volume = 101\n",
         "error: my.conf:1: bad value '101' for --volume: a whole number from 0 to 100"},
        // Bad lines: one message naming the file, the line and the reason.
        {"scale = 2\nscale 3\n", "error: my.conf:2: not a 'key = value' line"},
        {"# top\n[window]\nscale = 2\n",
         "error: my.conf:2: sections are not used: write key = value lines"},
        // An unknown key is left out with a warning naming the line; the rest still counts,
        // and a bad line after it is still refused.
        {"scale = 1\nsize = 2\nfps = 35\n",
         "scale=1@1 fps=35@3 | warning: my.conf:2: unknown setting 'size', left out (settings: "
         "scale, aspect, fullscreen, fps, presentation, mute, volume, speaker-filter, count, video-scale, "
         "video-fps, video-format, capture-folder, autopilot)"},
        {"Scale = 2\nheadless = yes\n",
         " | warning: my.conf:1: unknown setting 'Scale', left out (settings: scale, aspect, "
         "fullscreen, fps, presentation, mute, volume, speaker-filter, count, video-scale, video-fps, "
         "video-format, capture-folder, autopilot) | warning: my.conf:2: unknown "
         "setting 'headless', left out (settings: scale, aspect, fullscreen, fps, presentation, mute, volume, "
         "speaker-filter, count, video-scale, video-fps, video-format, capture-folder, autopilot)"},
        {"size = 2\nscale = 17\n",
         "error: my.conf:2: bad value '17' for --scale: a whole number from 1 to 16, or auto"},
        {"= 4\n", "error: my.conf:1: no key before '='"},
        {"scale = 17\n",
         "error: my.conf:1: bad value '17' for --scale: a whole number from 1 to 16, or auto"},
        {"scale =\n",
         "error: my.conf:1: bad value '' for --scale: a whole number from 1 to 16, or auto"},
        {"fps = 70 Hz\n",
         "error: my.conf:1: bad value '70 Hz' for --fps: a whole number from 0 to 1000, or "
         "display"},
        {"aspect = 16:9\n", "error: my.conf:1: bad value '16:9' for --aspect: 4:3 or square"},
        {"mute = maybe\n",
         "error: my.conf:1: bad value 'maybe' for --mute: yes or no, true or false, on or off"},
        {"fullscreen = 1\n",
         "error: my.conf:1: bad value '1' for --fullscreen: yes or no, true or false, on or off"},
        {"count = 3000\n",
         "error: my.conf:1: bad value '3000' for count: a whole number from 5 "
         "to 2900"},
        {"count = $64\n",
         "error: my.conf:1: bad value '$64' for count: a whole number from 5 "
         "to 2900"},
        {"count = -5\n",
         "error: my.conf:1: bad value '-5' for count: a whole number from 5 to "
         "2900"},
        {"fps = 60\n\nfps = 70\n", "error: my.conf:3: fps is set twice (first on line 1)"},
        // An indented line is a line of its own, not more of the value above.
        {"scale = 2\n  fps = 35\n", "scale=2@1 fps=35@2"},
        {"scale = 2\n  auto\n", "error: my.conf:2: not a 'key = value' line"},
        {"fps = 70\nscale = " + std::string(300, '1') + "\n",
         "error: my.conf:2: the line is longer than 197 characters"},
        // At the edge: 197 characters and a CR LF are read, 198 are not.
        {"scale = " + std::string(188, '0') + "2\r\n", longestRead.c_str()},
        {"scale = " + std::string(189, '0') + "2\r\n",
         "error: my.conf:1: the line is longer than 197 characters"},
        {std::string("scale = 1\nfps = 7\0 0\n", 20), "error: my.conf:2: a NUL character"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.expected) << c.text;
}

// What the command line says wins over the file; what it leaves alone comes from the file.
TEST(SettingsFileTest, TheCommandLineWinsOverTheFile) {
    SettingsFile file;
    std::string error;
    ASSERT_TRUE(
        ParseSettings("scale = 1\naspect = square\nfullscreen = yes\nmute = true\n"
                      "fps = display\ncount = 2900\n",
                      "f", file, &error))
        << error;
    struct Case {
        std::vector<std::string> commandLine;
        int scale;
        bool square, fullscreen, mute;
        int fps;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {{}, 1, true, true, true, kFpsDisplay, {"2900"}},
        {{"--scale", "3", "--aspect=4:3", "--fps", "60"}, 3, false, true, true, 60, {"2900"}},
        {{"--fullscreen=no", "--mute=no", "100"}, 1, true, false, false, kFpsDisplay, {"100"}},
        {{"--scale=auto", "--", "abc"}, 0, true, true, true, kFpsDisplay, {"abc"}},
    };
    for (const Case& c : cases) {
        Options o;
        ASSERT_TRUE(ApplySettings(file, c.commandLine, o, &error)) << error;
        const std::string shown = c.commandLine.empty() ? "(none)" : c.commandLine[0];
        EXPECT_EQ(o.scale, c.scale) << shown;
        EXPECT_EQ(o.squarePixels, c.square) << shown;
        EXPECT_EQ(o.fullscreen, c.fullscreen) << shown;
        EXPECT_EQ(o.mute, c.mute) << shown;
        EXPECT_EQ(o.fps, c.fps) << shown;
        EXPECT_EQ(o.arguments, c.arguments) << shown;
    }
}

// --print-config, run as the user would: each setting with its value and origin, in the
// file's format, so that saved as the settings file it gives the same settings again.
TEST(SettingsFileTest, PrintConfigShowsEachSettingsOriginAndReadsBack) {
    ScratchDir home;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.Path().c_str());
    const std::string path = home.Path("warpfield/warpfield.conf");
    ASSERT_EQ(mkdir(home.Path("warpfield").c_str(), 0755), 0);
    WriteTextFile(path, "# mine\nscale = 1\n\naspect = square\nfps = 35\n");
    const ProgramResult r = RunProgram({"--print-config", "--fps", "60", "--mute", "2900"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line :
         {"scale = 1               # file, line 2\n", "aspect = square         # file, line 4\n",
          "fullscreen = false      # default\n", "fps = 60                # command line\n",
          "mute = true             # command line\n", "count = 2900            # command line\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
    EXPECT_NE(r.out.find(path), std::string::npos) << r.out;

    // Saved as the file, with nothing on the command line, it gives the same values.
    WriteTextFile(path, r.out);
    const ProgramResult again = RunProgram({"--print-config"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");  // read back without a warning
    for (const char* line : {"scale = 1 ", "aspect = square ", "fullscreen = false ", "fps = 60 ",
                             "mute = true ", "count = 2900 "})
        EXPECT_NE(again.out.find(line), std::string::npos) << line << "in:\n" << again.out;
    EXPECT_EQ(again.out.find("# command line"), std::string::npos) << again.out;

    // No file: every value its default; the count as the flight reads its argument.
    std::filesystem::remove(path);
    const ProgramResult none = RunProgram({"--print-config", "$64"});
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_NE(none.out.find("scale = auto            # default\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("count = 100             # command line\n"), std::string::npos)
        << none.out;
}

// A bad file stops a window run before anything opens: one line, exit 2. Headless runs do not
// read the file, so that they stay what their command line says.
TEST(SettingsFileTest, ABadFileStopsAWindowRunButNotAHeadlessOne) {
    ScratchDir home;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.Path().c_str());
    ASSERT_EQ(mkdir(home.Path("warpfield").c_str(), 0755), 0);
    const std::string path = home.Path("warpfield/warpfield.conf");
    WriteTextFile(path, "scale = 2\nfps = fast\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frames", "3"}, {"--print-config"}}) {
        const scenario::Untouched settings({home.Path()});
        const ProgramResult r = RunProgram(args);
        const std::string line = "warpfield: " + path +
                                 ":2: bad value 'fast' for --fps: a whole number from 0 to 1000, "
                                 "or display\n";
        EXPECT_TRUE(scenario::IsRefusal(r, "", settings)) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
    }
    // --help and --version need no settings.
    EXPECT_EQ(RunProgram({"--version"}).exitCode, 0);

    WriteTextFile(path, "count = 2900\n");
    const ProgramResult headless =
        RunProgram({"--headless", "--frames", "1", "--trace", home.Path("t")});
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    EXPECT_NE(ReadTextFile(home.Path("t")).find("\"starCount\":185"), std::string::npos)
        << ReadTextFile(home.Path("t"));

    // A file that cannot be read is an error too; a missing one is no settings.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    const ProgramResult unreadable = RunProgram({"--print-config"});
    EXPECT_TRUE(scenario::IsRefusal(unreadable));
    EXPECT_EQ(unreadable.err.rfind("warpfield: cannot read settings " + path + ": ", 0), 0u)
        << unreadable.err;
}

// A key the program does not know (a newer release's, a slip) is one warning line naming the
// file and the line; the run goes on with the rest of the file.
TEST(SettingsFileTest, AnUnknownKeyIsAWarningAndTheRestIsRead) {
    ScratchDir home;
    ScopedEnv xdg("XDG_CONFIG_HOME", home.Path().c_str());
    ASSERT_EQ(mkdir(home.Path("warpfield").c_str(), 0755), 0);
    const std::string path = home.Path("warpfield/warpfield.conf");
    WriteTextFile(path, "scale = 2\nvsync = on\nfps = 35\n");
    const ProgramResult r = RunProgram({"--print-config"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "warpfield: " + path + ":2: unknown setting 'vsync', left out (settings: "
                     "scale, aspect, fullscreen, fps, presentation, mute, volume, "
                     "speaker-filter, count, video-scale, video-fps, video-format, "
                     "capture-folder, autopilot)\n");
    for (const char* line : {"scale = 2               # file, line 1\n",
                             "fps = 35                # file, line 3\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
}

// The README's sample of --print-config lists the settings the program prints, in its order.
TEST(SettingsFileTest, TheReadmeListsEverySetting) {
    const auto keys = [](const std::string& text, const std::string& indent) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(indent, 0) != 0 || line.find(" = ") == std::string::npos) continue;
            const std::string key = line.substr(indent.size(), line.find(" = ") - indent.size());
            if (key.find_first_of(" #") == std::string::npos) out += key + " ";
        }
        return out;
    };
    const std::string readme = ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("    $ warpfield --print-config");
    ASSERT_NE(start, std::string::npos);
    const std::string sample = readme.substr(start, readme.find("\n\n", start) - start);
    const std::string printed = keys(PrintSettings(SettingsFile{}, Options{}, Options{}), "");
    EXPECT_NE(printed.find("speaker-filter count "), std::string::npos) << printed;
    EXPECT_EQ(keys(sample, "    "), printed) << sample;
}

TEST(SettingsFileTest, LivesUnderTheXdgConfigHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/warpfield/warpfield.conf"},
        {nullptr, "/home/u", "/home/u/.config/warpfield/warpfield.conf"},
        {"", "/home/u", "/home/u/.config/warpfield/warpfield.conf"},
        {"relative/cfg", "/home/u", "/home/u/.config/warpfield/warpfield.conf"},  // not absolute
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(SettingsPath(), c.path) << (c.xdg ? c.xdg : "(unset)");
    }
}

// The help names every setting the file takes (its list may wrap).
TEST(SettingsFileTest, HelpNamesTheSettings) {
    std::string help = HelpText();
    std::replace(help.begin(), help.end(), '\n', ' ');  // the list wraps
    const std::string message = Read("nosuch = 1\n");
    const size_t open = message.find("(settings: ");
    ASSERT_NE(open, std::string::npos) << message;
    const std::string keys = message.substr(open + 11, message.size() - open - 12);
    EXPECT_NE(help.find(keys), std::string::npos) << keys;
}

}  // namespace
