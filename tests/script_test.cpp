// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of the script reader: directives, key names and codes, and the errors of bad lines.
#include "program/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"

namespace {

// Feeds script texts to ParseScript and checks either the Script they fill or the error they give.
// Texts that must be good go through Parse, which records a failure but still returns the Script,
// so a caller that uses a frame found in it relies on that frame being there. Texts that must fail
// call ParseScript directly, to see the message. Single key names go through ParseKeyName, also as
// a round trip with KeyName, and the last test runs LoadScript on real files.
Script Parse(const std::string& text) {
    Script script;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "s.txt", script, &error)) << error;
    return script;
}

TEST(Script, ReadsEveryDirective) {
    const Script script = Parse(
        "# a flight\n"
        "\n"
        "3 key Esc  F2 up   # comment after keys\r\n"
        "\t3 KEY char:0x41 scan:200\n"
        "1 key space\n"
        "2 shift Left\n"
        "7 shift both\n"
        "0 snap start.png\n"
        "4 snap with blanks.png  # the name ends before the comment\n"
        "4 snap second.png\n"
        "12 end\n");
    using K = ScriptKey;
    // ASSERT ends the test here; with EXPECT the next check would go through a null pointer.
    ASSERT_NE(script.Find(3), nullptr);
    // Two lines for frame 3 add up in the order written. Esc is character 27 (false), F2 and up
    // are extended codes (true), then char:0x41 gives {false, 0x41} and scan:200 gives {true,
    // 200}.
    EXPECT_EQ(
        script.Find(3)->keys,
        (std::vector<K>{{false, 27}, {true, 0x3C}, {true, 0x48}, {false, 0x41}, {true, 200}}));
    // -1 means that no shift line was given for the frame; it differs from 0, which a shift line
    // can set.
    EXPECT_EQ(script.Find(3)->shift, -1);
    EXPECT_EQ(script.Find(1)->keys, (std::vector<K>{{false, 32}}));
    EXPECT_EQ(script.Find(2)->shift, 2);  // left Shift is bit 1
    EXPECT_EQ(script.Find(7)->shift, 3);
    EXPECT_EQ(script.Find(0)->snaps, (std::vector<std::string>{"start.png"}));
    // Blanks inside a name are kept, those before the # are dropped, and a second snap on the same
    // frame is added behind the first.
    EXPECT_EQ(script.Find(4)->snaps, (std::vector<std::string>{"with blanks.png", "second.png"}));
    EXPECT_EQ(script.Find(5), nullptr);
    EXPECT_TRUE(script.hasEsc);
    EXPECT_TRUE(script.hasEnd);
    EXPECT_EQ(script.endFrame, 12u);
}

// hasEsc: some frame gets Esc; escLeads: some frame's first key is Esc, the one the flight
// reads (the keys behind it are discarded).
TEST(Script, FindsEscGivenByNameOrCode) {
    struct Case {
        const char* text;
        bool hasEsc, escLeads;
    };
    // Only character 27 counts as Esc: scan:1 gives the extended key {true, 1}, so neither flag is
    // set. For escLeads one frame that starts with Esc is enough: in the last case frame 5 does,
    // although the earlier frame 4 starts with Up.
    const Case cases[] = {
        {"5 key Esc\n", true, true},
        {"5 key ESC\n", true, true},
        {"5 key char:27\n", true, true},
        {"5 key char:0x1B\n", true, true},
        {"5 key scan:1\n", false, false},
        {"5 key Space\n5 end\n", false, false},
        {"5 key Space Esc\n", true, false},
        {"5 key Space\n5 key Esc\n", true, false},  // one frame's keys, in the order given
        {"5 key Space Esc\n6 key Esc Up\n", true, true},
        {"5 key Esc\n4 key Up Esc\n", true, true},
    };
    for (const Case& c : cases) {
        const Script script = Parse(c.text);
        EXPECT_EQ(script.hasEsc, c.hasEsc) << c.text;
        EXPECT_EQ(script.escLeads, c.escLeads) << c.text;
    }
}

// A byte-order mark at the start and Ctrl-Z at the end are what other editors write; every
// other control byte is refused where it stands, columns counted in characters.
TEST(Script, SkipsTheMarksOfOtherEditorsAndRefusesControlBytes) {
    // Line ends may follow the Ctrl-Z too, as an editor that ends every line writes them.
    for (const std::string text : {"\xEF\xBB\xBF" "7 end\n", "7 end\x1A", "7 end\r\n\x1A",
                                   "7 end\n\x1A\x1A\x1A\x1A", "\t7\tend\t\r\n",
                                   "7 end\n\x1A\n", "7 end\r\n\x1A\r\n\x1A\r\n"}) {
        // The literal with the byte-order mark is split before the 7 because a hex escape takes
        // every hex digit that follows it.
        const Script script = Parse(text);
        EXPECT_TRUE(script.hasEnd) << text;
        EXPECT_EQ(script.endFrame, 7u) << text;
    }
    // The text is a std::string because the first case holds a NUL byte, where a const char* would
    // end. Its length is given by hand: 9 bytes for the first line and 7 for the second make 16.
    struct Case {
        std::string text;
        const char* error;
    };
    // Ctrl-Z is refused when another script line follows it. In the 0x7F case the two bytes of the
    // accented letter count as column 11, so the bad byte is at 12; a byte-order mark takes no
    // column. The last line is 7 bytes over kScriptLineMax.
    const Case cases[] = {
        {std::string("1 key Up\n3 e\0nd\n", 16), "s.txt:2: control byte 0x00 at column 4"},
        {"3 end\x1A\n4 key Up\n", "s.txt:1: control byte 0x1A at column 6"},
        {"1 key\vUp\n", "s.txt:1: control byte 0x0B at column 6"},
        {"1 key Up\rEsc\n", "s.txt:1: control byte 0x0D at column 9"},
        {"1 snap caf\xC3\xA9\x7F.png\n", "s.txt:1: control byte 0x7F at column 12"},
        {"\xEF\xBB\xBF\x1B key Up\n", "s.txt:1: control byte 0x1B at column 1"},
        {"1 snap " + std::string(kScriptLineMax, 'a') + "\n",
         "s.txt:1: a script line is at most 65536 bytes long"},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, "s.txt", script, &error)) << c.error;
        // rfind with position 0 tests for a prefix, so the message may go on after the expected
        // part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Every named key against the PC keyboard's codes; names in any case, A to Z.
TEST(Script, NamesTheKeysOfThePcKeyboard) {
    struct Case {
        const char* name;
        ScriptKey key;
    };
    // The bool tells an extended code (true) from a character code (false). Numbers may be decimal
    // or hex, with x and the digits in either case. scan:0 is a valid key, while char:0 is
    // refused.
    const Case cases[] = {
        {"Esc", {false, 27}},        {"Space", {false, 32}},     {"F1", {true, 0x3B}},
        {"F2", {true, 0x3C}},        {"F3", {true, 0x3D}},       {"F4", {true, 0x3E}},
        {"F5", {true, 0x3F}},        {"F6", {true, 0x40}},       {"F7", {true, 0x41}},
        {"F8", {true, 0x42}},        {"F9", {true, 0x43}},       {"F10", {true, 0x44}},
        {"Up", {true, 0x48}},        {"Down", {true, 0x50}},     {"Left", {true, 0x4B}},
        {"Right", {true, 0x4D}},     {"Home", {true, 0x47}},     {"End", {true, 0x4F}},
        {"PgUp", {true, 0x49}},      {"PgDn", {true, 0x51}},     {"CtrlLeft", {true, 0x73}},
        {"CtrlRight", {true, 0x74}}, {"Insert", {true, 0x52}},   {"Delete", {true, 0x53}},
        {"ctrlright", {true, 0x74}}, {"char:255", {false, 255}}, {"scan:0", {true, 0}},
        {"scan:0x7f", {true, 0x7F}}, {"SPACE", {false, 32}},     {"pgup", {true, 0x49}},
        {"char:0X4a", {false, 0x4A}}, {"scan:0XFF", {true, 0xFF}},
    };
    for (const Case& c : cases) {
        ScriptKey key;
        // ParseKeyName takes a null error pointer when the caller does not want the message.
        ASSERT_TRUE(ParseKeyName(c.name, key, nullptr)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
    }
}

// The recorder writes KeyName; every possible key must read back as itself.
TEST(Script, EveryKeyNameReadsBackAsItsKey) {
    for (int extended = 0; extended < 2; ++extended) {
        // Character codes start at 1 because char:0 is not a key; extended codes start at 0. That
        // makes 255 + 256 = 511 keys.
        for (int code = extended ? 0 : 1; code < 256; ++code) {
            const ScriptKey key{extended != 0, static_cast<uint8_t>(code)};
            ScriptKey read;
            ASSERT_TRUE(ParseKeyName(KeyName(key), read, nullptr)) << KeyName(key);
            EXPECT_EQ(read, key) << KeyName(key);
        }
    }
    for (uint8_t flags = 0; flags < 4; ++flags) {
        // The line uses frame 1 because frame 0 takes no shift. The four values are the two Shift
        // bits in every combination, 0 to 3.
        const Script script = Parse("1 shift " + std::string(ShiftName(flags)) + "\n");
        EXPECT_EQ(script.Find(1)->shift, flags);
    }
}

TEST(Script, RejectsMalformedLinesNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* where;  // the error starts with this
        const char* what;   // and holds this
    };
    const Case cases[] = {
        {"key Esc\n", "s.txt:1: ", "frame number"},
        {"-1 key Esc\n", "s.txt:1: ", "frame number"},
        {"# ok\n\n1e3 key Esc\n", "s.txt:3: ", "frame number"},
        {"99999999999 key Esc\n", "s.txt:1: ", "too large"},
        {"4\n", "s.txt:1: ", "needs a directive"},
        {"4 jump\n", "s.txt:1: ", "unknown directive 'jump'"},
        {"0 key Esc\n", "s.txt:1: ", "frame 1"},
        {"1 key\n", "s.txt:1: ", "key name"},
        {"1 key Up Foo\n", "s.txt:1: ", "unknown key 'Foo'"},
        {"1 key char:0\n", "s.txt:1: ", "1 to 255"},
        {"1 key char:256\n", "s.txt:1: ", "1 to 255"},
        {"1 key char:0x\n", "s.txt:1: ", "1 to 255"},
        {"1 key scan:256\n", "s.txt:1: ", "0 to 255"},
        {"1 key scan:-1\n", "s.txt:1: ", "0 to 255"},
        {"1 shift\n", "s.txt:1: ", "none, left, right, both"},
        {"1 shift up\n", "s.txt:1: ", "'up'"},
        {"1 shift left right\n", "s.txt:1: ", "none, left, right, both"},
        {"0 shift left\n", "s.txt:1: ", "frame 1"},
        {"2 shift left\n2 shift none\n", "s.txt:2: ", "line 1"},
        {"1 snap\n", "s.txt:1: ", "file name"},
        {"1 snap # only a comment\n", "s.txt:1: ", "file name"},
        {"3 end now\n", "s.txt:1: ", "nothing after"},
        {"3 end\n\n4 end\n", "s.txt:3: ", "line 1"},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(ParseScript(c.text, "s.txt", script, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " gave: " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.text << " gave: " << error;
        // The message must stay on one line, so the line end of the script text must not get into
        // it.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(Script, LoadsFilesAndNamesOnesThatCannotBeRead) {
    scenario::ScratchDir dir;
    const std::string path = dir.Path("run.txt");
    scenario::WriteTextFile(path, "2 key F5\n3 snap x.png\n3 bogus\n");
    Script script;
    std::string error;
    EXPECT_FALSE(LoadScript(path, script, &error));
    // The path passed to LoadScript stands in the message where ParseScript puts the name it is
    // given.
    EXPECT_EQ(error, path + ":3: unknown directive 'bogus' (key, shift, snap or end)");

    scenario::WriteTextFile(path, "2 key F5\n");
    EXPECT_TRUE(LoadScript(path, script, &error)) << error;
    // This Script went through the failed load too, whose text also gave F5 to frame 2. Keys of
    // one frame add up, so a leftover would make the size 2.
    EXPECT_EQ(script.Find(2)->keys.size(), 1u);

    for (const std::string& bad : {dir.Path("missing.txt"), dir.Path()}) {
        // The folder's path is also the start of the missing file's path, so an old message left
        // here would satisfy the search in the second round.
        error.clear();
        EXPECT_FALSE(LoadScript(bad, script, &error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

}  // namespace
