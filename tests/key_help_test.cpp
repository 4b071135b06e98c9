// SPDX-License-Identifier: GPL-2.0-or-later
// The key help against what readers see: the README's table, --help, and the script's key names.
#include "program/key_help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/gamepad.h"
#include "program/options.h"
#include "program/script.h"
#include "tests/launch.h"

namespace {

// The README's table that starts with this header line, up to the blank line after it.
std::string ReadmeTable(const std::string& header = "| Key | What it does |") {
    const std::string readme =
        scenario::ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find(header);
    if (start == std::string::npos) return "";
    const size_t end = readme.find("\n\n", start);
    return readme.substr(start, end == std::string::npos ? end : end - start + 1);
}

TEST(KeyHelp, TheReadmeTablesAreTheKeyHelp) {
    EXPECT_EQ(ReadmeTable(), KeyHelpMarkdown())
        << "README.md's key table differs from the key help (program/key_help.cpp); "
           "the table should read:\n"
        << KeyHelpMarkdown();
    EXPECT_EQ(ReadmeTable("| Gamepad | Key | What it does |"), PadHelpMarkdown())
        << "README.md's gamepad table differs from the key help (host/gamepad.h); "
           "the table should read:\n"
        << PadHelpMarkdown();
}

TEST(KeyHelp, EveryRenderingHasEveryKey) {
    const std::string help = HelpText();
    for (const char* label : {"Right Shift (held)", "Up, Down, Left, Right", "Ctrl-Left, Ctrl-Right",
                              "F8, F9", "Esc", "F11, Alt-Enter", "F12, PrintScreen", "Pause, P",
                              "H"})
        EXPECT_NE(help.find("  " + std::string(label) + "  "), std::string::npos) << label;
    // --help fits an 80-column terminal.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;

    // The page's list is short, one line an entry, but has the Shift keys, the steering, Esc
    // and every F-key with its meaning.
    const std::string html = KeyHelpHtml();
    for (const char* label : {"Right / Left Shift", "Arrow keys", "Home, PgUp, End, PgDn", "Esc",
                              "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8 / F9", "F10",
                              "F11 or Alt+Enter", "F12 or Print Screen", "Pause or P", "H"})
        EXPECT_NE(html.find("<dt>" + std::string(label) + "</dt><dd>"), std::string::npos)
            << label;
    std::istringstream items(html);
    for (std::string item; std::getline(items, item);) {
        const size_t dd = item.find("<dd>");
        ASSERT_NE(dd, std::string::npos) << item;
        EXPECT_LE(item.size() - dd - 9, 30u) << item;  // the meaning, <dd> and </dd> aside
    }
}

// Every button with a key, and the stick, is in --help's gamepad section and the page's list,
// whose meanings are as short as the key list's.
TEST(KeyHelp, EveryPadButtonIsListed) {
    const std::string help = HelpText();
    const size_t section = help.find("\nGamepad (");
    ASSERT_NE(section, std::string::npos);
    const std::string pad = help.substr(section, help.find("\nExit codes", section) - section);
    const std::string html = PadHelpHtml();
    std::vector<std::string> names{kPadStickName};
    for (const PadBinding& b : kPadBindings) names.push_back(b.name);
    for (const std::string& name : names) {
        // A label of its own, or after another button's ("LB, RB").
        EXPECT_TRUE(pad.find("\n  " + name) != std::string::npos ||
                    pad.find(", " + name) != std::string::npos)
            << name;
        EXPECT_TRUE(html.find("<dt>" + name) != std::string::npos ||
                    html.find(", " + name) != std::string::npos)
            << name;
    }
    std::istringstream items(html);
    for (std::string item; std::getline(items, item);) {
        ASSERT_EQ(item.compare(0, 4, "<dt>"), 0) << item;
        const size_t dd = item.find("</dt><dd>");
        ASSERT_NE(dd, std::string::npos) << item;
        EXPECT_LE(item.size() - dd - 14, 30u) << item;  // the meaning, its tags aside
    }
}

// The window's list over the picture: the page's entries and the window's own, each key
// with its words in the second column; the hint names the keys a newcomer needs first.
TEST(KeyHelp, TheWindowsListAndHint) {
    const std::vector<std::string> lines = KeyHelpLines();
    const size_t column = lines.at(0).find("held: faster / slower");
    ASSERT_NE(column, std::string::npos) << lines.at(0);
    std::string keys;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 60u) << line;
        ASSERT_GT(line.size(), column) << line;
        EXPECT_NE(line[column], ' ') << line;
        EXPECT_EQ(line.substr(column - 2, 2), "  ") << line;
        keys += line.substr(0, line.find("  ")) + "|";
    }
    EXPECT_EQ(keys,
              "Right / Left Shift|Arrow keys|Home, PgUp, End, PgDn|Ctrl+Left / Ctrl+Right|Space|"
              "F1|F2|F3|F4|F5|F6|F7|F8 / F9|F10|Esc|F11 or Alt+Enter|F12 or Print Screen|"
              "Ctrl+F12|Pause or P|H|Ctrl+Break, Ctrl+Pause|");
    EXPECT_EQ(KeyHintText(", "),
              "Esc quits, F11 full screen, F12 screenshot, Ctrl+F12 records, H lists the keys");
}

TEST(KeyHelp, ScriptKeyNamesAreListedInTheirOrder) {
    EXPECT_EQ(ScriptKeyNames(),
              "Esc, Space, F1..F10, Up, Down, Left, Right, Home, End, PgUp, PgDn, CtrlLeft, "
              "CtrlRight, Insert, Delete");
    EXPECT_NE(std::string(HelpText()).find("these keys wait when frame F begins: Esc, Space,\n"
                                           "                       F1..F10, Up, Down, Left, Right,"),
              std::string::npos);
}

}  // namespace

// --help's key and gamepad lists fill each line as far as 78 characters go: no line is longer,
// and no continued meaning's next word would have fitted on the line before it.
TEST(KeyHelp, MeaningsFillTheirLinesTo78Characters) {
    for (const std::string& text : {KeyHelpText(), PadHelpText()}) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_GT(lines.size(), 10u);
        int continued = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 78u) << lines[i];
            if (i == 0 || lines[i].compare(0, 25, std::string(25, ' ')) != 0) continue;
            const std::string word = lines[i].substr(25, lines[i].find(' ', 25) - 25);
            // After a meaning's line, not after a key too long for its column alone on its line.
            if (lines[i - 1].size() > 25 && lines[i - 1].compare(23, 2, "  ") == 0) {
                ++continued;
                EXPECT_GT(lines[i - 1].size() + 1 + word.size(), 78u)
                    << "\"" << word << "\" fits on: " << lines[i - 1];
            }
        }
        EXPECT_GT(continued, 3);
    }
}
