// The video capture's entry point in its module, warpfield-video.so, as the program loads it.
#pragma once

#include <string>

#include "output/video/video.h"

constexpr char kVideoModuleFile[] = "warpfield-video.so";
constexpr char kVideoModuleEntry[] = "warpfield_video_module";

// The capture's calls of output/video/video.h, from the module; version as for the window host's.
struct VideoModule {
    const char* version;
    bool (*openVideo)(const std::string& path, const VideoSettings& settings, std::string* error);
    void (*captureVideoFrames)();
    void (*setRecordingSettings)(const VideoSettings& settings);
    bool (*toggleRecording)();
};

extern "C" const VideoModule* warpfield_video_module();
