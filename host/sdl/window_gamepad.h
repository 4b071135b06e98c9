// SPDX-License-Identifier: GPL-2.0-or-later
// The window's gamepads: SDL's game controllers, plugged in and out while the flight runs.
#pragma once

#include <SDL.h>

#include <vector>

#include "host/gamepad.h"

class WindowGamepad {
public:
    // Starts SDL's game controllers; without them the flight goes on with the keyboard alone.
    void Open();
    void Close();
    // One event: a controller come or gone, a button, a trigger or the stick. False for the
    // events that are not the pads'.
    bool Take(const SDL_Event& e);
    // Once a frame: the presses of every pad since the last frame (the stick where it is now),
    // and their Shift keys.
    PadState::Frame TakeFrame();

private:
    struct Pad {
        SDL_JoystickID id;
        SDL_GameController* controller;
        PadState state;
        int stickX = 0, stickY = 0;
    };
    Pad* Find(SDL_JoystickID id);

    bool up_ = false;
    std::vector<Pad> pads_;
};
