// SPDX-License-Identifier: GPL-2.0-or-later
// Windows of other programs that the flight is drawn in (a screen saver's preview), and a
// message shown in a box of the system's own.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A window of the program's own inside parent, covering its inside, for the flight to be drawn
// in; 0 with the reason in why when parent is no window. Windows: a child window, gone with its
// parent. Elsewhere the parent itself is given back, to be drawn in directly.
uint64_t MakeChildWindow(uint64_t parent, std::string& why);

// False once the window has been destroyed (Windows); true elsewhere, where a window that went
// away is noticed by the window host itself.
bool WindowExists(uint64_t window);

// The text in a message box with the title, waiting until it is closed (Windows); elsewhere the
// title and the text on standard output.
void ShowMessage(const std::string& title, const std::string& text);

}  // namespace platform
