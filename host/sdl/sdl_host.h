// The window host: a real window, keyboard, PC-speaker sound and pacing (SDL2 behind this header).
#pragma once

#include <cstdint>
#include <memory>

#include "host/host.h"

struct WindowSettings {
    int fps = 70;               // frames a second; 0 runs unpaced
    bool fullscreen = false;    // start in desktop full screen
    bool squarePixels = false;  // --aspect square: no 4:3 correction
    int scale = 0;              // window = scale x (640 x 480); 0 picks the largest that fits
    bool mute = false;
    int16_t adapter = kAdapterVGA;  // the adapter the window stands for, or kNoAdapter
    void (*screenshot)(bool squarePixels) = nullptr;  // F12, PrintScreen: the shell saves the shot
};

// The window host. Open() returns kNoAdapter when no window can be opened.
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings);
