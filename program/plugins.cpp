// The modules' loader: looked up only beside the program or in its installed library folder,
// never where the current folder, PATH or the environment would point; and output/video/video.h's
// calls, passed on to the video capture's module.
#include "program/plugins.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/sdl/window_module.h"
#include "output/video/video.h"
#include "output/video/video_module.h"
#include "system/files.h"
#include "system/library.h"

namespace {

// The module's table, from its entry point, or nullptr with one line in *error. A build tree
// has the module beside the program; an install has it in WARPFIELD_MODULE_DIR from the
// program's folder. Its own symbols are kept out of everything loaded later.
template <typename Table>
const Table* LoadModule(const char* file, const char* entry, const char* what,
                        std::string* error) {
    std::string why;
    const std::string program = platform::ProgramPath(why);
    if (program.empty()) {
        *error = std::string("cannot load the ") + what + " " + file +
                 ": the program's own path is unknown (" + why + ")";
        return nullptr;
    }
    const std::string folder = std::filesystem::path(program).parent_path().string();
    const std::string beside = platform::JoinPath(folder, file);
    const std::string installed =
        (std::filesystem::path(folder) / WARPFIELD_MODULE_DIR / file).lexically_normal().string();
    platform::FileStatus status;
    int statusError = 0;
    const bool isBeside = platform::StatusOf(beside, status, statusError);
    const std::string& path = isBeside ? beside : installed;
    std::string reason;
    platform::Library library = platform::OpenLibrary(path, reason);
    if (!library) {
        // The loader's message names the file itself when that is what it cannot open.
        *error = std::string("cannot load the ") + what +
                 (reason.rfind(path + ":", 0) == 0 ? "" : " " + path) + ": " + reason;
        if (!isBeside) *error += "; nor is there one beside the program, in " + folder;
        return nullptr;
    }
    using Entry = const Table* (*)();
    const auto get = reinterpret_cast<Entry>(platform::LibrarySymbol(library, entry, reason));
    if (!get) {
        *error = std::string("cannot load the ") + what + " " + path + ": " + reason;
        platform::CloseLibrary(library);
        return nullptr;
    }
    const Table* table = get();
    if (!table || !table->version || std::strcmp(table->version, WARPFIELD_VERSION) != 0) {
        *error = std::string("cannot load the ") + what + " " + path + ": it is from warpfield " +
                 (table && table->version ? table->version : "unknown") + ", not " +
                 WARPFIELD_VERSION;
        platform::CloseLibrary(library);
        return nullptr;
    }
    return table;  // kept loaded to the end: the host and the captures live in its code
}

const VideoModule* videoModule = nullptr;
VideoSettings recordingSettings;
bool haveRecordingSettings = false;

const VideoModule* Video(std::string* error) {
    if (videoModule) return videoModule;
    videoModule = LoadModule<VideoModule>(kVideoModuleFile, kVideoModuleEntry, "video capture", error);
    if (videoModule && haveRecordingSettings) videoModule->setRecordingSettings(recordingSettings);
    return videoModule;
}

}  // namespace

std::unique_ptr<Host> MakeLoadedWindowHost(const WindowSettings& settings, std::string* error) {
    const WindowModule* window =
        LoadModule<WindowModule>(kWindowModuleFile, kWindowModuleEntry, "window host", error);
    return window ? window->makeWindowHost(settings) : nullptr;
}

bool LoadVideoCapture(std::string* error) {
    return Video(error) != nullptr;
}

bool OpenVideo(const std::string& path, const VideoSettings& settings, std::string* error) {
    const VideoModule* video = Video(error);
    return video && video->openVideo(path, settings, error);
}

// Nothing to capture until the module is loaded: --video loads it before the first frame.
void CaptureVideoFrames() {
    if (videoModule) videoModule->captureVideoFrames();
}

// Kept until the recording key first loads the module.
void SetRecordingSettings(const VideoSettings& settings) {
    recordingSettings = settings;
    haveRecordingSettings = true;
    if (videoModule) videoModule->setRecordingSettings(settings);
}

bool ToggleRecording() {
    std::string error;
    const VideoModule* video = Video(&error);
    if (!video) {
        std::fprintf(stderr, "warpfield: %s\n", error.c_str());
        std::fflush(stderr);
        return false;
    }
    return video->toggleRecording();
}
