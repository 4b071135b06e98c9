// SPDX-License-Identifier: GPL-2.0-or-later
// The window's size and place kept from one run to the next: the state file's text, whether a
// kept place still fits the displays, and the size of a first window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/sdl/window_layout.h"

struct WindowPlace {
    int display = 0;          // the display it was on, counted from 0
    PictureRect rect;         // the window's inside, on the desktop (as SDL places windows)
    bool fullscreen = false;  // it was in full screen; rect is where it goes back to
    bool operator==(const WindowPlace&) const = default;
};

// The state file's lines: "key = value" for display, x, y, width, height and fullscreen.
std::string WindowStateText(const WindowPlace& place);
// The place a state file gives; false with the reason (and its line) in *why when the text is
// not one this program writes.
bool ParseWindowState(std::string_view text, WindowPlace& place, std::string* why);

// Whether the window fits, whole, on the display it names among the displays' bounds now.
bool PlaceFits(const WindowPlace& place, const std::vector<PictureRect>& displays);

// The size of a window that has none kept: the picture's shape (4:3, or 640 : 200 with square
// pixels) as large as fits 80% of the usable area's width and height; never smaller than
// 640 x 480 (640 x 200) where that fits the usable area.
void FirstWindowSize(int usableWidth, int usableHeight, bool squarePixels, int& width, int& height);
