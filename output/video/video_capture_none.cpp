// Stands in for the video capture in a build without FFmpeg's libraries and plug-ins (the
// Windows build): the program's video calls of output/video/video.h, refused.
#include <cstdio>
#include <string>

#include "output/video/video.h"

namespace {
constexpr const char* kNoVideoCapture = "Recording needs the video capture, which this build lacks";
}  // namespace

bool OpenVideo(const std::string& path, const VideoSettings& /*settings*/, std::string* error) {
    if (error) *error = "cannot write video " + path + ": this build has no video capture";
    return false;
}

void CaptureVideoFrames() {}

void SetRecordingSettings(const VideoSettings& /*settings*/) {}

bool ToggleRecording(const std::string& /*folder*/, std::string* /*file*/, std::string* error) {
    *error = kNoVideoCapture;
    std::fprintf(stderr, "warpfield: %s\n", error->c_str());
    return false;
}

bool RecordingGoesOn(std::string* /*error*/) {
    return true;
}
