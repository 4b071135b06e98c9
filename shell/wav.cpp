// Writing the flight's sound: its frames on the flight's own timeline, streamed to a WAV file.
#include "shell/wav.h"

#include <cstdio>
#include <memory>

#include "dos/process.h"
#include "dos/speaker.h"
#include "host/wav_format.h"
#include "shell/output_files.h"

namespace {

// --- the capture ------------------------------------------------------------------------------

struct Capture {
    explicit Capture(const SoundSettings& sound) : synth(sound) {}
    SpeakerSynth synth;
    WholeFile out;
    uint64_t frames = 0;   // frames captured: the timeline stands at frames ticks
    uint64_t samples = 0;  // samples written
    int16_t buffer[4096];
    uint8_t bytes[2 * 4096];
};

std::unique_ptr<Capture> capture;

// A write that fails ends the run, as with every output: one line, exit 2, no WAV left.
void Check(bool ok, const std::string& error) {
    if (ok) return;
    std::fprintf(stderr, "warpfield: %s\n", error.c_str());
    Exit(2);
}

double FrameStart(uint64_t frame) {
    return static_cast<double>(frame) * kSpeakerRate / 70;
}

void RenderTo(double time) {
    Capture& c = *capture;
    for (size_t due = c.synth.DueSamples(time); due > 0;) {
        const size_t n = due < 4096 ? due : 4096;
        c.synth.Render(c.buffer, n);
        WavBytes(c.buffer, n, c.bytes);
        std::string error;
        Check(c.out.Write(c.bytes, 2 * n, &error), error);
        c.samples += n;
        due -= n;
    }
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
    if (!opened->out.Open(path, "WAV", error)) return false;
    uint8_t header[kWavHeaderBytes];
    WavHeader(0, header);
    if (!opened->out.Write(header, sizeof header, error)) return false;
    opened->out.FinishAtExit(FinishAtExit);
    capture = std::move(opened);
    return true;
}

bool WavOpen() {
    return capture != nullptr;
}

void CaptureFrameSound() {
    if (!capture) return;
    Capture& c = *capture;
    const double start = FrameStart(c.frames), end = FrameStart(c.frames + 1);
    c.synth.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(),
                          StarSteps(), start, end);
    ++c.frames;
    RenderTo(end);
}

bool CloseWav(std::string* error) {
    if (!capture) return true;
    Capture& c = *capture;
    // What was changed after the last frame (the flight's closing NoSound) sits at its end.
    const double end = FrameStart(c.frames);
    c.synth.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(), 0,
                          end, end);
    RenderTo(end);
    c.synth.FadeOut(kEndFadeSamples);
    RenderTo(end + kEndFadeSamples);
    uint8_t header[kWavHeaderBytes];
    WavHeader(c.samples, header);
    const bool ok = c.out.WriteAt(0, header, sizeof header, error) && c.out.Commit(error);
    capture.reset();
    return ok;
}
