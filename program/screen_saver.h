// SPDX-License-Identifier: GPL-2.0-or-later
// The screen saver's start: the program named *.scr (Windows), XScreenSaver's window, and what a
// screen saver's run is (full screen, the autopilot, no sound unless asked).
#pragma once

#include <string>

#include "program/options.h"
#include "program/settings.h"

// True for a program file named *.scr in any case (as Windows starts a screen saver).
bool NamedAsScreenSaver(const std::string& programPath);

// The screen saver's run made of the options in effect: XSCREENSAVER_WINDOW (hexadecimal or
// decimal) for a window run that names no window of its own, full screen for --screensaver,
// no sound unless the command line or the settings file names mute, the autopilot flying
// unless a script gives the keys. False with one line in
// *error for a headless screen saver or a bad XSCREENSAVER_WINDOW.
bool MakeScreenSaverRun(const SettingsFile& settings, const Options& commandLine,
                        Options& options, std::string* error);

// The settings' message of a Windows screen saver (/c): where the settings file is and what
// it holds.
std::string ScreenSaverSettingsText(const std::string& settingsPath);
