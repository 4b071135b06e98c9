// The PC keyboard's codes: a host-neutral key and its modifiers -> the bytes the BIOS queue held.
#pragma once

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
    Pause,       // the Pause key: the machine stops until the next key
    FullScreen,  // the host's: Alt+Enter, F11
    Screenshot,  // the host's: F12, PrintScreen
    Record,      // the host's: Ctrl+F12, start or stop a recording
};

struct PcKeyAction {
    PcKeyKind kind = PcKeyKind::None;
    uint8_t code = 0;  // the character or the scan code
    bool operator==(const PcKeyAction&) const = default;
};

// The press of key with the modifiers held, as the PC's keyboard service reported it. Alt wins
// over Ctrl, Ctrl over Shift, as in the BIOS.
PcKeyAction TranslatePcKey(PcKey key, uint8_t modifiers);

// True for the keys that end a pause on the PC (any key but Pause itself).
inline bool EndsPause(PcKey key) { return key != PcKey::None && key != PcKey::Pause; }
