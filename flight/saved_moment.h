// SPDX-License-Identifier: GPL-2.0-or-later
// A moment of a run: every module's state at a frame end, saved to go back to it later.
#pragma once

#include <cstdint>

#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/graphics_start.h"
#include "flight/state.h"
#include "font/font.h"
#include "panel/panel.h"

// What the flight, the panel, the font and the DOS services hold, each module's state as one
// struct, with the host memory under them (screen, key queue, the frame's speaker changes, bells
// and star steps). Not part of it: the host, the frame-end handler and what it writes (trace,
// record, sound, video), the command line (read once, at set-up), the exit hooks, a pending
// break or end request. Large: keep it on the heap.
struct SavedMoment {
    FlightState flight;  // with the random seed
    TextState font;
    PanelState panel;
    GraphicsStart graphicsStart;
    GraphicsState graphics;
    KeyboardState keyboard;
    SpeakerState speaker;
    SpeakerLog speakerLog;
    uint32_t frameNumber;
    uint8_t screen[kScreenPixels];
};

void SaveMoment(SavedMoment& state);
// Back to the saved moment: the next frame flown is the one after it, as if never left.
void RestoreMoment(const SavedMoment& state);
