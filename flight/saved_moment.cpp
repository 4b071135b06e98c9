// SPDX-License-Identifier: GPL-2.0-or-later
// Saving every module's state at a frame end and putting it back.
#include "flight/saved_moment.h"

#include <cstring>

#include "host/host.h"

// Copies the live globals into s, overwriting whatever it held; RestoreMoment mirrors this list,
// so state added to one must be added to the other.
void SaveMoment(SavedMoment& s) {
    s.flight = flight;
    s.font = font;
    s.panel = panel;
    s.graphicsStart = graphicsStart;
    s.graphics = graphics;
    s.keyboard = host_memory::keys;
    s.speaker = speaker;
    SaveSpeakerLog(s.speakerLog);
    s.frameNumber = FrameNumber();
    // The length is that of the member array, kScreenPixels bytes, all of which ScreenPixels()
    // must provide.
    std::memcpy(s.screen, ScreenPixels(), sizeof s.screen);
}

// Reads s without changing it, so one saved moment can be restored repeatedly.
void RestoreMoment(const SavedMoment& s) {
    flight = s.flight;
    font = s.font;
    panel = s.panel;
    graphicsStart = s.graphicsStart;
    graphics = s.graphics;
    host_memory::keys = s.keyboard;
    speaker = s.speaker;
    RestoreSpeakerLog(s.speakerLog);
    SetFrameNumber(s.frameNumber);
    PutBackScreen(s.screen);
}
