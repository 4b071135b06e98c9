// The window host module's one exported symbol: the table of what it offers the program.
#include "host/sdl/window_module.h"

extern "C" __attribute__((visibility("default"))) const WindowModule* warpfield_window_module() {
    static const WindowModule module{WARPFIELD_VERSION, MakeWindowHost};
    return &module;
}
