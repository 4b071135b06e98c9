// The video format by the file name's extension.
#include "output/video/video_format.h"

#include <cctype>
#include <string>

#include "host/clock.h"

bool VideoFormatFor(std::string_view path, VideoFormat& format) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4")
        format = VideoFormat::kMp4;
    else if (extension == "webm")
        format = VideoFormat::kWebm;
    else if (extension == "gif")
        format = VideoFormat::kGif;
    else
        return false;
    return true;
}

const char* VideoFormatExtension(VideoFormat format) {
    switch (format) {
        case VideoFormat::kWebm:
            return "webm";
        case VideoFormat::kGif:
            return "gif";
        case VideoFormat::kMp4:
            break;
    }
    return "mp4";
}

// Picture n shows frame floor(n * tick / fps); frame k is some picture's when a whole n lies in
// [k * fps / tick, (k + 1) * fps / tick): the first such n is ceil(k * fps / tick).
bool KeepsFrame(uint64_t frame, int fps) {
    if (fps <= 0 || fps >= kTickRate) return true;
    const uint64_t rate = static_cast<uint64_t>(fps);
    const uint64_t first = (frame * rate + kTickRate - 1) / kTickRate;
    return first * kTickRate < (frame + 1) * rate;
}
