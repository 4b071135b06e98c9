// The video capture beside its codec alone: the same cruise frames through the whole capture
// (flight, drawing, codec, container, sound) and, drawn beforehand, through the bare codec.
#include <benchmark/benchmark.h>

#if defined(WARPFIELD_VIDEO_BENCH)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_flight.h"
#include "picture/picture_size.h"
#include "picture/screen_changes.h"
#include "output/video/video_capture.h"
#include "output/video/video_encoder.h"
#include "output/video/video_picture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStars = 2900;
constexpr int kAhead = 300;  // past the credits: cruising
// Five seconds of flight: enough that the codec's start and end, on both sides, weigh little
// beside its pace (the frames drawn beforehand take 0.65 GB).
constexpr int kFrames = 350;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One pair per iteration: kFrames frames flown and captured by the window's recording (into a
// scratch folder), then the same frames, drawn whole beforehand, through the bare codec with
// the capture's settings and threads. The time is the capture's; `ratio` is the capture's pace
// over the codec's alone (1 when the capture costs nothing beyond its codec), with both paces
// in frames a second. MP4, the recording's format (WebM and GIF are at their codecs' pace).
void BM_CaptureOverCodec(benchmark::State& state) {
    const VideoFormat format = VideoFormat::kMp4;
    const PictureSize size = PictureSizeAt(kDefaultVideoScale);
    std::string error;
    BareVideoCodec bare(format, size.width, size.height);
    {
        VideoPainter painter(size.width, size.height);
        bench::StartFlight(kStars, kAhead);
        for (int i = 0; i < kFrames; ++i) {
            FlyFrame();
            VideoPicture p;
            if (!bare.AddPicture(p, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            painter.DrawYuv(ScreenPixels(), {{p.plane[0], p.plane[1], p.plane[2]},
                                             {p.pitch[0], p.pitch[1], p.pitch[2]}});
        }
    }
    const fs::path home = fs::current_path();
    const fs::path scratch =
        fs::temp_directory_path() / ("warpfield-video-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    fs::current_path(scratch);
    VideoSettings settings;
    SetVideoCaptureRecordingSettings(settings);
    double captured = 0, alone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::StartFlight(kStars, kAhead);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::string file;
        if (!ToggleVideoCaptureRecording(".", &file, &error)) {
            state.SkipWithError("the recording did not start");
            break;
        }
        for (int i = 0; i < kFrames; ++i) {
            FlyFrame();
            AddFrameToVideoCaptures();
        }
        ToggleVideoCaptureRecording(".", &file, &error);
        captured += Seconds(start);
        state.PauseTiming();
        const auto bareStart = std::chrono::steady_clock::now();
        if (!bare.EncodeAll(&error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        alone += Seconds(bareStart);
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(scratch, ignored))
            fs::remove(entry.path(), ignored);
        state.ResumeTiming();
    }
    fs::current_path(home);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["capture_fps"] = captured > 0 ? frames / captured : 0;
    state.counters["codec_fps"] = alone > 0 ? frames / alone : 0;
    state.counters["ratio"] = captured > 0 ? alone / captured : 0;
}

// The capture's drawing of one cruise frame at 1280 x 960 (the next of kFrames, over and over):
// whole, or only what changed since the picture it draws in was last drawn, four pictures
// taken in turn as the encoder hands them out (argument 1).
void BM_VideoPainter(benchmark::State& state) {
    const bool changes = state.range(0) != 0;
    const PictureSize size = PictureSizeAt(kDefaultVideoScale);
    bench::StartFlight(kStars, kAhead);
    std::vector<std::vector<uint8_t>> screens;
    for (int i = 0; i < kFrames; ++i) {
        FlyFrame();
        screens.emplace_back(ScreenPixels(), ScreenPixels() + kScreenPixels);
    }
    const auto w = static_cast<size_t>(size.width), h = static_cast<size_t>(size.height);
    constexpr int kSlots = 4;
    std::vector<uint8_t> planes[kSlots];
    std::vector<ScreenChanges> drawn(kSlots);
    for (auto& p : planes) p.resize(w * h * 3 / 2);
    VideoPainter painter(size.width, size.height);
    size_t frame = 0;
    for (auto _ : state) {
        const size_t slot = frame % kSlots;
        uint8_t* luma = planes[slot].data();
        const YuvPlanes yuv{{luma, luma + w * h, luma + w * h * 5 / 4},
                            {size.width, size.width / 2, size.width / 2}};
        const uint8_t* screen = screens[frame++ % screens.size()].data();
        if (changes)
            painter.DrawYuvChanges(screen, drawn[slot], yuv);
        else
            painter.DrawYuv(screen, yuv);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_VideoPainter)->ArgName("changes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureOverCodec)->Unit(benchmark::kMillisecond)->Iterations(10);

#endif  // WARPFIELD_VIDEO_BENCH
