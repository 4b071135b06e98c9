// The video capture module's one exported symbol: the table of what it offers the program.
#include "output/video/video_module.h"

extern "C" __attribute__((visibility("default"))) const VideoModule* warpfield_video_module() {
    static const VideoModule module{WARPFIELD_VERSION, OpenVideo, CaptureVideoFrames,
                                    SetRecordingSettings, ToggleRecording};
    return &module;
}
