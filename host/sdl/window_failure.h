// SPDX-License-Identifier: GPL-2.0-or-later
// Why no window opened, as one line a user can act on.
#pragma once

#include <string>

// The reason, from the display variables as the program found them (nullptr or "" when not
// set), the video driver asked for by SDL_VIDEODRIVER (likewise), and SDL's own error ("" when
// none). Names what to try: --headless, or a display to set.
std::string NoWindowReason(const char* display, const char* waylandDisplay, const char* driver,
                           const std::string& sdlError);
