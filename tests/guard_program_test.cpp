// SPDX-License-Identifier: GPL-2.0-or-later
// The program's readers at their edges: script bytes and limits, option bounds, settings bounds.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "program/key_help.h"
#include "program/options.h"
#include "program/script.h"
#include "program/settings.h"
#include "tests/run_program.h"

namespace {

// "" when the text reads, else the error line.
std::string ScriptError(const std::string& text) {
    Script script;
    std::string error;
    return ParseScript(text, "s.txt", script, &error) ? "" : error;
}

// Each byte class at its edges, inside a snapshot's name (column 9 of its line): a tab and
// every byte from the blank up except DEL are text; every other byte below the blank is
// refused, and so is a carriage return anywhere but before the line feed.
TEST(ScriptBytes, EachClassAtItsEdges) {
    struct Case {
        unsigned char byte;
        bool text;
    };
    const Case cases[] = {
        {0x00, false}, {0x01, false}, {0x08, false}, {0x09, true},  {0x0B, false},
        {0x0C, false}, {0x0D, false}, {0x1B, false}, {0x1F, false}, {0x20, true},
        {0x21, true},  {0x7E, true},  {0x7F, false}, {0xA0, true},  {0xFF, true},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("1 snap a") + static_cast<char>(c.byte) + "b.png\n";
        char refusal[80];
        std::snprintf(refusal, sizeof refusal, "s.txt:1: control byte 0x%02X at column 9 ", c.byte);
        const std::string error = ScriptError(text);
        if (c.text)
            EXPECT_EQ(error, "") << int{c.byte};
        else
            EXPECT_EQ(error.rfind(refusal, 0), 0u) << int{c.byte} << ": " << error;
    }
    // A carriage return ends a line only just before its line feed, and on the last line.
    EXPECT_EQ(ScriptError("1 key Up\r\n2 end\r"), "");
    EXPECT_EQ(ScriptError("1 key Up\r\r\n").rfind("s.txt:1: control byte 0x0D at column 9 ", 0), 0u);
}

// A line holds at most 64 KiB without its line end, a line feed or a carriage return and line
// feed alike: 65536 bytes read, 65537 do not, whether the text is in memory or read from a file
// by pieces (the long line here straddles the reader's 64 KiB pieces), and whether or not the
// long line has a line end.
TEST(ScriptLimits, LineLengthAtItsEdge) {
    const size_t name = kScriptLineMax - 7;  // "2 snap " and the name: the whole line
    const std::string refusal = ":2: a script line is at most 65536 bytes long";
    ASSERT_EQ(kScriptLineMax, 65536u);
    scenario::ScratchDir dir;
    const std::string path = dir.Path("run.txt");

    for (const std::string eol : {"\n", "\r\n"}) {
        const std::string head = "1 key Up" + eol + "2 snap ";
        const std::string longest = head + std::string(name, 'n');
        const std::string tooLong = head + std::string(name + 1, 'n');
        // The first line a comment that puts the carriage return last in the reader's second
        // piece, its line feed first in the third.
        const std::string pieceEdge = "#" + std::string(65535 - 1 - eol.size(), '.') + eol +
                                      "2 snap " + std::string(name, 'n');
        const std::string shown = eol == "\n" ? "LF" : "CRLF";

        EXPECT_EQ(ScriptError(longest + eol + "3 end" + eol), "") << shown;
        EXPECT_EQ(ScriptError(longest), "") << shown;
        EXPECT_EQ(ScriptError(tooLong + eol + "3 end" + eol), "s.txt" + refusal) << shown;
        EXPECT_EQ(ScriptError(tooLong), "s.txt" + refusal) << shown;

        struct Case {
            std::string text;
            std::string error;
        };
        const Case cases[] = {
            {longest + eol + "3 end" + eol, ""},
            {longest, ""},
            {pieceEdge + eol + "3 end" + eol, ""},
            {tooLong + eol + "3 end" + eol, path + refusal},
            {tooLong, path + refusal},
            // Over the limit by far, and only then a bad line: the length is what is refused.
            {tooLong + std::string(70000, 'n') + eol + "3 bogus" + eol, path + refusal},
        };
        for (const Case& c : cases) {
            scenario::WriteTextFile(path, c.text);
            Script script;
            std::string error;
            const bool read = LoadScript(path, script, &error);
            EXPECT_EQ(read, c.error.empty()) << shown << " " << c.text.size();
            EXPECT_EQ(error, c.error) << shown << " " << c.text.size();
            if (read) {
                EXPECT_EQ(script.Find(2)->snaps.at(0).size(), name) << shown;
            }
        }
    }
}

// A file of 16 MiB reads; one byte more is refused, from a file by its size and from a pipe as
// soon as the bytes pass the limit (a writer that never stops is not waited for).
TEST(ScriptLimits, FileSizeAtItsEdge) {
    ASSERT_EQ(kScriptSizeMax, 16u * 1024 * 1024);
    scenario::ScratchDir dir;
    const std::string path = dir.Path("big.txt");
    const std::string comment = "#" + std::string(1022, '.') + "\n";  // 1 KiB a line
    std::string text;
    text.reserve(kScriptSizeMax + 1);
    while (text.size() < kScriptSizeMax - 8) text += comment;
    text.resize(kScriptSizeMax - 8);
    text += "\n5 end\n\n";  // exactly 16 MiB
    ASSERT_EQ(text.size(), kScriptSizeMax);
    const std::string tooLarge = ": a script is at most 16777216 bytes long";

    scenario::WriteTextFile(path, text);
    Script script;
    std::string error;
    EXPECT_TRUE(LoadScript(path, script, &error)) << error;
    EXPECT_TRUE(script.hasEnd);
    scenario::WriteTextFile(path, text + "\n");
    EXPECT_FALSE(LoadScript(path, script, &error));
    EXPECT_EQ(error, path + tooLarge);

    const std::string pipe = dir.Path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);  // the reader stops first
    std::thread writer([&] {
        std::FILE* out = std::fopen(pipe.c_str(), "wb");
        if (!out) return;
        for (int i = 0; i < 40000 && std::fputs(comment.c_str(), out) >= 0; ++i) {
        }
        std::fclose(out);
    });
    error.clear();
    EXPECT_FALSE(LoadScript(pipe, script, &error));
    writer.join();
    std::signal(SIGPIPE, oldPipe);
    EXPECT_EQ(error, pipe + tooLarge);
}

// Every number an option takes, at both ends of its range and one past each.
TEST(OptionBounds, EachNumberAtItsEnds) {
    struct Case {
        const char* argument;
        bool good;
        const char* wanted;  // the refusal's end, after "bad value '...' for --name: "
    };
    const char* fps = "a whole number from 0 to 1000, or display";
    const char* scale = "a whole number from 1 to 16, or auto";
    const char* volume = "a whole number from 0 to 100";
    const char* videoScale = "a whole number from 1 to 8";
    const char* frames = "a whole number of frames, 1 or more";
    const Case cases[] = {
        {"--fps=0", true, ""},           {"--fps=1000", true, ""},
        {"--fps=1001", false, fps},      {"--fps=-1", false, fps},
        {"--fps=", false, fps},          {"--fps=+70", false, fps},
        {"--scale=0", false, scale},     {"--scale=1", true, ""},
        {"--scale=16", true, ""},        {"--scale=17", false, scale},
        {"--volume=0", true, ""},        {"--volume=100", true, ""},
        {"--volume=101", false, volume}, {"--volume=-0", false, volume},
        {"--video-scale=0", false, videoScale},
        {"--video-scale=1", true, ""},   {"--video-scale=8", true, ""},
        {"--video-scale=9", false, videoScale},
        {"--frames=0", false, frames},   {"--frames=1", true, ""},
        {"--frames=4294967295", true, ""},
        {"--frames=4294967296", false, frames},
        {"--frames=0000000000004294967295", true, ""},  // leading zeros count for nothing
        {"--frames=99999999999999", false, frames},
        {"--frames=1 ", false, frames},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        const std::string arg = c.argument;
        EXPECT_EQ(ParseOptions({arg}, o, &error), c.good) << arg << ": " << error;
        if (c.good) continue;
        const size_t equals = arg.find('=');
        EXPECT_EQ(error, "bad value '" + arg.substr(equals + 1) + "' for " + arg.substr(0, equals) +
                             ": " + c.wanted);
    }
    // An argument of three dashes is an option's name gone wrong, not the flight's argument.
    {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions({"---frames=3"}, o, &error));
        EXPECT_EQ(error, "unknown option ---frames (see --help)");
    }
    // The values themselves, where leading zeros and the ends could be misread.
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--fps=007", "--scale=016", "--volume=100", "--video-scale=08",
                              "--frames=0000000000004294967295"},
                             o, &error))
        << error;
    EXPECT_EQ(o.fps, 7);
    EXPECT_EQ(o.scale, 16);
    EXPECT_EQ(o.volume, 100);
    EXPECT_EQ(o.videoScale, 8);
    EXPECT_EQ(o.frames, 4294967295u);
}

// The count a settings file may give, at its ends; and the count --print-config shows for
// what the command line gives, by the flight's rule: the first run of characters above the
// blank, read as a number, limited to 5..2900, and 185 when it is no number.
TEST(SettingsBounds, CountAtItsEnds) {
    struct FileCase {
        const char* value;
        bool good;
    };
    for (const FileCase& c : {FileCase{"4", false}, FileCase{"5", true}, FileCase{"2900", true},
                              FileCase{"2901", false}, FileCase{"05", true}, FileCase{"5x", false},
                              FileCase{"+5", false}, FileCase{"", false}}) {
        SettingsFile settings;
        std::string error;
        EXPECT_EQ(ParseSettings(std::string("count = ") + c.value + "\n", "f", settings, &error),
                  c.good)
            << c.value << ": " << error;
        if (c.good) {
            EXPECT_EQ(settings.entries.at(0).value, c.value);
        }
    }

    struct ShownCase {
        std::vector<std::string> arguments;
        const char* shown;
    };
    const ShownCase cases[] = {
        {{}, "185"},
        {{"300", "x"}, "300"},
        {{" 300 7"}, "300"},
        {{"\t", "12"}, "12"},
        {{"4"}, "5"},
        {{"5"}, "5"},
        {{"2900"}, "2900"},
        {{"2901"}, "2900"},
        {{"-3"}, "5"},
        {{"$64"}, "100"},
        {{"12abc"}, "185"},
        {{"   "}, "185"},
    };
    for (const ShownCase& c : cases) {
        Options given;
        given.arguments = c.arguments;
        const std::string printed = PrintSettings(SettingsFile{}, given, given);
        const std::string line = std::string("\ncount = ") + c.shown + " ";
        EXPECT_NE(printed.find(line), std::string::npos)
            << (c.arguments.empty() ? "" : c.arguments[0]) << " gave:\n" << printed;
    }
}

// The key help is two columns: each meaning starts at column 25, and a key too long for its
// column stands on a line of its own with the meaning under it, in the column.
TEST(KeyHelpColumns, EveryMeaningStartsInTheSecondColumn) {
    const std::string help = KeyHelpText();
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the text ends on a whole line";
        lines.push_back(help.substr(at, end - at));
    }
    const std::string column(25, ' ');
    int alone = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_GT(line.size(), 25u) << line;
        EXPECT_NE(line[25], ' ') << line;
        if (line.compare(0, 25, column) == 0) continue;  // a meaning's second line
        EXPECT_EQ(line.compare(0, 2, "  "), 0) << line;
        EXPECT_NE(line[2], ' ') << line;
        if (line.compare(23, 2, "  ") != 0) {  // a key too long for its column
            ++alone;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].compare(0, 25, column), 0) << lines[i + 1];
        }
    }
    EXPECT_GE(alone, 1);
    EXPECT_NE(help.find("  Ctrl-Break (Ctrl-Pause), Ctrl-C in the terminal\n" + column +
                        "break: \"^C\", exit code 255\n"),
              std::string::npos)
        << help;
}

// Without a home in the environment (HOME unset or empty) the settings live under the
// account's home as the password database gives it.
TEST(SettingsBounds, WithoutAHomeTheAccountsHome) {
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string expected = std::string(user->pw_dir) + "/.config/warpfield/warpfield.conf";
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        scenario::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr), env("HOME", home);
        EXPECT_EQ(SettingsPath(), expected) << (home ? "empty" : "unset");
    }
}

}  // namespace
