// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's game controller events as the gamepad's presses (host/gamepad.h holds what each stands for).
#include "host/sdl/window_gamepad.h"

#include <cstddef>
#include <iterator>

namespace {

// SDL's buttons by their SDL_GameControllerButton number.
constexpr PadButton kSdlButtons[] = {
    PadButton::A,           PadButton::B,          PadButton::X,
    PadButton::Y,           PadButton::Back,       PadButton::Guide,
    PadButton::Start,       PadButton::LeftStick,  PadButton::RightStick,
    PadButton::LeftShoulder, PadButton::RightShoulder, PadButton::DpadUp,
    PadButton::DpadDown,    PadButton::DpadLeft,   PadButton::DpadRight,
};

}  // namespace

// A failed start only leaves up_ false, which keeps Close from quitting a subsystem that was not
// started here.
void WindowGamepad::Open() {
    // The controllers already plugged in come as SDL_CONTROLLERDEVICEADDED events too.
    up_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// The controllers are closed while their subsystem is still up, then it is quit. The list is
// emptied and up_ cleared, so a second call finds nothing to do.
void WindowGamepad::Close() {
    for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    up_ = false;
}

// The pointer leads into pads_, so it holds only until a pad is added or erased; the callers use
// it within the same event.
WindowGamepad::Pad* WindowGamepad::Find(SDL_JoystickID id) {
    for (Pad& pad : pads_)
        if (pad.id == id) return &pad;
    return nullptr;
}

bool WindowGamepad::Take(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // For this event "which" is a device index, while the other controller events carry
            // the instance id. That is why the id is asked of the opened controller and kept for
            // Find.
            SDL_GameController* controller = SDL_GameControllerOpen(e.cdevice.which);
            if (!controller) return true;
            const SDL_JoystickID id =
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            // SDL hands back the same controller with its count raised, so this close drops only
            // the extra count and the pad in the list stays open.
            if (Find(id)) {
                SDL_GameControllerClose(controller);  // opened twice: SDL counts it
                return true;
            }
            pads_.push_back({id, controller, {}});
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            for (size_t i = 0; i < pads_.size(); ++i) {
                if (pads_[i].id != e.cdevice.which) continue;
                // Closed before the erase, which takes the pointer with it. The erase also moves
                // the later pads down, so the loop ends there instead of going on with a stale
                // index.
                SDL_GameControllerClose(pads_[i].controller);
                pads_.erase(pads_.begin() + static_cast<ptrdiff_t>(i));
                break;  // what it held goes with it, the Shift keys too
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // The table covers buttons 0 to 14. A higher number, or a pad that is not in the list,
            // changes nothing, yet the event still counts as the pads'.
            if (Pad* pad = Find(e.cbutton.which); pad && e.cbutton.button < std::size(kSdlButtons))
                pad->state.SetButton(kSdlButtons[e.cbutton.button],
                                     e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = Find(e.caxis.which);
            if (!pad) return true;
            const int value = e.caxis.value;
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: pad->stickX = value; break;
                case SDL_CONTROLLER_AXIS_LEFTY: pad->stickY = value; break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    // A trigger is an axis, but here it acts as a button: down from
                    // kPadStickThreshold upwards, up below it. Each motion event sets it anew.
                    pad->state.SetButton(PadButton::LeftTrigger, value >= kPadStickThreshold);
                    return true;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    pad->state.SetButton(PadButton::RightTrigger, value >= kPadStickThreshold);
                    return true;
                default: return true;
            }
            return true;  // the stick is taken once a frame, both axes together
        }
        default: return false;
    }
}

// Merges the pads in the order they were added. Each stick goes in just before its pad's frame is
// taken, so that frame sees the latest position of both axes.
PadState::Frame WindowGamepad::TakeFrame() {
    PadState::Frame all;
    for (Pad& pad : pads_) {
        pad.state.SetStick(pad.stickX, pad.stickY);
        const PadState::Frame f = pad.state.TakeFrame();
        // Presses past kMaxPresses are dropped. The later pads are still asked for their frames,
        // and their Shift flags still count.
        for (int i = 0; i < f.count && all.count < PadState::kMaxPresses; ++i)
            all.presses[all.count++] = f.presses[i];
        all.shift |= f.shift;
    }
    return all;
}
