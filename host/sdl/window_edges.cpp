// SPDX-License-Identifier: GPL-2.0-or-later
// The window's edges on SDL2 (and Xlib under X11): full screen and back, the window lost.
#include "host/sdl/window_edges.h"

#include "host/sdl/x11_window.h"

void WindowEdges::Watch(SDL_Window* window) {
    X11WatchForLoss(window, &lost_);
}

void WindowEdges::StopWatching() {
    X11StopWatching();
}

void WindowEdges::ToggleFullScreen(SDL_Window* window) {
    if (!fullscreen_) {
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    }
    fullscreen_ = !fullscreen_;
    if (fullscreen_ && X11WithoutWindowManager(window)) {
        // Nobody would act on a request for full screen, and SDL would go on drawing for a
        // display-sized window that never came: the window is made to cover the display.
        SDL_Rect display{0, 0, windowed_.w, windowed_.h};
        const int index = SDL_GetWindowDisplayIndex(window);
        SDL_GetDisplayBounds(index < 0 ? 0 : index, &display);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, display.x, display.y);
        SDL_SetWindowSize(window, display.w, display.h);
        SDL_RaiseWindow(window);
        byHand_ = true;
    } else if (fullscreen_) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        if (byHand_)
            SDL_SetWindowBordered(window, SDL_TRUE);
        else
            SDL_SetWindowFullscreen(window, 0);
        byHand_ = false;
        // The size and place it had, which not every window manager gives back.
        SDL_SetWindowSize(window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}
