// SPDX-License-Identifier: GPL-2.0-or-later
// Text to integer, the first command-line argument, the key queue and Ctrl-Break.
#include "dos/console.h"

#include "dos/keyboard.h"
#include "tests/flight_fixture.h"

TEST(TextToInteger, Table) {
    struct Case {
        const char* text;
        int32_t value;
        int code;
    };
    const Case cases[] = {
        {"185", 185, 0},          {"+50", 50, 0},           {"-3", -3, 0},
        {"0", 0, 0},              {"  42", 42, 0},          {"$64", 100, 0},
        {"$ff", 255, 0},          {"-$10", -16, 0},         {"$FFFFFFFF", -1, 0},
        {"$80000000", INT32_MIN, 0},                        {"2147483647", INT32_MAX, 0},
        {"-2147483647", -INT32_MAX, 0},
        {"2147483648", 0, 10},    // the digit that takes the magnitude to 2^31
        {"$100000000", 0, 10},    // the ninth hexadecimal digit
        {"", 0, 1},               {"abc", 0, 1},            {"100x", 0, 4},
        {"-", 0, 2},              {"$", 0, 2},              {"+-1", 0, 2},
        {"12 ", 0, 3},            {"$1g", 0, 3},            {"1e3", 0, 2},
    };
    for (const Case& c : cases) {
        int code = -1;
        const int32_t value = TextToInteger(c.text, code);
        EXPECT_EQ(code, c.code) << '"' << c.text << '"';
        if (c.code == 0) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(CommandLine, FirstArgumentIsTheFirstRunAboveBlank) {
    struct Case {
        std::vector<std::string> args;
        int count;
        const char* first;
    };
    const Case cases[] = {
        {{}, 0, ""},
        {{""}, 0, ""},
        {{"100"}, 1, "100"},
        {{"100", "200"}, 2, "100"},
        {{" 7 8"}, 2, "7"},
        {{"\t9\x01x"}, 2, "9"},        // control characters separate arguments
        {{"\xE9\xE8"}, 1, "\xE9\xE8"},  // bytes above 127 are characters
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        EXPECT_EQ(ArgumentCount(), c.count);
        EXPECT_EQ(FirstArgument(), c.first);
    }
}

TEST(KeyQueue, ExtendedKeysComeAsZeroThenTheScanCode) {
    ResetKeyboard();
    EXPECT_FALSE(KeyPressed());
    PushKey('a');
    PushExtendedKey(0x3B);
    std::vector<int> read;
    while (KeyPressed()) read.push_back(ReadKey());
    EXPECT_EQ(read, (std::vector<int>{'a', 0, 0x3B}));
    EXPECT_EQ(ReadKey(), 0) << "no key can come without a host";
    SetShiftFlags(kLeftShift | kRightShift);
    EXPECT_EQ(ShiftFlags(), 3);
}

TEST(KeyQueue, AFullQueueDropsWholeKeys) {
    ResetKeyboard();
    for (unsigned i = 0; i < host_memory::kKeyQueueSize; ++i) PushKey('x');
    PushExtendedKey(0x3B);  // no room: dropped whole, never half
    unsigned count = 0;
    while (KeyPressed()) {
        EXPECT_EQ(ReadKey(), 'x');
        ++count;
    }
    EXPECT_EQ(count, host_memory::kKeyQueueSize);
}

TEST(CtrlBreakDeathTest, TakesEffectAtTheNextKeyTestOrConsoleOutput) {
    auto atKeyTest = [] {
        ResetKeyboard();
        PushKey('a');
        RequestBreak();
        KeyPressed();
    };
    auto atOutput = [] {
        ResetKeyboard();
        RequestBreak();
        WriteConsoleLine("never shown");
    };
    EXPECT_EXIT(atKeyTest(), ::testing::ExitedWithCode(255), "^\\^C\n$");
    EXPECT_EXIT(atOutput(), ::testing::ExitedWithCode(255), "^\\^C\n$");
}
