// Video captures of the flight: --video from the first frame, and the window's recording key.
#pragma once

#include <cstdint>
#include <string>

#include "host/speaker_synth.h"

constexpr int kDefaultVideoScale = 2;  // 1280 x 960
constexpr int kMaxVideoScale = 8;

// The picture's size at a scale: N x (640 x 480), the screen at 4:3 as the window shows it.
void VideoSize(int scale, int& width, int& height);

struct VideoSettings {
    int scale = kDefaultVideoScale;
    SoundSettings sound;    // the speaker as --wav would write it
    uint64_t frames = 0;    // the frames the run has at most, for the progress line; 0 unknown
    bool progress = false;  // the progress line on stderr
};

// --video FILE: opened before the first frame, the container and codecs by the extension; each
// frame end from frame 0 adds the screen, shown at frame / 70 s, and the frame's sound. The file
// takes its name when the run ends as the flight does, by Esc, by Ctrl-C or by SIGTERM; a run
// that fails leaves none. A write that fails ends the run (one line, exit 2). False with one
// line in *error.
bool OpenVideo(const std::string& path, const VideoSettings& settings, std::string* error);

// At each frame end, after the snapshots: every capture under way takes the frame.
void CaptureVideoFrames();

// The window's Ctrl+F12: starts a recording, warpfield-NNNN.mp4 in the current folder (the
// first free number that is no output of the run, the next one should the name be taken by
// the end), with these settings, from the next frame on, or completes the one under
// way. True while recording. A failure writes its line on stderr and the flight flies on.
void SetRecordingSettings(const VideoSettings& settings);
bool ToggleRecording();

// The first free name warpfield-NNNN.EXTENSION in dir (from 0001) that is no output of the
// run, or "" when all are taken.
std::string NextRecordingName(const std::string& dir, const std::string& extension);
