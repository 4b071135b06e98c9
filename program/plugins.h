// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of the program kept in plug-ins beside it, loaded when first needed: the window host
// (warpfield-window.so) and the video capture (warpfield-video.so).
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "host/sdl/sdl_host.h"

// The window host from its plug-in; nullptr with one line in *error when the plug-in cannot be
// loaded.
std::unique_ptr<Host> MakeLoadedWindowHost(const WindowSettings& settings, std::string* error);

// Loads the video capture's plug-in now, so that a run asking for a video learns before it opens
// any file whether it can have one. False with one line in *error. The calls of output/video/video.h
// load it themselves when they first need it (the recording key).
bool LoadVideoCapture(std::string* error);
