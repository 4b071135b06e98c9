// The key help against what readers see: the README's table, --help, and the script's key names.
#include "program/key_help.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/options.h"
#include "program/script.h"
#include "tests/launch.h"

namespace {

std::string ReadmeKeyTable() {
    const std::string readme =
        scenario::ReadTextFile(std::string(WARPFIELD_SOURCE_DIR) + "/README.md");
    const size_t start = readme.find("| Key | What it does |");
    if (start == std::string::npos) return "";
    const size_t end = readme.find("\n\n", start);
    return readme.substr(start, end == std::string::npos ? end : end - start + 1);
}

TEST(KeyHelp, TheReadmeTableIsTheKeyHelp) {
    EXPECT_EQ(ReadmeKeyTable(), KeyHelpMarkdown())
        << "README.md's key table differs from the key help (program/key_help.cpp); "
           "the table should read:\n"
        << KeyHelpMarkdown();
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
