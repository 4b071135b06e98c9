// SPDX-License-Identifier: GPL-2.0-or-later
// What the window host asks of X11 itself: is a window manager there, and surviving the loss of
// the window or of the display instead of being ended by Xlib.
#pragma once

#include <atomic>
#include <cstdint>

struct SDL_Window;

// True when the window is on X11 and no window manager runs there (none has announced itself
// on the root window), so that nobody acts on a request for full screen.
bool X11WithoutWindowManager(SDL_Window* window);

// True when the window is on an X server that offers no direct rendering (neither DRI3, DRI2
// nor NVIDIA's own GLX), as Xvfb or a display reached over the network: OpenGL there is drawn
// by the CPU (Mesa's software rasteriser), if at all.
bool X11WithoutDirectRendering(SDL_Window* window);

// The X display's root window (of its default screen), or 0 when there is no X display.
uint64_t X11RootWindow();

// From now on, the window destroyed by another client, or the display connection lost (the
// server gone, the client killed), sets *lost instead of ending the process with exit code 1
// as Xlib does by default. X errors on other resources go on to the handler before.
void X11WatchForLoss(SDL_Window* window, std::atomic<bool>* lost);
void X11StopWatching();
