// The page writes no files: the flight's sound goes to the worklet only, and no WAV is captured.
#include "shell/wav.h"

void CaptureFrameSound() {}
