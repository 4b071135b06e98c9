// SPDX-License-Identifier: GPL-2.0-or-later
// Standard error as a terminal on POSIX systems.
#include <unistd.h>

#include "system/terminal.h"

namespace platform {

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
