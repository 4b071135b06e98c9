// SPDX-License-Identifier: GPL-2.0-or-later
// Writing the flight's sound: its frames on the flight's own timeline, streamed to a WAV file.
#include "output/wav.h"

#include <cstdio>
#include <memory>

#include "dos/process.h"
#include "host/host.h"
#include "sound/wav_format.h"
#include "output/flight_sound.h"
#include "output/output_files.h"
#include "system/files.h"

namespace {

// --- the capture ------------------------------------------------------------------------------

struct Capture {
    explicit Capture(const SoundSettings& settings) : sound(settings) {}
    FlightSound sound;
    WholeFile out;
    bool streamed = false;  // to a pipe or a device: the header is written once, first
    uint8_t bytes[2 * 4096];
};

std::unique_ptr<Capture> capture;

// A write that fails ends the run, as with every output: one line, exit 2, no WAV left. But a
// stream whose reader stopped taking, waited on until a signal came, ends as that signal ends
// a run (exit 0, or Ctrl-C's end), with what the reader took.
void Check(bool ok, const std::string& error) {
    if (ok) return;
    if (capture && capture->streamed &&
        (EndRequested() || host_memory::breakPending.load(std::memory_order_relaxed)))
        Exit(0);
    std::fprintf(stderr, "warpfield: %s\n", error.c_str());
    Exit(2);
}

// The samples as they come, into the file.
bool WriteSamples(const int16_t* samples, size_t count) {
    Capture& c = *capture;
    for (size_t done = 0; done < count;) {
        const size_t n = count - done < 4096 ? count - done : 4096;
        WavBytes(samples + done, n, c.bytes);
        std::string error;
        Check(c.out.Write(c.bytes, 2 * n, &error), error);
        done += n;
    }
    return true;
}

// A run that ends in an error (a bad option, a file that failed, no graphics) leaves no WAV;
// one that ends as the flight does, or by Ctrl-Break, leaves what it sounded.
void FinishAtExit(WholeFile& /*file: the capture's own*/, int& code) {
    if (!capture) return;
    if (code != 0 && code != 255) {
        capture.reset();
        return;
    }
    std::string error;
    if (!CloseWav(&error)) {
        std::fprintf(stderr, "warpfield: %s\n", error.c_str());
        if (code < 2) code = 2;
    }
}

}  // namespace

bool OpenWav(const std::string& path, const SoundSettings& sound, std::string* error) {
    auto opened = std::make_unique<Capture>(sound);
    platform::FileStatus status;
    int ignored = 0;
    opened->streamed =
        platform::StatusOf(path, status, ignored) && !status.regular && !status.directory;
    if (!opened->out.Open(path, "WAV", error)) return false;
    uint8_t header[kWavHeaderBytes];
    WavHeader(0, header);
    // A stream cannot go back to its header: its sizes say "as long as it goes", the largest
    // value, as streaming writers put it.
    if (opened->streamed)
        for (const size_t at : {size_t{4}, size_t{40}})
            for (size_t i = 0; i < 4; ++i) header[at + i] = 0xFF;
    if (!opened->out.Write(header, sizeof header, error)) return false;
    opened->out.FinishAtExit(FinishAtExit);
    capture = std::move(opened);
    return true;
}

bool WavOpen() {
    return capture != nullptr;
}

void CaptureFrameSound() {
    if (capture) capture->sound.Frame(WriteSamples);
}

bool CloseWav(std::string* error) {
    if (!capture) return true;
    Capture& c = *capture;
    c.sound.End(WriteSamples);
    uint8_t header[kWavHeaderBytes];
    WavHeader(c.sound.Samples(), header);
    const bool ok =
        (c.streamed || c.out.WriteAt(0, header, sizeof header, error)) && c.out.Commit(error);
    capture.reset();
    return ok;
}
