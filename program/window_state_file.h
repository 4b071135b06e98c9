// SPDX-License-Identifier: GPL-2.0-or-later
// The window state file: read at the start of a window run, written whole as the window closes.
#pragma once

#include <string>

// The file's text; empty when there is none (no file yet, or no place for one). A file that
// cannot be read is one warning line on stderr, and the run goes on without it.
std::string ReadWindowState(const std::string& path);
// The text written whole (a temporary, then renamed), the folders on the way made; a failure
// is one warning line on stderr.
void WriteWindowState(const std::string& path, const std::string& text);
