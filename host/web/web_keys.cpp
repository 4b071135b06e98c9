// SPDX-License-Identifier: GPL-2.0-or-later
// The table from the browser's physical key codes to PC keys.
#include "host/web/web_keys.h"

namespace {

// Turns a browser key code into a PcKey in two ways: letters, digits and keypad digits are
// computed from the code's last character, and the other keys are found by a search through a
// constant table. PcKeyFromCode tries the computed forms first and the table after them.
struct CodeKey {
    std::string_view code;
    PcKey key;
};

// Codes by position on the keyboard, whatever the layout types there (KeyboardEvent.code).
constexpr CodeKey kCodes[] = {
    {"Escape", PcKey::Escape},
    {"Space", PcKey::Space},
    {"Enter", PcKey::Enter},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"F11", PcKey::F11},
    {"F12", PcKey::F12},
    {"ArrowUp", PcKey::Up},
    {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"Home", PcKey::Home},
    {"End", PcKey::End},
    {"PageUp", PcKey::PageUp},
    {"PageDown", PcKey::PageDown},
    {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"Backslash", PcKey::Backslash},
    {"IntlBackslash", PcKey::Backslash},
    {"Semicolon", PcKey::Semicolon},
    {"Quote", PcKey::Apostrophe},
    {"Backquote", PcKey::Grave},
    {"Comma", PcKey::Comma},
    {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},
    {"NumpadDecimal", PcKey::KeypadPeriod},
    {"NumpadDivide", PcKey::KeypadDivide},
    {"NumpadMultiply", PcKey::KeypadMultiply},
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"NumpadEnter", PcKey::KeypadEnter},
    {"Pause", PcKey::Pause},
    {"ScrollLock", PcKey::ScrollLock},
    {"PrintScreen", PcKey::PrintScreen},
};

// Counts on PcKey numbering A to Z, Digit1 to Digit9 and Keypad0 to Keypad9 without gaps; a
// reordered enum would still compile but give wrong keys.
PcKey Offset(PcKey first, int n) {
    return static_cast<PcKey>(static_cast<int>(first) + n);
}

}  // namespace

PcKey PcKeyFromCode(std::string_view code) {
    // KeyA..KeyZ, Digit0..Digit9, Numpad0..Numpad9 by their last character.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return Offset(PcKey::A, code[3] - 'A');
    // Digit0 is named on its own, so the run starts at Digit1: "Digit7" is Digit1 + 6.
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? PcKey::Digit0 : Offset(PcKey::Digit1, code[5] - '1');
    // The length and digit tests leave names such as "NumpadAdd" to the table.
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return Offset(PcKey::Keypad0, code[6] - '0');
    // The match is exact, case included, and the first entry wins; two codes may share a key, as
    // Backslash and IntlBackslash do.
    for (const CodeKey& entry : kCodes)
        if (entry.code == code) return entry.key;
    // An empty code ends here too.
    return PcKey::None;
}
