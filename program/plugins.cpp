// The plug-ins' loader: looked up only beside the program or in its installed library folder,
// never where the current folder, PATH or the environment would point; and output/video/video.h's
// calls, passed on to the video capture's plug-in.
#include "program/plugins.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/sdl/window_plugin.h"
#include "output/video/video.h"
#include "output/video/video_plugin.h"
#include "system/files.h"
#include "system/library.h"

namespace {

// The plug-in's table, from its entry point, or nullptr with one line in *error. A build tree
// has the plug-in beside the program; an install has it in WARPFIELD_PLUGIN_DIR from the
// program's folder. Its own symbols are kept out of everything loaded later.
template <typename Table>
const Table* LoadPlugin(const char* file, const char* entry, const char* what,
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
        (std::filesystem::path(folder) / WARPFIELD_PLUGIN_DIR / file).lexically_normal().string();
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

const VideoPlugin* videoPlugin = nullptr;
VideoSettings recordingSettings;
bool haveRecordingSettings = false;

const VideoPlugin* Video(std::string* error) {
    if (videoPlugin) return videoPlugin;
    videoPlugin =
        LoadPlugin<VideoPlugin>(kVideoPluginFile, kVideoPluginEntry, "video capture", error);
    if (videoPlugin && haveRecordingSettings) videoPlugin->setRecordingSettings(recordingSettings);
    return videoPlugin;
}

}  // namespace

std::unique_ptr<Host> MakeLoadedWindowHost(const WindowSettings& settings, std::string* error) {
    const WindowPlugin* window =
        LoadPlugin<WindowPlugin>(kWindowPluginFile, kWindowPluginEntry, "window host", error);
    return window ? window->makeWindowHost(settings) : nullptr;
}

bool LoadVideoCapture(std::string* error) {
    return Video(error) != nullptr;
}

bool OpenVideo(const std::string& path, const VideoSettings& settings, std::string* error) {
    const VideoPlugin* video = Video(error);
    return video && video->openVideo(path, settings, error);
}

// Nothing to capture until the plug-in is loaded: --video loads it before the first frame.
void CaptureVideoFrames() {
    if (videoPlugin) videoPlugin->captureVideoFrames();
}

// Kept until the recording key first loads the plug-in.
void SetRecordingSettings(const VideoSettings& settings) {
    recordingSettings = settings;
    haveRecordingSettings = true;
    if (videoPlugin) videoPlugin->setRecordingSettings(settings);
}

bool ToggleRecording(const std::string& folder, std::string* file, std::string* error) {
    const VideoPlugin* video = Video(error);
    if (!video) {
        std::fprintf(stderr, "warpfield: %s\n", error->c_str());
        std::fflush(stderr);
        return false;
    }
    return video->toggleRecording(folder, file, error);
}

bool RecordingGoesOn(std::string* error) {
    return !videoPlugin || videoPlugin->recordingGoesOn(error);
}
