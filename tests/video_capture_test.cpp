// SPDX-License-Identifier: GPL-2.0-or-later
// The recording key's capture as the window's caller sees it: a recording that stops by itself
// says why once and leaves no file; one stopped by the key is a whole file under its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "host/host.h"
#include "output/video/video.h"
#include "output/video/video_capture.h"
#include "output/video/video_format.h"
#include "tests/run_program.h"
#include "tests/video_decode.h"

namespace {

namespace fs = std::filesystem;
using scenario::ScratchDir;

int FilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.exists() ? 1 : 0;
    return n;
}

// Standard error into a file while it lives, for what the capture says there.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrToFile() { Restore(); }
    std::string Read() const {
        std::fflush(stderr);
        return scenario::ReadTextFile(path_);
    }
    std::string Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return scenario::ReadTextFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

// Files no larger than 64 KiB while it lives: a write past that fails (rather than a signal).
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &before_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = 64 * 1024;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool Set() const { return set_; }

private:
    rlimit before_{};
    void (*oldHandler_)(int) = nullptr;
    bool set_ = false;
};

// A screen of noise, for pictures that cost the codec many bytes.
void NoisyScreen(std::mt19937& random) {
    for (uint8_t& p : host_memory::screen) p = static_cast<uint8_t>(random() % 16);
}

}  // namespace

// A recording whose file cannot grow (a file size limit) stops at the frame whose write fails:
// the next question whether it goes on is answered no, with the file's own line, and only that
// once, and on standard error as one line; nothing is left in the folder. The recording shows
// no progress line of its own (the window's title says it records). A folder that cannot be
// recorded into is refused the same way. The key then starts a new recording under the first
// free name, and stops it as a whole file of the frames it took.
TEST(VideoRecordingTest, AStoppedRecordingSaysWhyOnceAndTheNextIsWhole) {
    ScratchDir dir, logs;
    StderrToFile said(logs.Path("err"));
    VideoSettings settings;
    settings.scale = 1;
    settings.progress = true;
    SetVideoCaptureRecordingSettings(settings);
    std::mt19937 random(3);
    std::string error = "untouched", file;
    EXPECT_TRUE(VideoCaptureRecordingGoesOn(&error)) << "no recording yet";
    EXPECT_EQ(error, "untouched");

    ASSERT_TRUE(ToggleVideoCaptureRecording(dir.Path(), &file, &error)) << error;
    const std::string first = dir.Path("warpfield-0001.mp4");
    EXPECT_EQ(file, first);
    int frames = 0;
    bool goesOn = true;
    {
        const FileSizeLimit limit;
        ASSERT_TRUE(limit.Set());
        for (; frames < 300 && goesOn; ++frames) {
            NoisyScreen(random);
            AddFrameToVideoCaptures();
            goesOn = VideoCaptureRecordingGoesOn(&error);
        }
    }
    ASSERT_FALSE(goesOn) << "the recording went on for " << frames << " frames";
    EXPECT_EQ(error, "cannot write video " + first + ": File too large");
    const std::string why = error;
    error = "asked again";
    EXPECT_TRUE(VideoCaptureRecordingGoesOn(&error)) << "said once";
    EXPECT_EQ(error, "asked again");
    EXPECT_EQ(FilesIn(dir.Path()), 0);
    EXPECT_EQ(said.Restore(), "warpfield: " + why + "; the recording stopped\n");

    // Stopped so again with no one asking, then started afresh: the new recording's end is no
    // news of the one before.
    {
        const StderrToFile unasked(logs.Path("err3"));
        ASSERT_TRUE(ToggleVideoCaptureRecording(dir.Path(), &file, &error)) << error;
        const FileSizeLimit limit;
        ASSERT_TRUE(limit.Set());
        for (frames = 0; frames < 300 && unasked.Read().empty(); ++frames) {
            NoisyScreen(random);
            AddFrameToVideoCaptures();
        }
        ASSERT_LT(frames, 300);
    }
    ASSERT_TRUE(ToggleVideoCaptureRecording(dir.Path(), &file, &error)) << error;
    EXPECT_EQ(file, first);
    for (int k = 0; k < 5; ++k) {
        NoisyScreen(random);
        AddFrameToVideoCaptures();
    }
    error.clear();
    file.clear();
    EXPECT_FALSE(ToggleVideoCaptureRecording(dir.Path(), &file, &error)) << "stopped";
    EXPECT_EQ(error, "");
    EXPECT_EQ(file, first);
    EXPECT_TRUE(VideoCaptureRecordingGoesOn(&error)) << error;
    EXPECT_EQ(FilesIn(dir.Path()), 1);
    const scenario::DecodedVideo v = scenario::DecodeVideo(first, {});
    EXPECT_EQ(v.error, "");
    EXPECT_EQ(v.frames, 5);
    EXPECT_EQ(v.video.width, 640);
    EXPECT_EQ(v.video.height, 480);

    // A folder that is a file takes no recording: the key says so, and nothing records.
    const std::string notAFolder = dir.Path("warpfield-0001.mp4");
    StderrToFile again(logs.Path("err2"));
    EXPECT_FALSE(ToggleVideoCaptureRecording(notAFolder, &file, &error));
    EXPECT_EQ(error, "cannot write video " + notAFolder + "/warpfield-0001.mp4: Not a directory");
    EXPECT_EQ(again.Restore(), "warpfield: " + error + "\n");
    EXPECT_TRUE(VideoCaptureRecordingGoesOn(&error));
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

// A capture whose folder goes away under it cannot take its name at the end: the run that
// would have ended well (SIGTERM) ends with exit code 2 and one line saying so, for each format.
TEST(VideoCaptureEnd, AFolderGoneAtTheEndIsOneLineAndExitTwo) {
    for (const char* name : {"f.mp4", "f.gif"}) {
        ScratchDir dir;
        fs::create_directory(dir.Path("sub"));
        const std::string path = dir.Path("sub/") + name;
        scenario::RunningProgram run(
            scenario::Words("--headless --frames 4000000000 --video " + path + " 2900"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::remove_all(dir.Path("sub"));
        run.Signal(SIGTERM);
        const scenario::ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_EQ(r.err, "warpfield: cannot write video " + path + ": No such file or directory\n")
            << name;
        EXPECT_EQ(FilesIn(dir.Path()), 0) << name;
    }
}

// The format is the name's extension, in any case, after the last dot of the last part of the
// path; any other name has none. Each format's extension names it back.
TEST(VideoFormatTest, TheExtensionOfTheNameGivesTheFormat) {
    struct Case {
        const char* path;
        bool known;
        VideoFormat format;
    };
    for (const Case& c : {Case{"f.mp4", true, VideoFormat::kMp4}, Case{"F.MP4", true, VideoFormat::kMp4},
                          Case{"clips/run.WebM", true, VideoFormat::kWebm},
                          Case{"a.b/c.gif", true, VideoFormat::kGif}, Case{".gif", true, VideoFormat::kGif},
                          Case{"run.avi", false, VideoFormat::kMp4}, Case{"mp4", false, VideoFormat::kMp4},
                          Case{"f.mp4.part", false, VideoFormat::kMp4},
                          Case{"clips.mp4/run", false, VideoFormat::kMp4}, Case{"f.", false, VideoFormat::kMp4}}) {
        // Start from a format that is not the one wanted, so that a format left unset shows.
        for (const VideoFormat before : {VideoFormat::kMp4, VideoFormat::kWebm, VideoFormat::kGif}) {
            if (c.known && before == c.format) continue;
            VideoFormat format = before;
            EXPECT_EQ(VideoFormatFor(c.path, format), c.known) << c.path;
            EXPECT_EQ(format, c.known ? c.format : before) << c.path;
        }
    }
    EXPECT_STREQ(VideoFormatExtension(VideoFormat::kMp4), "mp4");
    EXPECT_STREQ(VideoFormatExtension(VideoFormat::kWebm), "webm");
    EXPECT_STREQ(VideoFormatExtension(VideoFormat::kGif), "gif");
}

// At fps pictures a second the frames kept are those whose tick holds a picture's time n / fps:
// at 35 every other one, at 1 a frame a second (0, 70, 140), at the flight's 70 or more, or
// with no rate, every one.
TEST(VideoFormatTest, TheFramesKeptAreThoseThatHoldAPicturesTime) {
    for (uint64_t f = 0; f < 420; ++f) {
        EXPECT_EQ(KeepsFrame(f, 35), f % 2 == 0) << f;
        EXPECT_EQ(KeepsFrame(f, 1), f % 70 == 0) << f;
        EXPECT_TRUE(KeepsFrame(f, 70)) << f;
        EXPECT_TRUE(KeepsFrame(f, 100)) << f;
        EXPECT_TRUE(KeepsFrame(f, 0)) << f;
    }
}

// An MP4 or WebM capture that cannot write its header (a link to a full device) stops the run
// before its first frame ends: the snapshot frame 0 would take is not made. (A GIF's header
// holds the first picture's colours, so it is written with that picture.)
TEST(VideoCaptureEnd, AHeaderThatCannotBeWrittenStopsTheRunBeforeFrameZero) {
    for (const char* name : {"full.mp4", "full.webm"}) {
        ScratchDir dir;
        fs::create_symlink("/dev/full", dir.Path(name));
        scenario::WriteTextFile(dir.Path("s"), "0 snap " + dir.Path("s0") + "\n");
        const scenario::ProgramResult r = scenario::RunProgram(scenario::Words(
            "--headless --frames 3 --script " + dir.Path("s") + " --video " + dir.Path(name)));
        EXPECT_EQ(r.exitCode, 2) << name;
        EXPECT_EQ(r.err, "warpfield: cannot write video " + dir.Path(name) +
                             ": No space left on device\n")
            << name;
        EXPECT_FALSE(fs::exists(dir.Path("s0"))) << name << ": frame 0 ended";
    }
}
