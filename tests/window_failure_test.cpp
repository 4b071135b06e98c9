// SPDX-License-Identifier: GPL-2.0-or-later
// The line that says why no window opened, for each way the display variables can be found.
#ifdef WARPFIELD_HAVE_SDL

#include <gtest/gtest.h>

#include <string>

#include "host/sdl/window_failure.h"

#ifndef _WIN32
// A variable set to nothing counts as not set; SDL's error comes in brackets after the cause.
TEST(NoWindowReasonTest, NamesWhatWasTriedAndWhatToTry) {
    struct Case {
        const char *display, *wayland, *driver;
        std::string error, line;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "",
         "DISPLAY and WAYLAND_DISPLAY are not set; run with --headless, or set DISPLAY"},
        {"", "", "", "x",
         "DISPLAY and WAYLAND_DISPLAY are not set; run with --headless, or set DISPLAY"},
        {":1", nullptr, nullptr, "",
         "cannot open the display DISPLAY=:1; run with --headless, or set DISPLAY to a running "
         "display"},
        {"", "wayland-0", "", "No such file",
         "cannot open the display WAYLAND_DISPLAY=wayland-0 (No such file); run with --headless, "
         "or set DISPLAY to a running display"},
        {":1", "wayland-0", nullptr, "",
         "cannot open the display DISPLAY=:1 nor WAYLAND_DISPLAY=wayland-0; run with "
         "--headless, or set DISPLAY to a running display"},
        {":1", nullptr, "kmsdrm", "not available",
         "the video driver SDL_VIDEODRIVER=kmsdrm gave none (not available); run with "
         "--headless, or unset SDL_VIDEODRIVER"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoWindowReason(c.display, c.wayland, c.driver, c.error), c.line) << c.line;
}
#endif

#endif  // WARPFIELD_HAVE_SDL
