// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of a window run's files: the window state file, F12's screenshots, Ctrl+F12's recordings.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/video/video_capture.h"
#include "program/window_captures.h"
#include "program/window_state_file.h"
#include "tests/png_reader.h"
#include "tests/run_program.h"

// The program's loader hands Ctrl+F12 to the video plug-in; in these tests the capture is linked
// in, and called as the plug-in calls it.
bool ToggleRecording(const std::string& folder, std::string* file, std::string* error) {
    return ToggleVideoCaptureRecording(folder, file, error);
}
bool RecordingGoesOn(std::string* error) {
    return VideoCaptureRecordingGoesOn(error);
}

namespace {

// While it lives, no file of the process grows past a size: a write beyond it fails (EFBIG),
// as on a full disk, and does not end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uintmax_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*signal_)(int);
    rlimit old_{};
};

using scenario::Picture;
using scenario::ReadPng;
using scenario::ReadTextFile;
using scenario::ScopedEnv;
using scenario::ScratchDir;
using scenario::WriteTextFile;

// What the window finds in the state file, and what it says on stderr of a file it ignores.
TEST(WindowStateFile, ReadsASmallRegularFileAndSaysWhyItIgnoresAnyOther) {
    ScratchDir dir;
    WriteTextFile(dir.Path("small"), "window 10 20 640 400\n");
    WriteTextFile(dir.Path("full"), std::string(4096, 'x'));
    WriteTextFile(dir.Path("over"), std::string(4097, 'x'));
    WriteTextFile(dir.Path("long"), std::string(10000, 'x'));
    WriteTextFile(dir.Path("empty"), "");
    ASSERT_EQ(mkdir(dir.Path("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("loop", dir.Path("loop").c_str()), 0);
    const std::string ignoring = "warpfield: ignoring the window state file ";
    struct Case {
        std::string name, text, said;
    };
    const Case cases[] = {
        {"small", "window 10 20 640 400\n", ""},
        {"full", std::string(4096, 'x'), ""},
        {"empty", "", ""},
        {"", "", ""},              // no place for one
        {"missing", "", ""},       // no file yet
        {"small/below", "", ""},   // a file where its folder would be: none yet either
        {"over", "", ignoring + dir.Path("over") + ": longer than 4096 bytes\n"},
        {"long", "", ignoring + dir.Path("long") + ": longer than 4096 bytes\n"},
        {"folder", "", ignoring + dir.Path("folder") + ": not a regular file\n"},
        {"loop", "", ignoring + dir.Path("loop") + ": " + std::strerror(ELOOP) + "\n"},
#ifdef __linux__
        // A regular file whose read fails: a process's memory, read where nothing is mapped.
        {"/proc/self/mem", "", ignoring + "/proc/self/mem: " + std::strerror(EIO) + "\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const std::string text = ReadWindowState(
            c.name.empty() || c.name[0] == '/' ? c.name : dir.Path(c.name));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(text, c.text);
    }
}

// The file written whole where the window run keeps it, the folders on the way made; one line
// on stderr when it cannot be.
TEST(WindowStateFile, WritesTheFileWholeOrSaysWhyNot) {
    ScratchDir dir;
    WriteTextFile(dir.Path("a-file"), "x");
    ASSERT_EQ(mkdir(dir.Path("a-folder").c_str(), 0755), 0);
    struct Case {
        std::string path, said;
    };
    const Case cases[] = {
        {dir.Path("state"), ""},
        {dir.Path("new/folders/state"), ""},
        {dir.Path("a-file/below/state"), "warpfield: cannot keep the window's place in " +
                                             dir.Path("a-file/below/state") + ": " +
                                             std::strerror(ENOTDIR) + "\n"},
        {dir.Path("a-file/state"), "warpfield: cannot keep the window's place: cannot write "
                                   "window state " + dir.Path("a-file/state") + ": " +
                                   std::strerror(ENOTDIR) + "\n"},
        {dir.Path("a-folder"), "warpfield: cannot keep the window's place: cannot write "
                               "window state " + dir.Path("a-folder") + ": " +
                               std::strerror(EISDIR) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        WriteWindowState(c.path, "window 1 2 3 4\n");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.said);
        if (c.said.empty()) {
            EXPECT_EQ(ReadTextFile(c.path), "window 1 2 3 4\n");
        }
    }
    testing::internal::CaptureStderr();
    WriteWindowState("", "window 1 2 3 4\n");  // no place for it: nothing written, nothing said
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("a-folder")));
}

// A capture's error line as the window shows it: no "cannot write ..." lead, the home as ~.
TEST(WindowCaptures, ShownReasonDropsTheLeadAndShowsTheHomeAsATilde) {
    ScopedEnv home("HOME", "/home/pat");
    struct Case {
        const char* error;
        const char* shown;
    };
    const Case cases[] = {
        {"cannot write screenshot /home/pat/shots/warpfield-0001.png: No space left on device",
         "~/shots/warpfield-0001.png: No space left on device"},
        {"cannot write video /tmp/v.mp4: Disk quota exceeded", "/tmp/v.mp4: Disk quota exceeded"},
        {"cannot write /home/pat/warpfield-0002.png: File too large",  // the PNG writer's
         "~/warpfield-0002.png: File too large"},
        {"no free recording name left in /home/pat/v",
         "no free recording name left in ~/v"},
        {"a cannot write video lead later on", "a cannot write video lead later on"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownReason(c.error), c.shown) << c.error;
}

// F12 saves the picture as drawn under the next free name in the folder set, made when needed,
// and says where with the home as ~; a folder it cannot make is said, over the picture and on
// stderr.
TEST(WindowCaptures, F12SavesThePictureAndSaysWhereOrWhyNot) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.Path().c_str());
    // Three pixels across, two down: red, green, blue over white, black, grey.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 85, 85, 85};
    SetCaptureFolder(dir.Path("shots/of/flights"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(SaveWindowScreenshot(rgb, 3, 2), "Saved ~/shots/of/flights/warpfield-0001.png");
    EXPECT_EQ(SaveWindowScreenshot(rgb, 3, 2), "Saved ~/shots/of/flights/warpfield-0002.png");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const Picture shot = ReadPng(dir.Path("shots/of/flights/warpfield-0002.png"));
    EXPECT_EQ(shot.width, 3);
    EXPECT_EQ(shot.height, 2);
    EXPECT_EQ(shot.rgb, std::vector<uint8_t>(std::begin(rgb), std::end(rgb)));

    {
        // A picture that cannot be written whole: 100 x 100 pixels of noise, past 1000 bytes
        // (the line on stderr, captured in a file, stays under them).
        std::vector<uint8_t> noise(100 * 100 * 3);
        uint32_t x = 1;
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        testing::internal::CaptureStderr();
        std::string shown;
        {
            const FileSizeLimit limit(1000);
            shown = SaveWindowScreenshot(noise.data(), 100, 100);
        }
        const std::string file = dir.Path("shots/of/flights/warpfield-0003.png");
        const std::string why = std::string(": ") + std::strerror(EFBIG);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "warpfield: cannot write " + file + why + "\n");
        EXPECT_EQ(shown, "Cannot save: ~/shots/of/flights/warpfield-0003.png" + why);
        EXPECT_FALSE(std::filesystem::exists(file));
    }

    WriteTextFile(dir.Path("a-file"), "x");
    SetCaptureFolder(dir.Path("a-file/shots"));
    testing::internal::CaptureStderr();
    const std::string shown = SaveWindowScreenshot(rgb, 3, 2);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string why = std::string(": ") + std::strerror(ENOTDIR);
    EXPECT_EQ(shown, "Cannot save: ~/a-file/shots" + why);
    EXPECT_EQ(said, "warpfield: cannot save the screenshot: " + dir.Path("a-file/shots") + why +
                        "\n");

    // A folder there that takes no new file (a read-only place, where there is one to try).
    if (access("/proc/sys", W_OK | X_OK) != 0) {
        const std::string reason = std::strerror(errno);
        SetCaptureFolder("/proc/sys");
        testing::internal::CaptureStderr();
        EXPECT_EQ(SaveWindowScreenshot(rgb, 3, 2), "Cannot save: /proc/sys: " + reason);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "warpfield: cannot save the screenshot: /proc/sys: " + reason + "\n");
    }
    SetCaptureFolder("");
}

// Ctrl+F12 starts a recording in the folder set, made when needed, and Ctrl+F12 again
// completes it; a folder it cannot make is said, and no recording starts.
TEST(WindowCaptures, CtrlF12RecordsIntoTheFolderAndSaysWhereOrWhyNot) {
    ScratchDir dir;
    ScopedEnv home("HOME", dir.Path().c_str());
    std::string message;
    WriteTextFile(dir.Path("a-file"), "x");
    SetCaptureFolder(dir.Path("a-file/videos"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Cannot record: ~/a-file/videos: " + std::string(std::strerror(ENOTDIR)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warpfield: cannot record: " + dir.Path("a-file/videos") + ": " +
                  std::strerror(ENOTDIR) + "\n");

    SetCaptureFolder(dir.Path("videos"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Recording ~/videos/warpfield-0001.mp4");
    EXPECT_TRUE(WindowRecordingGoesOn(&message));
    EXPECT_FALSE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Saved ~/videos/warpfield-0001.mp4");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::filesystem::exists(dir.Path("videos/warpfield-0001.mp4")));

    // A recording whose file can grow no more (over the process's file size limit) stops by
    // itself, once said; the next Ctrl+F12 starts a new one in the folder.
    EXPECT_TRUE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Recording ~/videos/warpfield-0002.mp4");
    int frames = 0;
    {
        const FileSizeLimit limit(2048);
        testing::internal::CaptureStderr();
        while (frames < 500 && WindowRecordingGoesOn(&message)) {
            AddFrameToVideoCaptures();
            ++frames;
        }
        testing::internal::GetCapturedStderr();
    }
    EXPECT_LT(frames, 500);
    EXPECT_EQ(message, "Recording stopped: ~/videos/warpfield-0002.mp4: " +
                           std::string(std::strerror(EFBIG)));
    EXPECT_TRUE(WindowRecordingGoesOn(&message));  // said once
    EXPECT_TRUE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Recording ~/videos/warpfield-0002.mp4");  // the stopped one left none
    EXPECT_FALSE(ToggleWindowRecording(&message));
    EXPECT_EQ(message, "Saved ~/videos/warpfield-0002.mp4");

    // One whose end cannot be written is said as not saved.
    EXPECT_TRUE(ToggleWindowRecording(&message));
    for (int i = 0; i < 3; ++i) AddFrameToVideoCaptures();
    {
        const FileSizeLimit limit(1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ToggleWindowRecording(&message));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(message, "Cannot save: ~/videos/warpfield-0003.mp4: " +
                           std::string(std::strerror(EFBIG)));
    SetCaptureFolder("");
}

}  // namespace
