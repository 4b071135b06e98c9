// SPDX-License-Identifier: GPL-2.0-or-later
// The window host: a real window, keyboard, PC-speaker sound and pacing (SDL2 behind this header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    std::string title = "warpfield";  // the window's title, before "(paused)" and the like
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
    // The screen saver. endOnInput: no pointer shown, and a key, a mouse button or the pointer
    // moved by more than kSaverPointerSlack pixels ends the run as closing the window does.
    // drawInto: another program's window to draw in (an X window's number, a Windows HWND),
    // inside a window of the host's own when insideDrawInto (ended when drawInto closes);
    // drawOnRoot: X11's root window. Either way nothing is grabbed and no focus taken.
    bool endOnInput = false;
    uint64_t drawInto = 0;
    bool insideDrawInto = false;
    bool drawOnRoot = false;
};

// How far the pointer may drift, in pixels each way, before it ends the screen saver.
constexpr int kSaverPointerSlack = 4;

// The window host. Open() returns kNoAdapter when no window can be opened.
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings);
