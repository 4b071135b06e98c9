// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keys and events: the flight's keys and Shift state into the keyboard, Ctrl-Break,
// and the window's own keys (F11, F12, Ctrl+F12, Pause or P, H) and events as what the window is to do.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/pc_keys.h"

enum class WindowAction {
    kNone,
    kClose,        // the window closed, or the program asked to quit
    kRedrawWhole,  // what the display shows of the window was lost, or its size changed
    kDeviceReset,  // the renderer's textures went with its device
    kFullScreen,   // F11, Alt+Enter
    kScreenshot,   // F12, PrintScreen
    kRecord,       // Ctrl+F12
    kPause,        // Pause, P
    kEndPause,     // the key that ends a pause (Pause and P among them), swallowed
    kKeyList,      // H: the list of keys shown or taken away
    kBreak,        // Ctrl-Break: already asked of the flight; a pause ends with it
};

class WindowInput {
public:
    // One event. Keys for the flight go to the keyboard, unless paused; a typematic repeat
    // counts only for them.
    WindowAction Take(const SDL_Event& e, bool paused);
    // Once a frame: the Shift keys held, or pressed since the last frame, into the keyboard.
    void DeliverShift();
    // A press of the PC key with the modifiers, as a key down would be (the gamepad's presses);
    // first: not a repeat.
    WindowAction TakePress(PcKey key, uint8_t modifiers, bool first, bool paused);
    // The gamepad's Shift keys for this frame, held beside the keyboard's.
    void SetPadShift(uint8_t flags) { padShift_ = flags; }

private:
    WindowAction TakeKeyDown(const SDL_KeyboardEvent& key, bool paused);

    uint8_t shiftHeld_ = 0;       // the Shift keys down now
    uint8_t shiftPressed_ = 0;    // pressed since the last frame, even if released again
    uint8_t shiftDelivered_ = 0;  // what the keyboard was last given
    uint8_t padShift_ = 0;        // the gamepad's
};
