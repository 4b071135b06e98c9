// The window host: a real window, keyboard, PC-speaker sound and pacing (SDL2 behind this header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "sound/speaker_synth.h"

// WindowSettings::fps for frames on the display's vertical blank where it refreshes near the tick rate.
constexpr int kDisplayFps = -1;

struct WindowSettings {
    int fps = kTickRate;        // frames a second; 0 runs unpaced; or kDisplayFps
    bool fullscreen = false;    // start in desktop full screen
    bool squarePixels = false;  // --aspect square: no 4:3 correction
    int scale = 0;              // window = scale x (640 x 480); 0 picks the largest that fits
    bool mute = false;
    SoundSettings sound;        // --volume, --speaker-filter
    int16_t adapter = kAdapterVGA;  // the adapter the window stands for, or kNoAdapter
    // F12, PrintScreen: the program saves the picture as drawn (8-bit RGB, width x height) and
    // says what came of it (the file saved, or why not), which the window shows over the picture.
    std::string (*screenshot)(const uint8_t* rgb, int width, int height) = nullptr;
    // Ctrl+F12: the program's recording started or ended; true while it runs, *message shown.
    bool (*toggleRecording)(std::string* message) = nullptr;
    // Asked at each frame while recording: false once the recording has stopped by itself (a
    // failed write), *message then saying why.
    bool (*recordingGoesOn)(std::string* message) = nullptr;
    // Shown over the picture, never in the flight's screen: the hint for the first seconds,
    // and on H (or taken away) the list of keys, a line each. Empty: none.
    std::string hint;
    std::vector<std::string> keyList;
    // When given, what the sound card was given (48 kHz mono samples) is kept and handed over
    // at the end, to measure the playback; how it went is then reported on stderr.
    void (*soundPlayed)(const int16_t* samples, size_t count) = nullptr;
};

// The window host. Open() returns kNoAdapter when no window can be opened.
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings);
