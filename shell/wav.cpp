// Writing the flight's sound: its frames on the flight's own timeline, streamed to a WAV file.
#include "shell/wav.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "dos/console.h"
#include "dos/speaker.h"
#include "host/wav_format.h"

namespace {

// --- the file: written beside its target, and given the target's name only when complete ---

struct WholeFile {
    std::string path, temp;
    std::FILE* file = nullptr;
    int error = 0;  // the first failure's errno, 0 while all is well

    bool Open(const std::string& target) {
        path = target;
        std::error_code ec;
        if (std::filesystem::is_directory(target, ec)) {
            error = EISDIR;
            return false;
        }
        temp = target + ".part";
        file = std::fopen(temp.c_str(), "wb");
        error = file ? 0 : errno;
        return file != nullptr;
    }
    void Write(const void* data, size_t n) {
        if (error == 0 && std::fwrite(data, 1, n, file) != n) error = errno ? errno : EIO;
    }
    void Rewrite(long at, const void* data, size_t n) {
        if (error == 0 && std::fseek(file, at, SEEK_SET) != 0) error = errno;
        Write(data, n);
    }
    void Discard() {
        std::fclose(file);
        file = nullptr;
        std::remove(temp.c_str());
    }
    bool Commit() {
        if (error == 0 && std::fflush(file) != 0) error = errno;
        if (std::fclose(file) != 0 && error == 0) error = errno;
        file = nullptr;
        if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
        if (error != 0) std::remove(temp.c_str());
        return error == 0;
    }
};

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
bool hookAdded = false;

double FrameStart(uint64_t frame) {
    return static_cast<double>(frame) * kSpeakerRate / 70;
}

void RenderTo(double time) {
    Capture& c = *capture;
    for (size_t due = c.synth.DueSamples(time); due > 0;) {
        const size_t n = due < 4096 ? due : 4096;
        c.synth.Render(c.buffer, n);
        WavBytes(c.buffer, n, c.bytes);
        c.out.Write(c.bytes, 2 * n);
        c.samples += n;
        due -= n;
    }
}

std::string WavError(const std::string& path, int error) {
    return "cannot write WAV " + path + ": " + std::strerror(error);
}

// A run that ends in an error (a bad option, a file that failed, no graphics) leaves no WAV;
// one that ends as the flight does, or by Ctrl-Break, leaves what it sounded.
void CloseAtExit(int& code) {
    if (!capture) return;
    if (code != 0 && code != 255) {
        capture->out.Discard();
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
    capture = std::make_unique<Capture>(sound);
    if (!capture->out.Open(path)) {
        if (error) *error = WavError(path, capture->out.error);
        capture.reset();
        return false;
    }
    uint8_t header[kWavHeaderBytes];
    WavHeader(0, header);
    capture->out.Write(header, sizeof header);
    if (!hookAdded) {
        AddExitHook(CloseAtExit);
        hookAdded = true;
    }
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
    c.out.Rewrite(0, header, sizeof header);
    const bool ok = c.out.Commit();
    if (!ok && error) *error = WavError(c.out.path, c.out.error);
    capture.reset();
    return ok;
}
