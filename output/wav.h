// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's sound as a WAV file: the speaker's changes of each frame over the frame's tick.
#pragma once

#include <string>

#include "sound/speaker_synth.h"

// Opens the capture before the flight starts: the samples go to a temporary file beside path,
// which takes the name when the run ends. A pipe or a device (an existing path that is not a
// regular file) gets a stream: its header's sizes are 0xFFFFFFFF, and the samples follow as
// they come. False with one line in *error.
bool OpenWav(const std::string& path, const SoundSettings& sound, std::string* error);
bool WavOpen();
// At each frame end: the frame's speaker changes and bells, each at its star step's share of
// the frame's tick, so that the file is the same for the same flight in every host.
void CaptureFrameSound();
// The end: the changes made after the last frame, the fade, the header; then the name.
// Runs at exit too. False with one line in *error.
bool CloseWav(std::string* error);
