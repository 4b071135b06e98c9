// SPDX-License-Identifier: GPL-2.0-or-later
// The page's gamepads (the browser's standard gamepad, polled by the page once a turn) as keys.
#include <emscripten.h>

#include <cstdint>

#include "host/gamepad.h"
#include "host/web/web_host.h"

namespace {

PadState pad;
uint32_t held = 0;         // the buttons down at the last poll
uint8_t shiftGiven = 0;    // the Shift keys the pad holds in the host

}  // namespace

extern "C" {

// The pads as they are now, all of them together: bit i of buttons for Gamepad.buttons[i]
// pressed (the triggers from half way), and the left stick from -32767 to 32767 (y positive
// downwards). Their presses go to the host as the keys they stand for, the triggers as the
// Shift keys.
EMSCRIPTEN_KEEPALIVE void WebPad(unsigned buttons, int x, int y) {
    WebHost* host = WebHost::Current();
    if (!host) return;
    for (unsigned b = 0; b < static_cast<unsigned>(PadButton::Count); ++b) {
        const uint32_t bit = 1u << b;
        if ((buttons ^ held) & bit) pad.SetButton(static_cast<PadButton>(b), buttons & bit);
    }
    held = buttons;
    pad.SetStick(x, y);
    const PadState::Frame f = pad.TakeFrame();
    for (const uint8_t bit : {kLeftShift, kRightShift})
        if ((f.shift ^ shiftGiven) & bit) host->ShiftKey(bit, f.shift & bit);
    shiftGiven = f.shift;
    for (int i = 0; i < f.count; ++i) host->KeyDown(f.presses[i].key, f.presses[i].modifiers);
}

}  // extern "C"
