// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keys and events on SDL2, as keys for the flight and actions for the window.
#include "host/sdl/window_input.h"

#include "host/host.h"
#include "host/pc_keys.h"
#include "host/sdl/sdl_keys.h"

WindowAction WindowInput::Take(const SDL_Event& e, bool paused) {
    switch (e.type) {
        case SDL_QUIT: return WindowAction::kClose;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: return WindowAction::kClose;
                // The key up may go to another window, which would leave Shift stuck down. After
                // this the next DeliverShift passes on the gamepad's Shift alone.
                case SDL_WINDOWEVENT_FOCUS_LOST: shiftHeld_ = shiftPressed_ = 0; break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: return WindowAction::kRedrawWhole;
                default: break;
            }
            return WindowAction::kNone;
        case SDL_KEYDOWN: return TakeKeyDown(e.key, paused);
        case SDL_KEYUP:
            // Only the held bit goes. The pressed bit stays until DeliverShift has passed it on,
            // or a quick tap would be lost.
            if (e.key.keysym.scancode == SDL_SCANCODE_LSHIFT) shiftHeld_ &= ~kLeftShift;
            if (e.key.keysym.scancode == SDL_SCANCODE_RSHIFT) shiftHeld_ &= ~kRightShift;
            return WindowAction::kNone;
        case SDL_RENDER_DEVICE_RESET: return WindowAction::kDeviceReset;
        default: return WindowAction::kNone;
    }
}

WindowAction WindowInput::TakeKeyDown(const SDL_KeyboardEvent& key, bool paused) {
    // Shift itself never reaches TakePress, so it neither types a key nor ends a pause. Left and
    // right have a bit each, so letting go of one leaves the other held.
    if (key.keysym.scancode == SDL_SCANCODE_LSHIFT || key.keysym.scancode == SDL_SCANCODE_RSHIFT) {
        const uint8_t bit = key.keysym.scancode == SDL_SCANCODE_LSHIFT ? kLeftShift : kRightShift;
        shiftHeld_ |= bit;
        shiftPressed_ |= bit;
        return WindowAction::kNone;
    }
    return TakePress(PcKeyFromSdl(key.keysym.sym, key.keysym.scancode),
                     PcModifiersFromSdl(key.keysym.mod), key.repeat == 0, paused);
}

// The window's own keys are settled first and so work during a pause too; only what is left can
// end the pause or reach the flight's keyboard.
WindowAction WindowInput::TakePress(PcKey pcKey, uint8_t modifiers, bool first, bool paused) {
    const PcKeyAction action = TranslatePcKey(pcKey, modifiers);
    // A repeat of a window key gives kNone and goes no further, so holding F11 switches full
    // screen once instead of back and forth.
    const auto once = [first](WindowAction a) { return first ? a : WindowAction::kNone; };
    switch (action.kind) {
        case PcKeyKind::FullScreen: return once(WindowAction::kFullScreen);
        case PcKeyKind::Screenshot: return once(WindowAction::kScreenshot);
        case PcKeyKind::Record: return once(WindowAction::kRecord);
        // Stands before the pause test, so the flight gets the break even while paused.
        case PcKeyKind::Break: RequestBreak(); return WindowAction::kBreak;
        // The same key starts and ends a pause, told apart by paused. Its repeats do nothing, so
        // holding it does not flip the pause.
        case PcKeyKind::Pause: return once(paused ? WindowAction::kEndPause : WindowAction::kPause);
        case PcKeyKind::KeyList: return once(WindowAction::kKeyList);
        default: break;
    }
    if (paused)  // the key that ends a pause is swallowed, as the BIOS did
        return EndsPause(pcKey) ? WindowAction::kEndPause : WindowAction::kNone;
    if (action.kind == PcKeyKind::Char) PushKey(action.code);
    if (action.kind == PcKeyKind::Extended) PushExtendedKey(action.code);
    return WindowAction::kNone;
}

void WindowInput::DeliverShift() {
    // A tap between two frames still counts for one frame, as the flight polls the keys often.
    const uint8_t flags = shiftHeld_ | shiftPressed_ | padShift_;
    shiftPressed_ = 0;
    if (flags == shiftDelivered_) return;  // otherwise a script's Shift state stays as it is
    SetShiftFlags(flags);
    shiftDelivered_ = flags;
}
