// SPDX-License-Identifier: GPL-2.0-or-later
// The window host plug-in's one exported symbol: the table of what it offers the program.
#include "host/sdl/window_plugin.h"

extern "C" __attribute__((visibility("default"))) const WindowPlugin* warpfield_window_plugin() {
    static const WindowPlugin plugin{WARPFIELD_VERSION, MakeWindowHost};
    return &plugin;
}
