// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's entry point in its plug-in, warpfield-window.so, as the program loads it.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/sdl/sdl_host.h"

constexpr char kWindowPluginFile[] = "warpfield-window.so";
constexpr char kWindowPluginEntry[] = "warpfield_window_plugin";

// What the plug-in hands the program; version is the release it was built with, which must be
// the program's own (the settings and the host's interface are only the same within one build).
struct WindowPlugin {
    const char* version;
    std::unique_ptr<Host> (*makeWindowHost)(const WindowSettings& settings);
};

extern "C" const WindowPlugin* warpfield_window_plugin();
