// SPDX-License-Identifier: GPL-2.0-or-later
// The flight as WebAssembly with the headless host, for bench/web/flight_bench.mjs: frames
// (argument 1) at a star count (argument 2) flown as `warpfield --headless --frames N COUNT`
// flies them, and the microseconds a frame on stdout.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/console.h"
#include "dos/graphics.h"
#include "flight/flight.h"
#include "flight/graphics_start.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "program/frame_end.h"
#include "program/reset.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "flight_headless: usage: flight_headless FRAMES COUNT\n");
        return 2;
    }
    const unsigned frames = static_cast<unsigned>(std::atoi(argv[1]));
    ResetToPowerOn();
    SetCommandLine({argv[2]});
    static HeadlessHost host(kAdapterVGA);
    SetHost(&host);
    SetInstalledAdapter(host.Open());
    InstallFrameEnd({frames});
    const auto start = std::chrono::steady_clock::now();
    StartGraphics();
    RunFlight();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", spent.count() / frames);
    return 0;
}
