// The program's entry point: the port's options, the host, the graphics start, the flight, exit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "flight/flight.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "shell/png.h"
#include "shell/frame_end.h"
#include "shell/options.h"
#include "shell/screenshot.h"
#include "shell/script.h"
#include "shell/startup.h"
#include "shell/trace.h"

#ifdef WARPFIELD_HAVE_SDL
#include "host/sdl/sdl_host.h"
#endif

namespace {

// Kept past Exit, which runs the exit hooks and closes the host but unwinds nothing.
std::unique_ptr<Host> host;
Script script;

[[noreturn]] void Fail(const std::string& line) {
    std::fprintf(stderr, "warpfield: %s\n", line.c_str());
    Exit(2);
}

// Both only set an atomic flag, which is safe in a signal handler.
void OnInterrupt(int) {
    RequestBreak();
}
void OnTerminate(int) {
    RequestEnd();
}

void InstallSignalHandlers() {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnTerminate;
    sigaction(SIGTERM, &action, nullptr);
}

bool WriteSnapshot(const std::string& path, std::string* error) {
    return WritePalettePng(path, kScreenWidth, kScreenHeight, ScreenPixels(), error);
}

// WARPFIELD_MEMORY_AT=F: the memory in use after frame F and after the last frame goes to
// stderr (for the soak).
uint32_t MemoryReportFrame() {
    const char* text = std::getenv("WARPFIELD_MEMORY_AT");
    uint32_t frame = 0;
    if (text && *text && !ParseFrameNumber(text, frame))
        Fail("WARPFIELD_MEMORY_AT must be a frame number, 1 or more");
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, &error))
        Fail(error);
    if (options.help) {
        std::fputs(HelpText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
#ifndef WARPFIELD_HAVE_SDL
    if (!options.headless) Fail("built without the window host; use --headless");
#endif
    const uint32_t memoryReportFrame = MemoryReportFrame();
    if (!options.scriptPath.empty() && !LoadScript(options.scriptPath, script, &error)) Fail(error);
    InstallSignalHandlers();
    if (!options.tracePath.empty() && !OpenTrace(options.tracePath, &error)) Fail(error);
    if (!options.recordPath.empty() && !OpenRecord(options.recordPath, &error)) Fail(error);
    SetCommandLine(options.arguments);

    if (options.headless) {
        host = MakeHeadlessHost(options.adapter);
    } else {
#ifdef WARPFIELD_HAVE_SDL
        WindowSettings window;
        window.fps = options.fps;
        window.fullscreen = options.fullscreen;
        window.squarePixels = options.squarePixels;
        window.scale = options.scale;
        window.mute = options.mute;
        window.adapter = options.adapter;
        window.screenshot = TakeScreenshot;
        host = MakeWindowHost(window);
#endif
    }
    SetHost(host.get());
    SetInstalledAdapter(host->Open());
    InstallFrameEnd({options.frames, &script, memoryReportFrame, WriteSnapshot});

    StartGraphics();
    // Checked once the graphics are up, so that a failed start still ends as it always does.
    if (options.headless && options.frames == 0 && !script.hasEsc && !script.hasEnd)
        Fail(
            "a headless run needs --frames N, or a script with an Esc key or an end; "
            "it would never end");
    RunFlight();
    SetTextMode(3);
    Exit(0);
}
