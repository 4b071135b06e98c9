// SPDX-License-Identifier: GPL-2.0-or-later
// Where the window's captures go: the user's pictures and videos folders (the XDG user folders on
// POSIX systems, the known folders on Windows) with a warpfield folder in each, or a folder set.
#pragma once

#include <string>
#include <string_view>

enum class CaptureKind { kScreenshot, kRecording };

// The folder a user-dirs.dirs file (xdg-user-dirs' list of the user's folders) gives for key
// (XDG_PICTURES_DIR): its line key="$HOME/Pictures" or key="/absolute/path", backslash escapes
// taken; "" when the key has no such line. home stands for $HOME.
std::string UserDirFromFile(std::string_view text, std::string_view key, const std::string& home);

// The user's own folder for a kind of capture: on Windows the known folder (Pictures, Videos);
// elsewhere $XDG_PICTURES_DIR or $XDG_VIDEOS_DIR when absolute, else the user-dirs.dirs file's
// ($XDG_CONFIG_HOME/user-dirs.dirs, ~/.config/user-dirs.dirs), else ~/Pictures or ~/Videos;
// "" when no home is known.
std::string UserCaptureFolder(CaptureKind kind);

// The folder the window's captures of a kind go into: the one set (--capture-folder) when not
// empty, else the user's folder with warpfield in it; "" when there is none.
std::string CaptureFolder(CaptureKind kind, const std::string& set);

// Makes the folder and those above it that are missing. False with "FOLDER: why" in *error.
bool MakeCaptureFolder(const std::string& folder, std::string* error);

// A path, or a line holding paths, as the window's messages show it: the home folder as ~.
std::string ShownWithHome(const std::string& text);
