// The window host: a real window, keyboard, PC-speaker sound and pacing (SDL2 behind this header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/clock.h"
#include "host/host.h"
#include "host/sdl/presentation.h"
#include "sound/speaker_synth.h"

// WindowSettings::fps for frames on the display's vertical blank where it refreshes near the tick rate.
constexpr int kDisplayFps = -1;

struct WindowSettings {
    int fps = kTickRate;        // frames a second; 0 runs unpaced; or kDisplayFps
    // At the tick rate (fps as it is by default): how the frames meet the display.
    Presentation presentation = Presentation::kAuto;
    bool fullscreen = false;    // start in desktop full screen
    bool squarePixels = false;  // --aspect square: no 4:3 correction
    int scale = 0;              // window = scale x (640 x 480); 0: the kept place, or a first one
    // With scale 0: the window state file's text (the size and place the window had at the
    // last exit, taken when it still fits the displays), and its path as shown (control bytes
    // as \xHH) in the warning about a text that is not a state file's.
    std::string keptState, statePath;
    // When given, handed the state file's new text as the window closes (not when it was lost).
    void (*keepState)(const std::string& text) = nullptr;
    bool mute = false;
    SoundSettings sound;        // --volume, --speaker-filter
    int16_t adapter = kAdapterVGA;  // the adapter the window stands for, or kNoAdapter
    // F12, PrintScreen: the shell saves the picture as drawn (8-bit RGB, width x height).
    void (*screenshot)(const uint8_t* rgb, int width, int height) = nullptr;
    bool (*toggleRecording)() = nullptr;  // Ctrl+F12: the shell's recording; true while it runs
    // When given, what the sound card was given (48 kHz mono samples) is kept and handed over
    // at the end, to measure the playback; how it went is then reported on stderr.
    void (*soundPlayed)(const int16_t* samples, size_t count) = nullptr;
};

// The window host. Open() returns kNoAdapter when no window can be opened.
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings);
