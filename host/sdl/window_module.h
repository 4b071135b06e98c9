// The window host's entry point in its module, warpfield-window.so, as the program loads it.
#pragma once

#include <memory>

#include "host/host.h"
#include "host/sdl/sdl_host.h"

constexpr char kWindowModuleFile[] = "warpfield-window.so";
constexpr char kWindowModuleEntry[] = "warpfield_window_module";

// What the module hands the program; version is the release it was built with, which must be
// the program's own (the settings and the host's interface are only the same within one build).
struct WindowModule {
    const char* version;
    std::unique_ptr<Host> (*makeWindowHost)(const WindowSettings& settings);
};

extern "C" const WindowModule* warpfield_window_module();
