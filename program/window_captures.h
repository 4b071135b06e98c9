// SPDX-License-Identifier: GPL-2.0-or-later
// The window's F12 and Ctrl+F12 as the program answers them: each capture into its folder, and
// the line the window shows over its picture for it.
#pragma once

#include <cstdint>
#include <string>

// The folder F12 and Ctrl+F12 save in (--capture-folder); empty for the user's own pictures and
// videos folders (output/capture_folders.h).
void SetCaptureFolder(const std::string& folder);

// F12: the picture as drawn saved under the next free name in the screenshots' folder, made
// when needed. What to show: "Saved ~/Pictures/warpfield/warpfield-0001.png", or "Cannot save:"
// and why (that also on stderr).
std::string SaveWindowScreenshot(const uint8_t* rgb, int width, int height);

// Ctrl+F12: a recording started in the videos' folder (made when needed), or the one under way
// completed. True while recording; *message "Recording ...", "Saved ...", or why not.
bool ToggleWindowRecording(std::string* message);

// At each frame while recording: false once the recording has stopped by itself, *message why.
bool WindowRecordingGoesOn(std::string* message);

// A capture's error line as the window shows it after "Cannot save: " and the like: the
// path and the reason, without the "cannot write screenshot " (or "cannot write ") the error
// lines begin with, the home folder as ~.
std::string ShownReason(const std::string& error);
