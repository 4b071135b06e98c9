// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard's one table: each key's codes plain, shifted, with Ctrl and with Alt, and its name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A key by what it is on a US PC keyboard, whatever host reports it.
enum class PcKey : uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Apostrophe, Grave, Comma,
    Period, Slash,
    Space, Enter, Backspace, Tab, Escape,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
    Pause, ScrollLock, PrintScreen,
    Count
};

// Modifier bits: held keys and lock states as the host reports them.
constexpr uint8_t kPcShift = 0x01;  // either Shift key
constexpr uint8_t kPcCtrl = 0x02;
constexpr uint8_t kPcAlt = 0x04;
constexpr uint8_t kPcCapsLock = 0x08;
constexpr uint8_t kPcNumLock = 0x10;

// What a key press does.
enum class PcKeyKind : uint8_t {
    None,        // the PC gave nothing for it
    Char,        // one character (1..255) in the queue
    Extended,    // 0 and then the scan code in the queue
    Break,       // Ctrl-Break
    Pause,       // the Pause key, or P: the machine stops until the next key
    FullScreen,  // the host's: Alt+Enter, F11
    Screenshot,  // the host's: F12, PrintScreen
    Record,      // the host's: Ctrl+F12, start or stop a recording
    KeyList,     // the host's: H, the list of the keys shown over the picture or taken away
};

struct PcKeyAction {
    PcKeyKind kind = PcKeyKind::None;
    uint8_t code = 0;  // the character or the scan code
    bool operator==(const PcKeyAction&) const = default;
};

namespace pc_keys_detail {

// How a key's plain and shifted codes are chosen.
enum class KeyClass : uint8_t {
    Plain,   // Shift selects the shifted code
    Letter,  // Shift and Caps Lock each swap the case
    Keypad,  // NumLock and Shift each swap cursor code and digit; the digit is the shifted code
};

struct Entry {
    PcKeyAction plain, shifted, ctrl, alt;
    KeyClass keyClass = KeyClass::Plain;
};

constexpr PcKeyAction Ch(int c) { return {PcKeyKind::Char, static_cast<uint8_t>(c)}; }
constexpr PcKeyAction Ex(int scan) { return {PcKeyKind::Extended, static_cast<uint8_t>(scan)}; }
inline constexpr PcKeyAction kNo{};

using Table = std::array<Entry, static_cast<size_t>(PcKey::Count)>;

constexpr void Set(Table& t, PcKey key, Entry e) { t[static_cast<size_t>(key)] = e; }
constexpr PcKey Next(PcKey key, int n) { return static_cast<PcKey>(static_cast<int>(key) + n); }

constexpr Table MakeTable() {
    Table t{};
    // The scan codes of the letter keys, A to Z, which Alt+letter gives.
    constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
        Set(t, Next(PcKey::A, i),
            {Ch('a' + i), Ch('A' + i), Ch(1 + i), Ex(kLetterScan[i]), KeyClass::Letter});

    // The digit row, 1 to 0: Alt gives 0x78..0x81; Ctrl gives only 2 (NUL, read as 0, 3) and 6.
    constexpr char kDigitShifted[10] = {'!', '@', '#', '$', '%', '^', '&', '*', '(', ')'};
    for (int i = 0; i < 10; ++i) {
        const PcKeyAction ctrl = i == 1 ? Ex(0x03) : i == 5 ? Ch(0x1E) : kNo;
        Set(t, Next(PcKey::Digit1, i),
            {Ch(i == 9 ? '0' : '1' + i), Ch(kDigitShifted[i]), ctrl, Ex(0x78 + i)});
    }
    Set(t, PcKey::Minus, {Ch('-'), Ch('_'), Ch(0x1F), Ex(0x82)});
    Set(t, PcKey::Equals, {Ch('='), Ch('+'), kNo, Ex(0x83)});
    Set(t, PcKey::LeftBracket, {Ch('['), Ch('{'), Ch(0x1B), Ex(0x1A)});
    Set(t, PcKey::RightBracket, {Ch(']'), Ch('}'), Ch(0x1D), Ex(0x1B)});
    Set(t, PcKey::Backslash, {Ch('\\'), Ch('|'), Ch(0x1C), Ex(0x2B)});
    Set(t, PcKey::Semicolon, {Ch(';'), Ch(':'), kNo, Ex(0x27)});
    Set(t, PcKey::Apostrophe, {Ch('\''), Ch('"'), kNo, Ex(0x28)});
    Set(t, PcKey::Grave, {Ch('`'), Ch('~'), kNo, Ex(0x29)});
    Set(t, PcKey::Comma, {Ch(','), Ch('<'), kNo, Ex(0x33)});
    Set(t, PcKey::Period, {Ch('.'), Ch('>'), kNo, Ex(0x34)});
    Set(t, PcKey::Slash, {Ch('/'), Ch('?'), kNo, Ex(0x35)});

    Set(t, PcKey::Space, {Ch(' '), Ch(' '), Ch(' '), Ch(' ')});
    Set(t, PcKey::Enter, {Ch(13), Ch(13), Ch(10), kNo});  // Alt+Enter is the host's
    Set(t, PcKey::Backspace, {Ch(8), Ch(8), Ch(0x7F), Ex(0x0E)});
    Set(t, PcKey::Tab, {Ch(9), Ex(0x0F), Ex(0x94), Ex(0xA5)});
    Set(t, PcKey::Escape, {Ch(27), Ch(27), Ch(27), Ex(0x01)});

    for (int i = 0; i < 10; ++i)
        Set(t, Next(PcKey::F1, i), {Ex(0x3B + i), Ex(0x54 + i), Ex(0x5E + i), Ex(0x68 + i)});

    // The cursor block: Shift changes nothing; Ctrl and Alt have codes of their own.
    Set(t, PcKey::Up, {Ex(0x48), Ex(0x48), Ex(0x8D), Ex(0x98)});
    Set(t, PcKey::Down, {Ex(0x50), Ex(0x50), Ex(0x91), Ex(0xA0)});
    Set(t, PcKey::Left, {Ex(0x4B), Ex(0x4B), Ex(0x73), Ex(0x9B)});
    Set(t, PcKey::Right, {Ex(0x4D), Ex(0x4D), Ex(0x74), Ex(0x9D)});
    Set(t, PcKey::Home, {Ex(0x47), Ex(0x47), Ex(0x77), Ex(0x97)});
    Set(t, PcKey::End, {Ex(0x4F), Ex(0x4F), Ex(0x75), Ex(0x9F)});
    Set(t, PcKey::PageUp, {Ex(0x49), Ex(0x49), Ex(0x84), Ex(0x99)});
    Set(t, PcKey::PageDown, {Ex(0x51), Ex(0x51), Ex(0x76), Ex(0xA1)});
    Set(t, PcKey::Insert, {Ex(0x52), Ex(0x52), Ex(0x92), Ex(0xA2)});
    Set(t, PcKey::Delete, {Ex(0x53), Ex(0x53), Ex(0x93), Ex(0xA3)});

    // The keypad: cursor keys with NumLock off, digits with it on. Alt with a keypad digit typed
    // a character by its number on the PC, which we do not offer: it gives nothing.
    struct Pad {
        PcKey key;
        PcKeyAction cursor;
        char digit;
        PcKeyAction ctrl;
    };
    constexpr Pad kPad[] = {
        {PcKey::Keypad7, Ex(0x47), '7', Ex(0x77)}, {PcKey::Keypad8, Ex(0x48), '8', Ex(0x8D)},
        {PcKey::Keypad9, Ex(0x49), '9', Ex(0x84)}, {PcKey::Keypad4, Ex(0x4B), '4', Ex(0x73)},
        {PcKey::Keypad5, kNo, '5', Ex(0x8F)},      {PcKey::Keypad6, Ex(0x4D), '6', Ex(0x74)},
        {PcKey::Keypad1, Ex(0x4F), '1', Ex(0x75)}, {PcKey::Keypad2, Ex(0x50), '2', Ex(0x91)},
        {PcKey::Keypad3, Ex(0x51), '3', Ex(0x76)}, {PcKey::Keypad0, Ex(0x52), '0', Ex(0x92)},
        {PcKey::KeypadPeriod, Ex(0x53), '.', Ex(0x93)},
    };
    for (const Pad& p : kPad) Set(t, p.key, {p.cursor, Ch(p.digit), p.ctrl, kNo, KeyClass::Keypad});
    Set(t, PcKey::KeypadDivide, {Ch('/'), Ch('/'), Ex(0x95), Ex(0xA4)});
    Set(t, PcKey::KeypadMultiply, {Ch('*'), Ch('*'), Ex(0x96), Ex(0x37)});
    Set(t, PcKey::KeypadMinus, {Ch('-'), Ch('-'), Ex(0x8E), Ex(0x4A)});
    Set(t, PcKey::KeypadPlus, {Ch('+'), Ch('+'), Ex(0x90), Ex(0x4E)});
    Set(t, PcKey::KeypadEnter, {Ch(13), Ch(13), Ch(10), kNo});
    return t;
}

inline constexpr Table kTable = MakeTable();

}  // namespace pc_keys_detail

// The press of key with the modifiers held, as the PC's keyboard service reported it. Alt wins
// over Ctrl, Ctrl over Shift, as in the BIOS.
constexpr PcKeyAction TranslatePcKey(PcKey key, uint8_t modifiers) {
    using namespace pc_keys_detail;
    const bool shift = modifiers & kPcShift, ctrl = modifiers & kPcCtrl, alt = modifiers & kPcAlt;
    switch (key) {
        // The PC's keyboard service never gave F11 or F12: they are the host's.
        case PcKey::F11: return {PcKeyKind::FullScreen, 0};
        case PcKey::F12: return {ctrl ? PcKeyKind::Record : PcKeyKind::Screenshot, 0};
        case PcKey::PrintScreen:  // Alt+PrintScreen is SysRq, which gave nothing
            return alt ? PcKeyAction{} : PcKeyAction{PcKeyKind::Screenshot, 0};
        case PcKey::Enter:
        case PcKey::KeypadEnter:
            if (alt) return {PcKeyKind::FullScreen, 0};
            break;
        case PcKey::Pause: return {ctrl ? PcKeyKind::Break : PcKeyKind::Pause, 0};
        // The host's two letters, which the flight has no use for: P pauses on keyboards
        // without a Pause key, H lists the keys. With Ctrl or Alt they type as on the PC.
        case PcKey::P:
            if (!ctrl && !alt) return {PcKeyKind::Pause, 0};
            break;
        case PcKey::H:
            if (!ctrl && !alt) return {PcKeyKind::KeyList, 0};
            break;
        case PcKey::ScrollLock:  // Ctrl+ScrollLock is Break on PC keyboards
            return ctrl ? PcKeyAction{PcKeyKind::Break, 0} : PcKeyAction{};
        default: break;
    }
    const size_t index = static_cast<size_t>(key);
    if (index >= kTable.size()) return {};
    const Entry& e = kTable[index];
    if (alt) return e.alt;
    if (ctrl) return e.ctrl;
    bool useShifted = shift;
    if (e.keyClass == KeyClass::Letter && (modifiers & kPcCapsLock)) useShifted = !useShifted;
    if (e.keyClass == KeyClass::Keypad && (modifiers & kPcNumLock)) useShifted = !useShifted;
    return useShifted ? e.shifted : e.plain;
}

// The scan code an extended key press gives, and the character an ordinary one gives.
constexpr uint8_t PcScanCode(PcKey key, uint8_t modifiers = 0) {
    const PcKeyAction action = TranslatePcKey(key, modifiers);
    return action.kind == PcKeyKind::Extended ? action.code : 0;
}
constexpr uint8_t PcCharacter(PcKey key, uint8_t modifiers = 0) {
    const PcKeyAction action = TranslatePcKey(key, modifiers);
    return action.kind == PcKeyKind::Char ? action.code : 0;
}

// The keys by the names scripts, --help and the key lists give them.
struct PcKeyName {
    PcKey key;
    const char* name;
};
inline constexpr PcKeyName kPcKeyNames[] = {
    {PcKey::Escape, "Esc"},   {PcKey::Space, "Space"},       {PcKey::Enter, "Enter"},
    {PcKey::F1, "F1"},        {PcKey::F2, "F2"},             {PcKey::F3, "F3"},
    {PcKey::F4, "F4"},        {PcKey::F5, "F5"},             {PcKey::F6, "F6"},
    {PcKey::F7, "F7"},        {PcKey::F8, "F8"},             {PcKey::F9, "F9"},
    {PcKey::F10, "F10"},      {PcKey::F11, "F11"},           {PcKey::F12, "F12"},
    {PcKey::Up, "Up"},        {PcKey::Down, "Down"},         {PcKey::Left, "Left"},
    {PcKey::Right, "Right"},  {PcKey::Home, "Home"},         {PcKey::End, "End"},
    {PcKey::PageUp, "PgUp"},  {PcKey::PageDown, "PgDn"},     {PcKey::Insert, "Insert"},
    {PcKey::Delete, "Delete"}, {PcKey::Pause, "Pause"},      {PcKey::PrintScreen, "PrintScreen"},
    {PcKey::ScrollLock, "ScrollLock"},
    {PcKey::H, "H"},          {PcKey::P, "P"},
};

// The name of the key, or nullptr for one without.
constexpr const char* PcKeyNameOf(PcKey key) {
    for (const PcKeyName& entry : kPcKeyNames)
        if (entry.key == key) return entry.name;
    return nullptr;
}

// A key with the modifiers held (kPcCtrl, kPcAlt, kPcShift).
struct PcKeyPress {
    PcKey key = PcKey::None;
    uint8_t modifiers = 0;
};

// True for the keys that end a pause: any key, as on the PC, and here the pause keys too
// (Pause and P toggle it).
inline bool EndsPause(PcKey key) { return key != PcKey::None; }
