// SPDX-License-Identifier: GPL-2.0-or-later
// The reset of every module to its start values, as at power-on.
#include "program/reset.h"

#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/flight.h"
#include "flight/graphics_start.h"
#include "host/host.h"
#include "program/frame_end.h"

void ResetToPowerOn() {
    ResetGraphics();
    ResetKeyboard();
    ResetSpeaker();
    ResetFrames();
    ResetFlight();
    ResetFrameEnd();
    graphicsStart = {};
}
