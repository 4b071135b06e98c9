// The video captures: the screen scaled as the window shows it, the flight's sound, the progress.
#include "output/video/video_capture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "dos/process.h"
#include "dos/speaker.h"
#include "host/host.h"
#include "picture/picture_size.h"
#include "output/flight_sound.h"
#include "output/free_name.h"
#include "output/output_files.h"
#include "output/video/video_encoder.h"
#include "output/video/video_picture.h"

namespace {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Capture {
public:
    explicit Capture(const VideoSettings& settings) : settings_(settings), sound_(settings.sound) {}

    bool Open(const std::string& path, VideoFormat format, std::string* error) {
        format_ = format;
        // The screen at 4:3, as the window shows it.
        const PictureSize size = PictureSizeAt(settings_.scale);
        painter_ = std::make_unique<VideoPainter>(size.width, size.height);
        return encoder_.Open(path, format, size.width, size.height, error, settings_.fps);
    }

    WholeFile& File() { return encoder_.File(); }
    FlightSound& Sound() { return sound_; }

    // The screen now, and the sound of the frame that drew it. At fewer pictures a second than
    // the flight's ticks a frame is left out where the next picture's time has not come: the
    // picture shown at each time the one the flight showed then.
    bool Frame(std::string* error) {
        const bool shown = KeepsFrame(taken_++, settings_.fps);
        bool ok = !shown || encoder_.NextPicture(p_, error);
        VideoPicture& p = p_;
        if (ok && shown && format_ == VideoFormat::kGif)
            painter_->DrawIndices(ScreenPixels(), p.plane[0], p.pitch[0]);
        else if (ok && shown)
            DrawYuv(p);
        ok = ok && (!shown || encoder_.AddPicture(error));
        ok = ok && sound_.Frame([&](const int16_t* samples, size_t count) {
            return encoder_.AddSound(samples, count, error);
        });
        if (ok) Progress(false);
        return ok;
    }

    // The changes after the last frame and the fade, then the file under its name.
    bool Close(std::string* error) {
        bool ok = sound_.End([&](const int16_t* samples, size_t count) {
            return encoder_.AddSound(samples, count, error);
        });
        ok = ok && encoder_.Finish(error);
        if (ok) Progress(true);
        return ok;
    }

    // Leaves no file; the encoder's state stays until the capture goes (this may run inside
    // the file's exit hook).
    void Abandon() { encoder_.File().Abandon(); }

private:
    // Only what changed since the screen the picture was last drawn from.
    void DrawYuv(const VideoPicture& p) {
        if (static_cast<size_t>(p.slot) >= drawn_.size()) drawn_.resize(p.slot + 1);
        painter_->DrawYuvChanges(
            ScreenPixels(), drawn_[p.slot],
            {{p.plane[0], p.plane[1], p.plane[2]}, {p.pitch[0], p.pitch[1], p.pitch[2]}});
    }

    // "frame N of M, R frames a second" over itself, a few times a second, on a terminal.
    void Progress(bool last) {
        if (!settings_.progress) return;
        const double now = NowSeconds();
        if (start_ == 0) start_ = shown_ = now;
        if (!last && now - shown_ < 0.25) return;
        shown_ = now;
        const uint64_t done = taken_;
        const double rate = now > start_ ? static_cast<double>(done) / (now - start_) : 0;
        char of[32] = "";
        if (settings_.frames)
            std::snprintf(of, sizeof of, " of %llu", (unsigned long long)settings_.frames);
        std::fprintf(stderr, "\rwarpfield: video frame %llu%s, %.0f frames a second\033[K%s",
                     static_cast<unsigned long long>(done), of, rate, last ? "\n" : "");
        std::fflush(stderr);
    }

    VideoSettings settings_;
    FlightSound sound_;
    VideoEncoder encoder_;
    VideoFormat format_ = VideoFormat::kMp4;
    std::unique_ptr<VideoPainter> painter_;
    std::vector<ScreenChanges> drawn_;  // the screen each of the encoder's pictures shows
    VideoPicture p_ = {};
    uint64_t taken_ = 0;  // the flight's frames given
    double start_ = 0, shown_ = 0;
};

std::unique_ptr<Capture> video;      // --video
std::unique_ptr<Capture> recording;  // the window's key
VideoSettings recordingSettings;
std::string recordingStopped;  // why the recording stopped by itself, until asked

// Captures finished at exit are kept, not destroyed, while the exit still walks the open files.
std::vector<std::unique_ptr<Capture>>& Finished() {
    static auto* finished = new std::vector<std::unique_ptr<Capture>>;
    return *finished;
}

// A run that ends in an error leaves no video; one that ends as the flight does, by Esc, by
// Ctrl-Break or by SIGTERM, leaves what it showed.
void FinishAtExit(std::unique_ptr<Capture>& capture, int& code) {
    if (!capture) return;
    Finished().push_back(std::move(capture));
    Capture& c = *Finished().back();
    if (code != 0 && code != 255) {
        c.Abandon();
        return;
    }
    std::string error;
    if (!c.Close(&error)) {
        std::fprintf(stderr, "warpfield: %s\n", error.c_str());
        if (code < 2) code = 2;
    }
}

std::unique_ptr<Capture> OpenCapture(const std::string& path, const VideoSettings& settings,
                                     std::unique_ptr<Capture>& slot, std::string* error) {
    VideoFormat format;
    if (!VideoFormatFor(path, format)) {
        *error = "cannot write video " + path + ": the name must end in .mp4, .webm or .gif";
        return nullptr;
    }
    auto capture = std::make_unique<Capture>(settings);
    if (!capture->Open(path, format, error)) return nullptr;
    capture->File().FinishAtExit([&slot](WholeFile&, int& code) { FinishAtExit(slot, code); });
    return capture;
}

}  // namespace

bool OpenVideoCapture(const std::string& path, const VideoSettings& settings, std::string* error) {
    auto capture = OpenCapture(path, settings, video, error);
    if (!capture) return false;
    video = std::move(capture);
    return true;
}

void AddFrameToVideoCaptures() {
    std::string error;
    if (video && !video->Frame(&error)) {
        video.reset();
        std::fprintf(stderr, "warpfield: %s\n", error.c_str());
        Exit(2);
    }
    if (recording && !recording->Frame(&error)) {
        recording.reset();
        recordingStopped = error;
        std::fprintf(stderr, "warpfield: %s; the recording stopped\n", error.c_str());
        std::fflush(stderr);
    }
}

void SetVideoCaptureRecordingSettings(const VideoSettings& settings) {
    recordingSettings = settings;
    recordingSettings.progress = false;  // the window shows it in its title
}

bool ToggleVideoCaptureRecording(const std::string& folder, std::string* file, std::string* error) {
    const auto fail = [&](const std::string& why) {
        *error = why;
        std::fprintf(stderr, "warpfield: %s\n", why.c_str());
        std::fflush(stderr);
        return false;
    };
    if (recording) {
        const bool ok = recording->Close(error);
        *file = recording->File().Target();
        recording.reset();
        return ok ? false : fail(*error);
    }
    recordingStopped.clear();
    const char* extension = VideoFormatExtension(recordingSettings.format);
    const std::string name = NextFreeName(folder, extension);
    if (name.empty()) return fail("no free recording name left in " + folder);
    const auto path = [folder](const std::string& free) {
        return free.empty() ? free : (std::filesystem::path(folder) / free).string();
    };
    recording = OpenCapture(path(name), recordingSettings, recording, error);
    if (!recording) return fail(*error);
    // Only a hidden temporary holds the name until the end: should another program (another
    // window in this folder) have made it by then, the recording takes the next free one.
    recording->File().TakeNextNameOnClash(
        [folder, extension, path] { return path(NextFreeName(folder, extension)); });
    *file = path(name);
    // What sounds now goes on into the recording's first frame.
    recording->Sound().StartWith(SpeakerTone());
    return true;
}

bool VideoCaptureRecordingGoesOn(std::string* error) {
    if (recording || recordingStopped.empty()) return true;
    *error = recordingStopped;
    recordingStopped.clear();
    return false;
}
