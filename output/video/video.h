// Video captures of the flight as the program asks for them: --video from the first frame, and
// the window's recording key. Where there are plug-ins these calls are the loader's
// (program/plugins.cpp), passed on to the capture (output/video/video_capture.h) in
// warpfield-video.so; elsewhere a stand-in refuses them (output/video/video_capture_none.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/clock.h"
#include "output/video/video_format.h"
#include "sound/speaker_synth.h"

constexpr int kDefaultVideoScale = 2;  // 1280 x 960: PictureSizeAt (picture/picture_size.h)
constexpr int kMaxVideoScale = 8;
// The pictures a second a video may have: the flight's own tick, or 60 for players and sites
// that take no other (frames left out evenly: 6 of every 7 kept).
constexpr int kVideoFpsChoices[] = {kTickRate, 60};

struct VideoSettings {
    int scale = kDefaultVideoScale;
    // Pictures a second, one of kVideoFpsChoices; the recording key's format (--video's goes
    // by its name).
    int fps = kTickRate;
    VideoFormat format = VideoFormat::kMp4;
    SoundSettings sound;    // the speaker as --wav would write it
    uint64_t frames = 0;    // the frames the run has at most, for the progress line; 0 unknown
    bool progress = false;  // the progress line on stderr
};

// --video FILE: opened before the first frame, the container and codecs by the extension; each
// frame end from frame 0 adds the screen, shown at its tick, and the frame's sound. The file
// takes its name when the run ends as the flight does, by Esc, by Ctrl-C or by SIGTERM; a run
// that fails leaves none. A write that fails ends the run (one line, exit 2). False with one
// line in *error.
bool OpenVideo(const std::string& path, const VideoSettings& settings, std::string* error);

// At each frame end, after the snapshots: every capture under way takes the frame.
void CaptureVideoFrames();

// The window's Ctrl+F12: starts a recording, warpfield-NNNN.mp4 (or the settings' format) in
// folder (the first free number that is no output of the run, the next one should the name be
// taken by the end), with these settings, from the next frame on, or completes the one under
// way. True while recording; *file the recording started or completed, else *error why not
// (also on stderr), and the flight flies on.
void SetRecordingSettings(const VideoSettings& settings);
bool ToggleRecording(const std::string& folder, std::string* file, std::string* error);
// False once the recording key's capture has stopped by itself (a write that failed), *error
// then why; true while it goes on or when there is none.
bool RecordingGoesOn(std::string* error);
