// SPDX-License-Identifier: GPL-2.0-or-later
// The PC key table: keys with their modifiers give the characters and scan codes of the PC.
#include "host/pc_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what TranslatePcKey gives for a key and its modifier bits. The first four tests hold
// tables of rows, each pairing an input with the action wanted, and hand them to ExpectTable,
// which translates and compares row by row; the small builders here keep those rows short. The
// last test uses no table: it sweeps the keys below PcKey::Count with modifier values 0 to 31 and
// checks one rule the queue depends on. The tests share no changing state, so they can run in any
// order.
constexpr PcKeyAction Ch(int c) { return {PcKeyKind::Char, static_cast<uint8_t>(c)}; }
// The code is cut to eight bits without a warning, so a mistyped 0x13B would pass as 0x3B, the
// code of F1.
constexpr PcKeyAction Ex(int scan) { return {PcKeyKind::Extended, static_cast<uint8_t>(scan)}; }
// For actions that the kind alone describes; the code is expected to be 0.
constexpr PcKeyAction Do(PcKeyKind kind) { return {kind, 0}; }
// The expected result where a key gives nothing. It relies on the default member values of
// PcKeyAction, so changing those changes what these rows ask for.
constexpr PcKeyAction kNothing{};

// Rows fill this by position in braces, so the order of the fields matters.
struct KeyCase {
    const char* what;
    PcKey key;
    // Flags joined with |, or 0 for none. The joined value is an int, which a braced row accepts
    // only because it is a constant that fits eight bits.
    uint8_t modifiers;
    PcKeyAction expected;
};

// std::to_string shows the code as a number, where streaming a uint8_t would print a raw
// character: Ch(27) ends in "code 27", not an escape byte.
std::string Describe(PcKeyAction a) {
    return "kind " + std::to_string(static_cast<int>(a.kind)) + " code " + std::to_string(a.code);
}

void ExpectTable(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        const PcKeyAction got = TranslatePcKey(c.key, c.modifiers);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. Every
        // failure is reported at this same line, and only the row's text tells which one it was.
        EXPECT_EQ(got, c.expected) << c.what << ": got " << Describe(got) << ", want "
                                   << Describe(c.expected);
    }
}

}  // namespace

TEST(PcKeysTest, TheFlightsKeys) {
    ExpectTable({
        {"Esc", PcKey::Escape, 0, Ch(27)},
        {"Space", PcKey::Space, 0, Ch(32)},
        {"F1", PcKey::F1, 0, Ex(0x3B)},
        {"F2", PcKey::F2, 0, Ex(0x3C)},
        {"F10", PcKey::F10, 0, Ex(0x44)},
        {"Up", PcKey::Up, 0, Ex(0x48)},
        {"Down", PcKey::Down, 0, Ex(0x50)},
        {"Left", PcKey::Left, 0, Ex(0x4B)},
        {"Right", PcKey::Right, 0, Ex(0x4D)},
        {"Home", PcKey::Home, 0, Ex(0x47)},
        {"End", PcKey::End, 0, Ex(0x4F)},
        {"PgUp", PcKey::PageUp, 0, Ex(0x49)},
        {"PgDn", PcKey::PageDown, 0, Ex(0x51)},
        {"Ctrl+Left", PcKey::Left, kPcCtrl, Ex(0x73)},
        {"Ctrl+Right", PcKey::Right, kPcCtrl, Ex(0x74)},
        // Shift held for speed must not change what the cursor keys give.
        {"Shift+Up", PcKey::Up, kPcShift, Ex(0x48)},
        {"Shift+Ctrl+Left", PcKey::Left, kPcShift | kPcCtrl, Ex(0x73)},
        {"Shift+Esc", PcKey::Escape, kPcShift, Ch(27)},
        {"Shift+Space", PcKey::Space, kPcShift, Ch(32)},
    });
}

// NumLock and Shift cancel each other: Keypad8 types '8' with exactly one of them and gives scan
// code 0x48 with neither or both. Ctrl goes before NumLock, so Ctrl with Keypad6 is 0x74 either
// way. Keypad5 has no cursor meaning and gives nothing with NumLock off.
TEST(PcKeysTest, KeypadFollowsNumLockAndShift) {
    ExpectTable({
        {"KP8 NumLock off", PcKey::Keypad8, 0, Ex(0x48)},
        {"KP4 NumLock off", PcKey::Keypad4, 0, Ex(0x4B)},
        {"KP7 NumLock off", PcKey::Keypad7, 0, Ex(0x47)},
        {"KP3 NumLock off", PcKey::Keypad3, 0, Ex(0x51)},
        {"KP0 NumLock off", PcKey::Keypad0, 0, Ex(0x52)},
        {"KP. NumLock off", PcKey::KeypadPeriod, 0, Ex(0x53)},
        {"KP5 NumLock off", PcKey::Keypad5, 0, kNothing},
        {"KP8 NumLock on", PcKey::Keypad8, kPcNumLock, Ch('8')},
        {"KP. NumLock on", PcKey::KeypadPeriod, kPcNumLock, Ch('.')},
        {"Shift+KP8 NumLock off", PcKey::Keypad8, kPcShift, Ch('8')},
        {"Shift+KP8 NumLock on", PcKey::Keypad8, kPcShift | kPcNumLock, Ex(0x48)},
        {"Ctrl+KP4", PcKey::Keypad4, kPcCtrl, Ex(0x73)},
        {"Ctrl+KP6 NumLock on", PcKey::Keypad6, kPcCtrl | kPcNumLock, Ex(0x74)},
        {"KP/", PcKey::KeypadDivide, 0, Ch('/')},
        {"KP+", PcKey::KeypadPlus, kPcNumLock, Ch('+')},
        {"KP Enter", PcKey::KeypadEnter, 0, Ch(13)},
        {"Shift+KP Enter", PcKey::KeypadEnter, kPcShift, Ch(13)},
        {"KP Enter NumLock on", PcKey::KeypadEnter, kPcNumLock, Ch(13)},
        {"Ctrl+KP Enter", PcKey::KeypadEnter, kPcCtrl, Ch(10)},
        {"Alt+KP5", PcKey::Keypad5, kPcAlt, kNothing},
    });
}

// Caps Lock and Shift cancel for letters, while Caps Lock leaves digits alone. Ctrl with a letter
// gives its place in the alphabet: a is 1, c is 3, z is 26. Ctrl+2 would be character 0, so it
// goes out as extended code 0x03 instead.
TEST(PcKeysTest, OrdinaryKeysTypeTheirCharacters) {
    ExpectTable({
        {"a", PcKey::A, 0, Ch('a')},
        {"Shift+a", PcKey::A, kPcShift, Ch('A')},
        {"CapsLock a", PcKey::A, kPcCapsLock, Ch('A')},
        {"CapsLock Shift+a", PcKey::A, kPcCapsLock | kPcShift, Ch('a')},
        {"z", PcKey::Z, 0, Ch('z')},
        {"Ctrl+a", PcKey::A, kPcCtrl, Ch(1)},
        {"Ctrl+z", PcKey::Z, kPcCtrl, Ch(26)},
        {"Ctrl+Shift+c", PcKey::C, kPcCtrl | kPcShift, Ch(3)},
        {"1", PcKey::Digit1, 0, Ch('1')},
        {"0", PcKey::Digit0, 0, Ch('0')},
        {"Shift+1", PcKey::Digit1, kPcShift, Ch('!')},
        {"Shift+0", PcKey::Digit0, kPcShift, Ch(')')},
        {"CapsLock 1 stays a digit", PcKey::Digit1, kPcCapsLock, Ch('1')},
        {"Ctrl+2 is NUL", PcKey::Digit2, kPcCtrl, Ex(0x03)},
        {"Ctrl+6", PcKey::Digit6, kPcCtrl, Ch(0x1E)},
        {"Ctrl+1", PcKey::Digit1, kPcCtrl, kNothing},
        {"Shift+/", PcKey::Slash, kPcShift, Ch('?')},
        {"Shift+'", PcKey::Apostrophe, kPcShift, Ch('"')},
        {"Ctrl+[", PcKey::LeftBracket, kPcCtrl, Ch(27)},
        {"Enter", PcKey::Enter, 0, Ch(13)},
        {"Ctrl+Enter", PcKey::Enter, kPcCtrl, Ch(10)},
        {"Shift+Enter", PcKey::Enter, kPcShift, Ch(13)},
        {"Backspace", PcKey::Backspace, 0, Ch(8)},
        {"Ctrl+Backspace", PcKey::Backspace, kPcCtrl, Ch(127)},
        {"Tab", PcKey::Tab, 0, Ch(9)},
        {"Shift+Tab", PcKey::Tab, kPcShift, Ex(0x0F)},
    });
}

// F1 to F10 take ten codes in a row for each modifier, and the rows check both ends: with Shift,
// 0x54 + 9 = 0x5D for F10. Alt with digits runs the same way, 0 counting as the tenth: 0x78 + 9 =
// 0x81. Alt with letters follows the keyboard's rows, not the alphabet, so Q is 0x10 but A is
// 0x1E.
TEST(PcKeysTest, OtherExtendedKeysGiveTheirScanCodes) {
    ExpectTable({
        {"Insert", PcKey::Insert, 0, Ex(0x52)},
        {"Delete", PcKey::Delete, 0, Ex(0x53)},
        {"Shift+F1", PcKey::F1, kPcShift, Ex(0x54)},
        {"Shift+F10", PcKey::F10, kPcShift, Ex(0x5D)},
        {"Ctrl+F1", PcKey::F1, kPcCtrl, Ex(0x5E)},
        {"Ctrl+F10", PcKey::F10, kPcCtrl, Ex(0x67)},
        {"Alt+F1", PcKey::F1, kPcAlt, Ex(0x68)},
        {"Alt+F10", PcKey::F10, kPcAlt, Ex(0x71)},
        {"Alt+A", PcKey::A, kPcAlt, Ex(0x1E)},
        {"Alt+Q", PcKey::Q, kPcAlt, Ex(0x10)},
        {"Alt+M", PcKey::M, kPcAlt, Ex(0x32)},
        {"Alt+Z", PcKey::Z, kPcAlt, Ex(0x2C)},
        {"Alt wins over Ctrl", PcKey::X, kPcAlt | kPcCtrl, Ex(0x2D)},
        {"Alt+1", PcKey::Digit1, kPcAlt, Ex(0x78)},
        {"Alt+0", PcKey::Digit0, kPcAlt, Ex(0x81)},
        {"Ctrl+Home", PcKey::Home, kPcCtrl, Ex(0x77)},
        {"Ctrl+End", PcKey::End, kPcCtrl, Ex(0x75)},
        {"Ctrl+PgUp", PcKey::PageUp, kPcCtrl, Ex(0x84)},
        {"Ctrl+PgDn", PcKey::PageDown, kPcCtrl, Ex(0x76)},
        {"Ctrl+Up", PcKey::Up, kPcCtrl, Ex(0x8D)},
        {"Ctrl+Down", PcKey::Down, kPcCtrl, Ex(0x91)},
        {"Alt+Esc", PcKey::Escape, kPcAlt, Ex(0x01)},
    });
}

// Plain or shifted P and H are taken by the host, so they never arrive as typed letters.
// PcKey::Count is one past the last key and must give nothing, which guards the table's upper
// bound.
TEST(PcKeysTest, HostKeysAndBreak) {
    ExpectTable({
        {"F11", PcKey::F11, 0, Do(PcKeyKind::FullScreen)},
        {"Shift+F11", PcKey::F11, kPcShift, Do(PcKeyKind::FullScreen)},
        {"F12", PcKey::F12, 0, Do(PcKeyKind::Screenshot)},
        {"Ctrl+F12", PcKey::F12, kPcCtrl, Do(PcKeyKind::Record)},
        {"Ctrl+Shift+F12", PcKey::F12, kPcCtrl | kPcShift, Do(PcKeyKind::Record)},
        {"PrintScreen", PcKey::PrintScreen, 0, Do(PcKeyKind::Screenshot)},
        {"Alt+PrintScreen (SysRq)", PcKey::PrintScreen, kPcAlt, kNothing},
        {"Alt+Enter", PcKey::Enter, kPcAlt, Do(PcKeyKind::FullScreen)},
        {"Alt+KP Enter", PcKey::KeypadEnter, kPcAlt, Do(PcKeyKind::FullScreen)},
        {"Ctrl+Pause", PcKey::Pause, kPcCtrl, Do(PcKeyKind::Break)},
        {"Ctrl+ScrollLock", PcKey::ScrollLock, kPcCtrl, Do(PcKeyKind::Break)},
        {"Pause", PcKey::Pause, 0, Do(PcKeyKind::Pause)},
        // P pauses where there is no Pause key, H lists the keys; with Ctrl or Alt they are
        // the PC's as ever.
        {"P", PcKey::P, 0, Do(PcKeyKind::Pause)},
        {"Shift+P (Caps Lock on)", PcKey::P, kPcShift | kPcCapsLock, Do(PcKeyKind::Pause)},
        {"Ctrl+P", PcKey::P, kPcCtrl, Ch(0x10)},
        {"Alt+P", PcKey::P, kPcAlt, Ex(0x19)},
        {"H", PcKey::H, 0, Do(PcKeyKind::KeyList)},
        {"Shift+H", PcKey::H, kPcShift, Do(PcKeyKind::KeyList)},
        {"Ctrl+H", PcKey::H, kPcCtrl, Ch(0x08)},
        {"Alt+H", PcKey::H, kPcAlt, Ex(0x23)},
        {"ScrollLock", PcKey::ScrollLock, 0, kNothing},
        {"no key", PcKey::None, 0, kNothing},
        {"past the table", PcKey::Count, 0, kNothing},
    });
}

// A 0 in the queue starts an extended key, so no key with any modifiers may type character 0.
TEST(PcKeysTest, NoKeyTypesACharacterZero) {
    // Reaches every key only while PcKey's values run from 0 without gaps and Count stays last.
    for (int k = 0; k < static_cast<int>(PcKey::Count); ++k) {
        // 32 values cover the combinations of five one-bit flags in the low bits; a sixth flag
        // would need 64.
        for (int m = 0; m < 32; ++m) {
            const PcKeyAction a = TranslatePcKey(static_cast<PcKey>(k), static_cast<uint8_t>(m));
            // Other kinds may carry code 0, as the host actions do, so only typed characters are
            // held to the rule.
            if (a.kind == PcKeyKind::Char) {
                EXPECT_NE(a.code, 0) << "key " << k << " mods " << m;
            }
        }
    }
}
