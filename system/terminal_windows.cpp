// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error as a terminal on Windows: a console the program writes to.
#include <io.h>

#include <cstdio>

#include "system/terminal.h"

namespace platform {

bool StandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace platform
