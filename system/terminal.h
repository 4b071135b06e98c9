// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the program's standard error is a terminal, for lines that only a person watching
// wants (a capture's progress): one implementation for POSIX systems and one for Windows.
#pragma once

namespace platform {

bool StandardErrorIsTerminal();

}  // namespace platform
