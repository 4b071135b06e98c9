// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry point: the port's options, the host, the graphics start, the flight, exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autopilot/autopilot.h"
#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "flight/flight.h"
#include "host/headless/headless_host.h"
#include "host/host.h"
#include "sound/wav_format.h"
#include "flight/star_count.h"
#include "program/autopilot_run.h"
#include "program/frame_end.h"
#include "program/key_help.h"
#include "program/options.h"
#include "output/output_files.h"
#include "output/printable.h"
#include "system/files.h"
#include "system/process.h"
#include "system/terminal.h"
#include "output/png.h"
#include "output/printable.h"
#include "output/screenshot.h"
#include "program/screen_saver.h"
#include "program/script.h"
#include "program/settings.h"
#include "program/window_captures.h"
#include "system/native_window.h"
#include "flight/graphics_start.h"
#include "output/trace.h"
#include "output/video/video.h"
#include "output/wav.h"

#ifdef WARPFIELD_HAVE_SDL
#include "host/sdl/sdl_host.h"
#include "program/window_state_file.h"
#endif
#ifdef WARPFIELD_PLUGINS
#include "program/plugins.h"
#endif

namespace {

// Kept past Exit, which runs the exit hooks and closes the host but unwinds nothing.
std::unique_ptr<Host> host;
Script script;
std::optional<Autopilot> autopilot;

[[noreturn]] void Fail(const std::string& line) {
    std::fprintf(stderr, "warpfield: %s\n", line.c_str());
    Exit(2);
}

// WARPFIELD_PLAYED_WAV=FILE: what the window host gave the sound card, as a WAV file, to measure
// the playback; "" when not asked for.
std::string playedSoundPath;

#ifdef WARPFIELD_HAVE_SDL
// Handed over by the window host at its end: the file written whole, a failure one line on
// stderr.
#ifdef WARPFIELD_HAVE_SDL
// The window state file, kept as the window closes.
std::string windowStatePath;
void KeepWindowState(const std::string& text) {
    WriteWindowState(windowStatePath, text);
}
#endif

void SavePlayedSound(const int16_t* samples, size_t count) {
    std::vector<uint8_t> bytes(kWavHeaderBytes + count * 2);
    WavHeader(count, bytes.data());
    WavBytes(samples, count, bytes.data() + kWavHeaderBytes);
    std::string error;
    if (!WriteWholeFile(playedSoundPath, "played sound", bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "warpfield: %s\n", error.c_str());
        std::fflush(stderr);
    }
}
#endif

// Why the window did not open, said after the graphics error that ends the run.
std::string noWindowReason;
void SayWhyNoWindow(int& /*code*/) {
    if (noWindowReason.empty()) return;
    std::fprintf(stderr, "warpfield: no window: %s\n", Printable(noWindowReason).c_str());
    std::fflush(stderr);
    noWindowReason.clear();
}

// Both only set an atomic flag, which is safe in a signal handler.
void OnInterrupt(int) {
    RequestBreak();
}
void OnTerminate(int) {
    RequestEnd();
}

// A signal that came while an output waited to open (a pipe without a reader) ends the run as
// it would at a frame's end: Ctrl-C as Ctrl-Break, SIGTERM and SIGHUP with exit 0.
void EndIfStopped() {
    if (host_memory::breakPending.load(std::memory_order_relaxed)) BreakExit();
    if (EndRequested()) Exit(0);
}

// A Ctrl-C that stopped a write waiting for a pipe's reader ends the run as Ctrl-Break does.
void BreakAtExit(int& code) {
    if (code != 0 || !host_memory::breakPending.load(std::memory_order_relaxed)) return;
    std::fputs("^C\n", stderr);
    code = 255;
}

// The help or version text; a failed write is exit 2, a reader that has gone exit 0.
int WriteText(std::string_view text, const char* what) {
    bool readerGone = false;
    std::string error;
    if (!WriteStandardOutput(text, what, &readerGone, &error)) Fail(error);
    return 0;
}

// Every file the run reads and writes, checked before any output is opened.
void CheckFiles(const Options& options) {
    OutputPlan plan;
    if (!options.scriptPath.empty()) plan.AddInput(options.scriptPath, "script");
    // Read by every window run, also when this one is headless.
    const std::string settings = SettingsPath();
    if (!settings.empty()) plan.AddInput(settings, "settings file");
    if (!options.tracePath.empty()) plan.AddOutput(options.tracePath, "trace", OutputKind::kLines);
    if (!options.recordPath.empty())
        plan.AddOutput(options.recordPath, "record", OutputKind::kLines);
    if (!options.wavPath.empty()) plan.AddOutput(options.wavPath, "sound", OutputKind::kWhole);
    if (!options.videoPath.empty())
        plan.AddOutput(options.videoPath, "video", OutputKind::kWhole);
    if (!options.headless && !playedSoundPath.empty())
        plan.AddOutput(playedSoundPath, "played sound", OutputKind::kWhole);
    for (const auto& [frame, entry] : script.frames)
        for (const std::string& snap : entry.snaps)
            plan.AddOutput(snap, "snapshot", OutputKind::kWhole);
    std::string error;
    if (!plan.Check(&error)) Fail(error);
    plan.Reserve();
}

// A script's snapshot: the screen as a palette PNG, written whole.
bool WriteSnapshot(const std::string& path, std::string* error) {
    const auto encode = [](const std::string& file, std::string* why) {
        return WritePalettePng(file, kScreenWidth, kScreenHeight, ScreenPixels(), why);
    };
    return WriteWholeFileVia(path, "snapshot", encode, error);
}

// The video's settings: its size and sound; on a terminal, headless, its progress out of the
// frames the run has at most (frame 0 and each frame to the last).
VideoSettings VideoSettingsFor(const Options& options, const SoundSettings& sound) {
    VideoSettings video;
    video.scale = options.videoScale;
    video.fps = options.videoFps;
    video.format = options.videoFormat;
    video.sound = sound;
    uint64_t last = options.frames;
    if (script.hasEnd && (last == 0 || script.endFrame < last)) last = script.endFrame;
    video.frames = last ? last + 1 : 0;
    video.progress = options.headless && platform::StandardErrorIsTerminal();
    return video;
}

// WARPFIELD_MEMORY_AT=F: the memory in use after frame F and after the last frame goes to
// stderr (for the soak).
// The star count the flight reads from the program's own command line.
int StarCountOf(const Options& options) {
    std::string tail;
    for (const std::string& a : options.arguments) tail += (tail.empty() ? "" : " ") + a;
    return StarCountFromTail(tail);
}

// --print-autopilot: the plan for the command line's count (as a headless run flies it),
// written as a script.
int PrintAutopilot(const Options& options) {
    if (options.frames == 0) Fail("--print-autopilot needs --frames N: the frames to write");
    return WriteText(
        AutopilotScript(*options.printAutopilot, StarCountOf(options), options.frames),
        "autopilot script");
}

// --autopilot (with no script) starts the autopilot, with a new seed when none was given.
void TakeAutopilot(Options& options, const Options& commandLine) {
    // A script on the command line takes the keys from an autopilot of the settings file.
    if (options.autopilot && !options.scriptPath.empty() && !commandLine.autopilot)
        options.autopilot = false;
    if (!options.autopilot) return;
    if (!options.scriptPath.empty())
        Fail("--autopilot and --script both give the keys; give one of them");
    const uint64_t seed = options.autopilotSeed ? *options.autopilotSeed : NewAutopilotSeed();
    options.autopilotSeed = seed;
    if (options.verbose)
        std::fprintf(stderr, "warpfield: autopilot seed %llu\n", static_cast<unsigned long long>(seed));
    autopilot.emplace(StartAutopilot(seed, StarCountOf(options)));
}

uint32_t MemoryReportFrame() {
    const char* text = std::getenv("WARPFIELD_MEMORY_AT");
    uint32_t frame = 0;
    if (text && *text && !ParseFrameNumber(text, frame))
        Fail("WARPFIELD_MEMORY_AT must be a frame number, 1 or more");
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    platform::StartProcess();
    std::vector<std::string> commandLine(argv + 1, argv + argc);
    Options options;
    std::string error;
    // Windows starts a screen saver, warpfield.scr, with its own arguments (/s, /p HWND, /c),
    // and no others: the run is that of the options they stand for, with the settings file's.
    const bool screenSaverFile = argc > 0 && NamedAsScreenSaver(argv[0]);
    Options saverStart;
    if (screenSaverFile) {
        if (!ParseScreenSaverArguments(commandLine, saverStart, &error)) Fail(error);
        if (saverStart.saverSettings) {
            platform::ShowMessage("warpfield", ScreenSaverSettingsText(SettingsPath()));
            return 0;
        }
        commandLine.clear();
    } else if (!ParseOptions(commandLine, options, &error)) {
        Fail(error);
    }
    if (options.help) return WriteText(HelpText(), "help text");
    if (options.version) return WriteText(VersionText(), "version line");
    if (options.printAutopilot) return PrintAutopilot(options);
    // Headless runs (tests, captures, benchmarks) depend on their command line alone.
    SettingsFile settings;
    const Options given = options;
    if (!options.headless) {
        if (!ReadSettings(SettingsPath(), settings, &error)) Fail(error);
        for (const std::string& warning : settings.warnings)
            std::fprintf(stderr, "warpfield: %s\n", warning.c_str());
        if (!ApplySettings(settings, commandLine, options, &error)) Fail(error);
        if (options.printConfig)
            return WriteText(PrintSettings(settings, given, options), "settings");
    } else if (options.printConfig) {
        return WriteText(PrintSettings(SettingsFile{}, options, options), "settings");
    }
    if (screenSaverFile) {
        options.screensaver = saverStart.screensaver;
        options.saverWindow = saverStart.saverWindow;
        options.saverPreview = saverStart.saverPreview;
    }
    if (!MakeScreenSaverRun(settings, given, options, &error)) Fail(error);
    TakeAutopilot(options, given);
#ifndef WARPFIELD_HAVE_SDL
    if (!options.headless) Fail("built without the window host; use --headless");
#endif
    const uint32_t memoryReportFrame = MemoryReportFrame();
    if (!options.scriptPath.empty() && !LoadScript(options.scriptPath, script, &error)) Fail(error);
    if (const char* played = std::getenv("WARPFIELD_PLAYED_WAV")) playedSoundPath = played;
    CheckFiles(options);
#ifdef WARPFIELD_PLUGINS
    // Before any file is opened: a run that cannot have its video changes none.
    if (!options.videoPath.empty() && !LoadVideoCapture(&error)) Fail(error);
#endif
    platform::CatchSignals(OnInterrupt, OnTerminate);
    const SoundSettings sound{options.volume, options.speakerFilter};
    SetCommandLine(options.arguments);

    if (options.headless) {
        host = MakeHeadlessHost(options.adapter);
    } else {
#ifdef WARPFIELD_HAVE_SDL
        WindowSettings window;
        window.fps = options.fps == kFpsDisplay ? kDisplayFps : options.fps;
        window.presentation = options.presentation;
        windowStatePath = platform::WindowStateFile();
        window.statePath = Printable(windowStatePath);
        // A screen saver's window is not the user's: it opens at no place kept from a flight,
        // and keeps none.
        if (options.scale == 0 && !options.SaverMode())
            window.keptState = ReadWindowState(windowStatePath);
        if (!options.SaverMode()) window.keepState = KeepWindowState;
        window.fullscreen = options.fullscreen;
        window.squarePixels = options.squarePixels;
        window.scale = options.scale;
        window.mute = options.mute;
        window.sound = sound;
        window.adapter = options.adapter;
        window.screenshot = SaveWindowScreenshot;
        window.toggleRecording = ToggleWindowRecording;
        window.recordingGoesOn = WindowRecordingGoesOn;
        SetCaptureFolder(options.captureFolder);
        if (autopilot) window.title = "warpfield - autopilot " + std::to_string(*options.autopilotSeed);
        window.endOnInput = options.screensaver && !options.saverWindow && !options.saverRoot;
        window.drawInto = options.saverWindow;
        window.insideDrawInto = options.saverPreview;
        window.drawOnRoot = options.saverRoot;
        // A screen saver shows the flight alone: nobody is at the keys to be told of them.
        const bool saver = options.screensaver || options.saverWindow || options.saverRoot;
        if (!saver) window.hint = KeyHintText("  ");
        window.keyList = KeyHelpLines();
        if (!playedSoundPath.empty()) window.soundPlayed = SavePlayedSound;
        SetRecordingSettings(VideoSettingsFor(options, sound));
#ifdef WARPFIELD_PLUGINS
        host = MakeLoadedWindowHost(window, &error);
        // As a window that cannot open ends the run, but with the reason.
        if (!host) {
            std::fprintf(stderr, "warpfield: %s\n", error.c_str());
            Exit(1);
        }
#else
        host = MakeWindowHost(window);
#endif
#endif
    }
    SetHost(host.get());
    const int16_t adapter = host->Open();
    if (adapter == kNoAdapter && options.adapter != kNoAdapter) {
        noWindowReason = host->NoScreenReason();
        AddExitHook(SayWhyNoWindow);
    }
    SetInstalledAdapter(adapter);
    // Where the user watches the terminal, the keys that matter first, once.
    if (!options.headless && !options.screensaver && !options.saverWindow && !options.saverRoot &&
        adapter != kNoAdapter && platform::StandardErrorIsTerminal())
        std::fprintf(stderr, "warpfield: %s\n", KeyHintText(", ").c_str());
    // Only --frames and the script can end a headless run.
    const bool mustEnd = options.headless && options.frames == 0;
    FrameEndSettings frameEnd{options.frames, &script, memoryReportFrame, mustEnd, WriteSnapshot,
                              CaptureVideoFrames};
    if (autopilot) frameEnd.autopilot = &*autopilot;
    InstallFrameEnd(frameEnd);

    StartGraphics();
    // Checked once the graphics are up, so that a failed start still ends as it always does.
    // The flight reads a frame's first key and discards the rest: only an Esc there ends it.
    if (mustEnd && !script.escLeads && !script.hasEnd)
        Fail(
            "a headless run needs --frames N, or a script with an end or with Esc as the first "
            "key of a frame; it would never end");
    // Opened only now: a run refused or failed before its first frame changes no file. The
    // whole files first (only their temporaries are made), then the line files, emptied once
    // all are open.
    AddExitHook(BreakAtExit);
    const auto failOpen = [](const std::string& line) {
        EndIfStopped();
        Fail(line);
    };
    if (!options.wavPath.empty() && !OpenWav(options.wavPath, sound, &error)) failOpen(error);
    if (!options.videoPath.empty() &&
        !OpenVideo(options.videoPath, VideoSettingsFor(options, sound), &error))
        failOpen(error);
    HoldLineFiles();
    if (!options.tracePath.empty() && !OpenTrace(options.tracePath, &error)) failOpen(error);
    if (!options.recordPath.empty() && !OpenRecord(options.recordPath, &error)) failOpen(error);
    StartLineFiles();
    RunFlight();
    SetTextMode(3);
    Exit(0);
}
