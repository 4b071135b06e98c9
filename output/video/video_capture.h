// The video capture itself, on FFmpeg's libraries: what the calls of output/video/video.h do,
// under names of its own, reached through the plug-in's table (output/video/video_plugin.h)
// or called directly by the tests.
#pragma once

#include <string>

#include "output/video/video.h"

// OpenVideo: the --video capture opened.
bool OpenVideoCapture(const std::string& path, const VideoSettings& settings, std::string* error);
// CaptureVideoFrames: every capture under way takes the frame.
void AddFrameToVideoCaptures();
// SetRecordingSettings, ToggleRecording and RecordingGoesOn: the recording key's capture.
void SetVideoCaptureRecordingSettings(const VideoSettings& settings);
bool ToggleVideoCaptureRecording(const std::string& folder, std::string* file, std::string* error);
bool VideoCaptureRecordingGoesOn(std::string* error);
