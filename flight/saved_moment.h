// A moment of a run: every module's state at a frame end, saved to go back to it later.
#pragma once

#include <cstdint>

#include "dos/graphics.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/state.h"
#include "panel/panel.h"

// What the flight, the panel, the font and the DOS services hold, with the host memory under them
// (screen, key queue, the frame's speaker changes, bells and star steps). Not part of it: the
// host, the frame-end handler and what it writes (trace, record, sound, video), the command
// line (read once, at set-up), the exit hooks, a pending break or end request. Large: keep it
// on the heap.
struct SavedMoment {
    FlightState flight;
    uint32_t randomSeed;
    uint8_t fontSize;
    int16_t textColour, fontPenX;
    bool panelHidden;
    uint8_t fieldWidth;
    ViewPortType savedWindow;
    PanelDrawing panelDrawing;
    int16_t graphDriver, graphMode;
    uint32_t frameNumber;
    GraphicsState graphics;
    KeyboardState keyboard;
    SpeakerState speaker;
};

void SaveMoment(SavedMoment& state);
// Back to the saved moment: the next frame flown is the one after it, as if never left.
void RestoreMoment(const SavedMoment& state);
