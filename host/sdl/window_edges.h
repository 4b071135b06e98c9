// SPDX-License-Identifier: GPL-2.0-or-later
// The window's edges: full screen and back (made by hand where no window manager would act on
// it), and the window lost to another client or with the display.
#pragma once

#include <SDL.h>

#include <atomic>

class WindowEdges {
public:
    // From now on the loss of window is noticed instead of ending the process.
    void Watch(SDL_Window* window);
    // Once SDL is down: tearing down a window that went away raises X errors until then.
    void StopWatching();
    // The window destroyed by another client or the display connection lost: the run ends as
    // when the window is closed.
    bool Lost() const { return lost_.load(); }

    // Desktop full screen, or back to the size and place the window had.
    void ToggleFullScreen(SDL_Window* window);
    bool FullScreen() const { return fullscreen_; }
    // In full screen: the size and place it goes back to.
    const SDL_Rect& Windowed() const { return windowed_; }

private:
    bool fullscreen_ = false;
    bool byHand_ = false;            // no window manager: the window itself covers the display
    SDL_Rect windowed_{};            // where the window was before full screen
    std::atomic<bool> lost_{false};  // set from Xlib's handlers
};
