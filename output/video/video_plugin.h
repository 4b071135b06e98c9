// The video capture's entry point in its plug-in, warpfield-video.so, as the program loads it.
#pragma once

#include <string>

#include "output/video/video.h"

constexpr char kVideoPluginFile[] = "warpfield-video.so";
constexpr char kVideoPluginEntry[] = "warpfield_video_plugin";

// The capture's answers to the calls of output/video/video.h, one field for each; version as
// for the window host's.
struct VideoPlugin {
    const char* version;
    bool (*openVideo)(const std::string& path, const VideoSettings& settings, std::string* error);
    void (*captureVideoFrames)();
    void (*setRecordingSettings)(const VideoSettings& settings);
    bool (*toggleRecording)(const std::string& folder, std::string* file, std::string* error);
    bool (*recordingGoesOn)(std::string* error);
};

extern "C" const VideoPlugin* warpfield_video_plugin();
