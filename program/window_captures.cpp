// SPDX-License-Identifier: GPL-2.0-or-later
// The window's captures: the folders made, the files saved, and what the window says of them.
#include "program/window_captures.h"

#include <cstdio>

#include "output/capture_folders.h"
#include "output/printable.h"
#include "output/screenshot.h"
#include "output/video/video.h"
#include "system/files.h"

namespace {

std::string captureFolder;
bool recording = false;  // Ctrl+F12's recording runs

void SayOnStandardError(const std::string& line) {
    std::fprintf(stderr, "warpfield: %s\n", line.c_str());
    std::fflush(stderr);
}

// The folder for a kind of capture, made when needed; "" with *message saying why not, and the
// line on stderr.
std::string ReadyFolder(CaptureKind kind, std::string* message) {
    const bool shot = kind == CaptureKind::kScreenshot;
    const std::string folder = CaptureFolder(kind, captureFolder);
    std::string why;
    if (folder.empty()) {
        why = std::string("no home folder is known for the ") + (shot ? "pictures" : "videos") +
              " (set capture-folder)";
    } else if (MakeCaptureFolder(folder, &why)) {
        int error = 0;
        if (platform::CanCreateIn(folder, error)) return folder;
        why = Printable(folder) + ": " + platform::ErrorText(error);
    }
    *message = (shot ? "Cannot save: " : "Cannot record: ") + ShownWithHome(why);
    SayOnStandardError((shot ? "cannot save the screenshot: " : "cannot record: ") + why);
    return "";
}

}  // namespace

void SetCaptureFolder(const std::string& folder) {
    captureFolder = folder;
}

std::string ShownReason(const std::string& error) {
    std::string reason = error;
    // The PNG writer's own lines name no kind: "cannot write PATH: why".
    for (const char* lead : {"cannot write screenshot ", "cannot write video ", "cannot write "})
        if (reason.rfind(lead, 0) == 0) reason.erase(0, std::string(lead).size());
    return ShownWithHome(reason);
}

std::string SaveWindowScreenshot(const uint8_t* rgb, int width, int height) {
    std::string message;
    const std::string folder = ReadyFolder(CaptureKind::kScreenshot, &message);
    if (folder.empty()) return message;
    std::string name, error;
    if (!SaveScreenshot(folder, rgb, width, height, &name, &error)) {
        SayOnStandardError(error);
        return "Cannot save: " + ShownReason(error);
    }
    return "Saved " + ShownWithHome(Printable(platform::JoinPath(folder, name)));
}

bool ToggleWindowRecording(std::string* message) {
#ifdef WARPFIELD_NO_VIDEO_CAPTURE
    *message = "Recording needs the video capture, which this build lacks";
    SayOnStandardError("this build has no video capture: no Ctrl+F12 recording");
    return false;
#else
    std::string file, error;
    // Only a start needs the folder; the end completes the recording where it began.
    std::string folder;
    if (!recording) {
        folder = ReadyFolder(CaptureKind::kRecording, message);
        if (folder.empty()) return false;
    }
    const bool wasRecording = recording;
    recording = ToggleRecording(folder, &file, &error);
    if (!error.empty())
        *message =
            std::string(wasRecording ? "Cannot save: " : "Cannot record: ") + ShownReason(error);
    else
        *message = (recording ? "Recording " : "Saved ") + ShownWithHome(Printable(file));
    return recording;
#endif
}

bool WindowRecordingGoesOn(std::string* message) {
    std::string error;
    if (RecordingGoesOn(&error)) return true;
    *message = "Recording stopped: " + ShownReason(error);
    recording = false;
    return false;
}
