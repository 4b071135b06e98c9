// SPDX-License-Identifier: GPL-2.0-or-later
// Text to integer, the first command-line argument, the key queue and Ctrl-Break.
#include "dos/console.h"

#include "dos/keyboard.h"
#include "tests/flight_fixture.h"

// Pins down the console layer: numbers parsed from text, the command line split into arguments,
// the key queue, and the break request. The command line and the keyboard are state shared across
// the process, so the tests set or reset what they read, and the break cases run in child
// processes because they end in an exit.
TEST(TextToInteger, Table) {
    struct Case {
        const char* text;
        int32_t value;
        int code;
    };
    // A failing code is the 1-based position of the character that stopped the parse, or one past
    // the end: 100x stops at 4, a lone minus at 2.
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
        // The value beside a failing code is left unchecked.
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
        // Splitting ignores how the arguments arrived: the single string holding 7 and 8 counts as
        // two.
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
    // The plain key takes one read and the extended key two, the 0 marking that a scan code
    // follows.
    EXPECT_EQ(read, (std::vector<int>{'a', 0, 0x3B}));
    EXPECT_EQ(ReadKey(), 0) << "no key can come without a host";
    SetShiftFlags(kLeftShift | kRightShift);
    EXPECT_EQ(ShiftFlags(), 3);
}

// An extended key takes two bytes: with one byte free it is dropped whole, never half, and a
// plain key still fits; with two free it goes in; a full queue takes neither.
TEST(KeyQueue, AFullQueueDropsWholeKeys) {
    struct Case {
        unsigned free;
        std::vector<int> tail;  // what is read after the bytes already there
    };
    const Case cases[] = {
        {0, {}},
        {1, {'y'}},
        {2, {0, 0x3B}},
        {3, {0, 0x3B, 'y'}},
    };
    for (const Case& c : cases) {
        ResetKeyboard();
        const unsigned there = host_memory::kKeyQueueSize - c.free;
        for (unsigned i = 0; i < there; ++i) PushKey('x');
        PushExtendedKey(0x3B);
        PushKey('y');
        unsigned count = 0;
        std::vector<int> tail;
        while (KeyPressed()) {
            const int key = ReadKey();
            if (count++ < there)
                EXPECT_EQ(key, 'x') << c.free;
            else
                tail.push_back(key);
        }
        EXPECT_EQ(count, there + c.tail.size()) << c.free;
        EXPECT_EQ(tail, c.tail) << c.free << " free";
    }
}

TEST(CtrlBreakDeathTest, TakesEffectAtTheNextKeyTestOrConsoleOutput) {
    auto atKeyTest = [] {
        ResetKeyboard();
        PushKey('a');
        RequestBreak();
        // The result is unused: the call itself must end the process, even with a key waiting.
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
