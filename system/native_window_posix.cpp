// SPDX-License-Identifier: GPL-2.0-or-later
// Windows of other programs and message boxes on POSIX systems: the window is drawn in as it
// is, the message goes to standard output.
#include "system/native_window.h"

#include <cstdio>

namespace platform {

uint64_t MakeChildWindow(uint64_t parent, std::string&) {
    return parent;
}

bool WindowExists(uint64_t) {
    return true;
}

void ShowMessage(const std::string& title, const std::string& text) {
    std::printf("%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stdout);
}

}  // namespace platform
