// SPDX-License-Identifier: GPL-2.0-or-later
// The page writes no files: the flight's sound goes to the worklet only, and no WAV is captured.
#include "output/wav.h"

void CaptureFrameSound() {}
