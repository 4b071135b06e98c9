// SPDX-License-Identifier: GPL-2.0-or-later
// The output rule's refusals as the user reads them: files that cannot be opened or written,
// each one line naming the file, with nothing left behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"
#include "output/flight_sound.h"
#include "output/output_files.h"
#include "output/printable.h"
#include "picture/sharp_scale.h"
#include "output/video/video.h"
#include "output/video/video_capture.h"
#include "output/video/video_encoder.h"
#include "output/video/video_picture.h"
#include "tests/run_program.h"

namespace {

using scenario::ReadTextFile;
using scenario::ScratchDir;
using scenario::WriteTextFile;
namespace fs = std::filesystem;

int FilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.exists() ? 1 : 0;
    return n;
}

// A line file or a whole file that cannot be opened says which, where and why; a whole file
// leaves nothing beside its target.
TEST(OutputRefusals, OpeningNamesTheFileAndTheReason) {
    ScratchDir dir;
    WriteTextFile(dir.Path("old.txt"), "old\n");
    fs::create_directory(dir.Path("sub"));
    struct Case {
        bool line;  // a line file, else a whole file
        std::string name, what, reason;
    };
    const Case cases[] = {
        {true, "none/t", "trace", "No such file or directory"},
        {true, "sub", "record", "Is a directory"},
        {true, "old.txt/t", "trace", "Not a directory"},
        {false, "none/a.png", "snapshot", "No such file or directory"},
        {false, "sub", "snapshot", "Is a directory"},
        {false, "old.txt/a.wav", "sound", "Not a directory"},
        {false, "new\x01/a.wav", "sound", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path(c.name);
        std::string error;
        bool opened;
        if (c.line) {
            LineFile file;
            opened = file.Open(path, c.what, &error);
            EXPECT_FALSE(file.IsOpen()) << c.name;
        } else {
            WholeFile file;
            opened = file.Open(path, c.what, &error);
            EXPECT_FALSE(file.IsOpen()) << c.name;
        }
        EXPECT_FALSE(opened) << c.name;
        EXPECT_EQ(error, "cannot write " + c.what + " " + Printable(path) + ": " + c.reason);
        EXPECT_EQ(FilesIn(dir.Path()), 2) << c.name;
    }
    EXPECT_EQ(ReadTextFile(dir.Path("old.txt")), "old\n");
}

// A whole file not open (never opened, abandoned, or given up after a failed write) refuses
// every write and the commit in one line, and leaves the old target as it was.
TEST(OutputRefusals, AWholeFileNotOpenTakesNoWrite) {
    ScratchDir dir;
    const std::string target = dir.Path("shot.png");
    WriteTextFile(target, "old");
    const std::string bad = "cannot write snapshot " + target + ": Bad file descriptor";
    WholeFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, "snapshot", &error)) << error;
    ASSERT_TRUE(file.Write("new", 3, &error)) << error;
    file.Abandon();
    for (int step = 0; step < 3; ++step) {
        error.clear();
        const bool done = step == 0   ? file.Write("x", 1, &error)
                          : step == 1 ? file.WriteAt(0, "x", 1, &error)
                                      : file.Commit(&error);
        EXPECT_FALSE(done) << step;
        EXPECT_EQ(error, bad) << step;
    }
    EXPECT_EQ(ReadTextFile(target), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1);

    // A device that fails a write: the line names it, and the file is given up.
    ASSERT_TRUE(file.Open("/dev/full", "video", &error)) << error;
    EXPECT_FALSE(file.Write("x", 1, &error));
    EXPECT_EQ(error, "cannot write video /dev/full: No space left on device");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_EQ(error, "cannot write video /dev/full: Bad file descriptor");

    // A pipe takes the bytes as they come, but no header written back at the start.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pipePath = "/dev/fd/" + std::to_string(ends[1]);
    ASSERT_TRUE(file.Open(pipePath, "sound", &error)) << error;
    EXPECT_TRUE(file.Write("body", 4, &error)) << error;
    EXPECT_FALSE(file.WriteAt(0, "HD", 2, &error));
    EXPECT_EQ(error, "cannot write sound " + pipePath + ": Illegal seek");
    EXPECT_FALSE(file.IsOpen());
    char got[8] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4), "body");
    close(ends[0]);
    close(ends[1]);
}

// Standard output whose reader has gone is no error, but the caller is told; a video whose
// name gives no container is refused by name before anything is made.
TEST(OutputRefusals, AGoneReaderAndANamelessVideo) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    std::fflush(stdout);
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(dup2(ends[1], 1), 1);
    close(ends[1]);
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    bool gone = false;
    std::string error;
    const bool written = WriteStandardOutput("text\n", "help text", &gone, &error);
    std::signal(SIGPIPE, oldPipe);
    dup2(saved, 1);
    close(saved);
    EXPECT_TRUE(written);
    EXPECT_TRUE(gone);
    EXPECT_EQ(error, "");

    ScratchDir dir;
    const std::string path = dir.Path("run.avi");
    EXPECT_FALSE(OpenVideoCapture(path, VideoSettings{}, &error));
    EXPECT_EQ(error, "cannot write video " + path + ": the name must end in .mp4, .webm or .gif");
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

// The video's picture of a screen whose even rows are blue and odd rows yellow, at 640 x 480
// and 1280 x 960 (2.4 and 4.8 output rows a screen row): every luma sample is its row's mix of the two colours, by the
// sharp taps' weight, and every chroma sample the mean of the two output rows it covers; the
// GIF's indices are the colour of the screen row under each row's centre, (y + 0.5) * 200 / 480.
TEST(VideoPictureByHand, MixedRowsAndNearestRows) {
    std::vector<uint8_t> screen(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) screen[i] = (i / kScreenWidth) % 2 ? 14 : 1;
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 960}}) {
        VideoPainter painter(w, h);
        std::vector<uint8_t> luma(w * h), cb(w / 2 * h / 2), cr(w / 2 * h / 2), indices(w * h);
        painter.DrawYuv(screen.data(), {{luma.data(), cb.data(), cr.data()}, {w, w / 2, w / 2}});
        painter.DrawIndices(screen.data(), indices.data(), w);

        const YuvColour blue = YuvOf(0x00, 0x00, 0xAA), yellow = YuvOf(0xFF, 0xFF, 0x55);
        std::vector<ScaleTap> rows;
        SharpTaps(kScreenHeight, h, SharpBlocks(kScreenHeight, h), rows);
        auto mixed = [&](int y, uint8_t YuvColour::*channel) {
            const ScaleTap t = rows[y];
            const double a = t.first % 2 ? yellow.*channel : blue.*channel;
            const double b = t.first % 2 ? blue.*channel : yellow.*channel;
            return a + (b - a) * t.weight / 256.0;
        };
        int mixes = 0;
        for (int y = 0; y < h; ++y) {
            mixes += rows[y].weight != 0;
            for (int x : {0, 1, 317, 639}) {
                EXPECT_NEAR(luma[y * w + x], mixed(y, &YuvColour::y), 1.0) << x << "," << y;
                const int row = static_cast<int>((y + 0.5) * kScreenHeight / h);
                EXPECT_EQ(indices[y * w + x], row % 2 ? 14 : 1) << x << "," << y;
            }
        }
        EXPECT_GT(mixes, 100);
        for (int j = 0; j < h / 2; ++j) {
            const double wantCb = (mixed(2 * j, &YuvColour::cb) + mixed(2 * j + 1, &YuvColour::cb)) / 2;
            const double wantCr = (mixed(2 * j, &YuvColour::cr) + mixed(2 * j + 1, &YuvColour::cr)) / 2;
            for (int x : {0, 100, 319}) {
                EXPECT_NEAR(cb[j * w / 2 + x], wantCb, 1.0) << x << "," << j;
                EXPECT_NEAR(cr[j * w / 2 + x], wantCr, 1.0) << x << "," << j;
            }
        }
    }
}

// A capture that cannot be started (its file a link to a full device, which the check before
// the run lets through as a device) ends the run before its first frame: exit code 2 and one
// line naming it, not a flight without its file.
TEST(OutputRefusals, ACaptureThatCannotStartEndsTheRun) {
    ScratchDir dir;
    struct Case {
        const char* name;
        const char* option;
        const char* what;
    };
    for (const Case& c : {Case{"full.mp4", "--video", "video"}, Case{"full.webm", "--video", "video"},
                          Case{"full.gif", "--video", "video"}, Case{"full.wav", "--wav", "WAV"}}) {
        const std::string path = dir.Path(c.name);
        fs::create_symlink("/dev/full", path);
        const scenario::ProgramResult r =
            scenario::RunProgram({"--headless", "--frames", "3", c.option, path});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.err, "warpfield: cannot write " + std::string(c.what) + " " + path +
                             ": No space left on device\n")
            << c.name;
    }
}

// A write that fails on the encoder's thread after the last frame was handed over (the GIF
// writes a picture only when the next one comes) is still the run's to report: the file stays
// among the open ones, for the exit to finish with its line, rather than going quietly.
TEST(OutputRefusals, AWriteFailedOnTheEncodersThreadIsReportedAtTheEnd) {
    ScratchDir dir;
    const std::string path = dir.Path("full.gif");
    fs::create_symlink("/dev/full", path);
    VideoEncoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.Open(path, VideoFormat::kGif, 640, 480, &error)) << error;
    VideoPicture picture;
    int frames = 0;
    while (frames < 100 && encoder.NextPicture(picture, &error)) {
        for (int y = 0; y < 480; ++y)
            std::fill_n(picture.plane[0] + y * picture.pitch[0], 640, frames % 16);
        encoder.AddPicture(&error);
        ++frames;
    }
    ASSERT_LT(frames, 100);
    EXPECT_EQ(error, "cannot write video " + path + ": No space left on device");
    EXPECT_TRUE(encoder.File().IsOpen());
    std::string finished;
    EXPECT_FALSE(encoder.Finish(&finished));
    EXPECT_EQ(finished, error);
    EXPECT_FALSE(encoder.File().IsOpen());
    EXPECT_EQ(FilesIn(dir.Path()), 1);  // the link alone
}

// Once the encoder's thread has failed (here at a file size limit), sound handed over after it
// is refused with the same reason as the pictures, so that a run whose last frame's sound comes
// first still says why.
TEST(OutputRefusals, SoundAfterAWriteFailedOnTheEncodersThreadGivesItsReason) {
    ScratchDir dir;
    const std::string path = dir.Path("limited.webm");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead
    rlimit limit = before;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error, sound, finished;
    int frames = 0;
    bool soundRefused = false, finishedOk = true;
    {
        VideoEncoder encoder;
        if (encoder.Open(path, VideoFormat::kWebm, 640, 400, &error)) {
            VideoPicture picture;
            const std::vector<int16_t> tick(686, 1000);  // about a frame's sound
            while (frames < 300 && encoder.NextPicture(picture, &error)) {
                for (int plane = 0; plane < 3; ++plane)
                    for (int y = 0; y < (plane ? 200 : 400); ++y)
                        for (int x = 0; x < (plane ? 320 : 640); ++x)
                            picture.plane[plane][y * picture.pitch[plane] + x] =
                                static_cast<uint8_t>((x * 7 + y * 13 + frames * 29) ^ (x * y));
                encoder.AddPicture(&error);
                encoder.AddSound(tick.data(), tick.size(), &error);
                ++frames;
            }
            soundRefused = !encoder.AddSound(tick.data(), tick.size(), &sound);
            finishedOk = encoder.Finish(&finished);
        }
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_LT(frames, 300) << error;
    EXPECT_EQ(error, "cannot write video " + path + ": File too large");
    EXPECT_TRUE(soundRefused);
    EXPECT_EQ(sound, error);
    EXPECT_FALSE(finishedOk);
    EXPECT_EQ(finished, error);
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

// A line file is written out once what it holds has waited 0.1 s since the last write, not
// line by line: lines given right after a write wait for the next one, so that a reader
// following the file gets them a tenth of a second late at most, in few writes.
TEST(LineFileFlush, LinesWaitATenthOfASecondAfterTheLastWrite) {
    ScratchDir dir;
    const std::string path = dir.Path("lines");
    LineFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, "trace", &error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    file.Append("1\n");
    file.FlushIfDue();  // 0.15 s after the open: written
    EXPECT_EQ(scenario::ReadTextFile(path), "1\n");
    file.Append("2\n");
    file.FlushIfDue();  // right after that write: it waits
    EXPECT_EQ(scenario::ReadTextFile(path), "1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    file.FlushIfDue();
    EXPECT_EQ(scenario::ReadTextFile(path), "1\n2\n");
    EXPECT_TRUE(file.Close(&error)) << error;
}

// The sound of a flight plays out to the end of its last tick and then fades: frame k ends at
// k / 70 s, sample k * 48000 / 70, and the samples up to that time (the one at it too) are
// complete; after the last frame come 960 samples (20 ms) falling in a straight line from the
// sound as it was to silence.
TEST(FlightSoundPlayOut, TicksThenTheFade) {
    const uint64_t complete[] = {686, 1372, 2058, 2743, 3429, 4115, 4801};  // floor + 1
    std::vector<int16_t> ended, going;
    auto into = [](std::vector<int16_t>& v) {
        return [&v](const int16_t* samples, size_t count) {
            v.insert(v.end(), samples, samples + count);
            return true;
        };
    };
    FlightSound sound({75, false}), unfaded({75, false});
    sound.StartWith(440);
    unfaded.StartWith(440);
    ClearSpeakerEvents();
    for (const uint64_t samples : complete) {
        ASSERT_TRUE(sound.Frame(into(ended)));
        ASSERT_TRUE(unfaded.Frame(into(going)));
        EXPECT_EQ(ended.size(), samples);
    }
    ASSERT_TRUE(sound.End(into(ended)));
    EXPECT_EQ(ended.size(), 4801u + kEndFadeSamples);
    EXPECT_EQ(sound.Samples(), ended.size());
    for (int more = 0; more < 2; ++more) ASSERT_TRUE(unfaded.Frame(into(going)));
    ASSERT_GE(going.size(), ended.size());
    int loud = 0;
    for (size_t k = 0; k < kEndFadeSamples; ++k) {
        const size_t at = 4801 + k;
        const double expected = going[at] * (1.0 - static_cast<double>(k) / kEndFadeSamples);
        ASSERT_NEAR(ended[at], expected, 1.0) << "fade sample " << k;
        loud += std::abs(going[at]) > 1000;
    }
    EXPECT_GT(loud, 500);  // the tone sounded through the fade's time
}

}  // namespace
