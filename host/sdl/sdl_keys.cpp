// SPDX-License-Identifier: GPL-2.0-or-later
// SDL keycodes and scancodes to the neutral PC keys, and SDL's modifier bits to the PC's.
#include "host/sdl/sdl_keys.h"

#include <SDL.h>

namespace {

// Turns an SDL key event into a PC key in two steps: first by the character the key gives in the
// user's layout, then, if that is no key known here, by its physical position. Modifier bits are
// translated apart from the key, and a key's name goes through the same two steps as an event.
// Nothing is kept between calls, and PcKey::None means that neither step knew the key.
PcKey FromCharacter(int32_t c) {
    // Counts on PcKey running from A to Z without a gap: 'd' gives A + 3. SDL's letter keycodes
    // are the lower-case characters, so capitals are not looked for.
    if (c >= 'a' && c <= 'z') return static_cast<PcKey>(static_cast<int>(PcKey::A) + (c - 'a'));
    if (c >= '1' && c <= '9')
        return static_cast<PcKey>(static_cast<int>(PcKey::Digit1) + (c - '1'));
    switch (c) {
        // '0' comes before '1' in ASCII, so the offset from Digit1 cannot reach it.
        case '0': return PcKey::Digit0;
        case '-': return PcKey::Minus;
        case '=': return PcKey::Equals;
        case '[': return PcKey::LeftBracket;
        case ']': return PcKey::RightBracket;
        case '\\': return PcKey::Backslash;
        case ';': return PcKey::Semicolon;
        case '\'': return PcKey::Apostrophe;
        case '`': return PcKey::Grave;
        case ',': return PcKey::Comma;
        case '.': return PcKey::Period;
        case '/': return PcKey::Slash;
        default: return PcKey::None;
    }
}

PcKey FromScancode(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<PcKey>(static_cast<int>(PcKey::A) + (scancode - SDL_SCANCODE_A));
    // SDL numbers the top row 1 to 9 and then 0, so 0 gives Digit1 + 9: PcKey must keep Digit0
    // right after Digit9.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return static_cast<PcKey>(static_cast<int>(PcKey::Digit1) + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<PcKey>(static_cast<int>(PcKey::F1) + (scancode - SDL_SCANCODE_F1));
    // SDL puts the keypad's 0 after its 9; it has its own case below, so Keypad0 may stand
    // anywhere in PcKey.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return static_cast<PcKey>(static_cast<int>(PcKey::Keypad1) +
                                  (scancode - SDL_SCANCODE_KP_1));
    switch (scancode) {
        case SDL_SCANCODE_RETURN: return PcKey::Enter;
        case SDL_SCANCODE_ESCAPE: return PcKey::Escape;
        case SDL_SCANCODE_BACKSPACE: return PcKey::Backspace;
        case SDL_SCANCODE_TAB: return PcKey::Tab;
        case SDL_SCANCODE_SPACE: return PcKey::Space;
        case SDL_SCANCODE_MINUS: return PcKey::Minus;
        case SDL_SCANCODE_EQUALS: return PcKey::Equals;
        case SDL_SCANCODE_LEFTBRACKET: return PcKey::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return PcKey::RightBracket;
        // The extra keys of ISO keyboards share Backslash, but only when their character was not
        // matched: a key giving '<' ends here.
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
        case SDL_SCANCODE_NONUSBACKSLASH: return PcKey::Backslash;
        case SDL_SCANCODE_SEMICOLON: return PcKey::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return PcKey::Apostrophe;
        case SDL_SCANCODE_GRAVE: return PcKey::Grave;
        case SDL_SCANCODE_COMMA: return PcKey::Comma;
        case SDL_SCANCODE_PERIOD: return PcKey::Period;
        case SDL_SCANCODE_SLASH: return PcKey::Slash;
        case SDL_SCANCODE_UP: return PcKey::Up;
        case SDL_SCANCODE_DOWN: return PcKey::Down;
        case SDL_SCANCODE_LEFT: return PcKey::Left;
        case SDL_SCANCODE_RIGHT: return PcKey::Right;
        case SDL_SCANCODE_HOME: return PcKey::Home;
        case SDL_SCANCODE_END: return PcKey::End;
        case SDL_SCANCODE_PAGEUP: return PcKey::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return PcKey::PageDown;
        case SDL_SCANCODE_INSERT: return PcKey::Insert;
        case SDL_SCANCODE_DELETE: return PcKey::Delete;
        case SDL_SCANCODE_KP_0: return PcKey::Keypad0;
        case SDL_SCANCODE_KP_PERIOD: return PcKey::KeypadPeriod;
        case SDL_SCANCODE_KP_DIVIDE: return PcKey::KeypadDivide;
        case SDL_SCANCODE_KP_MULTIPLY: return PcKey::KeypadMultiply;
        case SDL_SCANCODE_KP_MINUS: return PcKey::KeypadMinus;
        case SDL_SCANCODE_KP_PLUS: return PcKey::KeypadPlus;
        case SDL_SCANCODE_KP_ENTER: return PcKey::KeypadEnter;
        case SDL_SCANCODE_PAUSE: return PcKey::Pause;
        case SDL_SCANCODE_SCROLLLOCK: return PcKey::ScrollLock;
        case SDL_SCANCODE_PRINTSCREEN: return PcKey::PrintScreen;
        // Caps Lock and the Shift, Ctrl and Alt keys themselves end here.
        default: return PcKey::None;
    }
}

}  // namespace

// The character goes first so that on a French layout the key in the US Q position, giving 'a', is
// A. A Cyrillic letter matches no character and falls back on its position. Keypad keycodes are
// outside the character range, so keypad digits stay apart from the top row's.
PcKey PcKeyFromSdl(int32_t keycode, int scancode) {
    const PcKey byCharacter = FromCharacter(keycode);
    return byCharacter != PcKey::None ? byCharacter : FromScancode(scancode);
}

// Each KMOD mask tested covers the left and right keys where there are two, so either sets the one
// PC bit; SDL's other modifier bits are dropped.
uint8_t PcModifiersFromSdl(uint16_t sdlModifiers) {
    uint8_t m = 0;
    if (sdlModifiers & KMOD_SHIFT) m |= kPcShift;
    if (sdlModifiers & KMOD_CTRL) m |= kPcCtrl;
    if (sdlModifiers & KMOD_ALT) m |= kPcAlt;  // the right Alt too, as on the US PC
    if (sdlModifiers & KMOD_CAPS) m |= kPcCapsLock;
    if (sdlModifiers & KMOD_NUM) m |= kPcNumLock;
    return m;
}

// A name SDL does not know gives zero for both codes, and so None.
PcKey PcKeyFromSdlName(const char* name) {
    return PcKeyFromSdl(SDL_GetKeyFromName(name), SDL_GetScancodeFromName(name));
}
