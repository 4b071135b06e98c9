// SPDX-License-Identifier: GPL-2.0-or-later
// The line that says why no window opened, and what to try instead.
#include "host/sdl/window_failure.h"

namespace {

// Tests the pointer before reading through it, so nullptr and "" both come out as not set.
bool Set(const char* value) {
    return value && *value;
}

// An error "x" turns "line" into "line (x)"; an empty one adds no empty brackets.
std::string WithError(std::string line, const std::string& sdlError) {
    return sdlError.empty() ? line : line + " (" + sdlError + ")";
}

}  // namespace

std::string NoWindowReason(const char* display, const char* waylandDisplay, const char* driver,
                           const std::string& sdlError) {
    constexpr const char* kHeadless = "; run with --headless";
    // A driver asked for by name comes first: the reason then names only that driver, whatever the
    // display variables hold.
    if (Set(driver))
        return WithError("the video driver SDL_VIDEODRIVER=" + std::string(driver) +
                             " gave none",
                         sdlError) +
               kHeadless + ", or unset SDL_VIDEODRIVER";
#ifdef _WIN32
    (void)display;  // Windows has a display whenever it has a desktop
    (void)waylandDisplay;
    return WithError("the display gave none", sdlError) + kHeadless;
#else
    if (!Set(display) && !Set(waylandDisplay))
        return std::string("DISPLAY and WAYLAND_DISPLAY are not set") + kHeadless +
               ", or set DISPLAY";
    std::string tried;
    // One of the two is set by now, so the text names at least one: ":0" and "wayland-0" give
    // "DISPLAY=:0 nor WAYLAND_DISPLAY=wayland-0".
    if (Set(display)) tried = "DISPLAY=" + std::string(display);
    if (Set(waylandDisplay))
        tried += (tried.empty() ? "" : " nor ") + std::string("WAYLAND_DISPLAY=") + waylandDisplay;
    return WithError("cannot open the display " + tried, sdlError) + kHeadless +
           ", or set DISPLAY to a running display";
#endif
}
