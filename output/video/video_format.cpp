// SPDX-License-Identifier: GPL-2.0-or-later
// The video format by the file name's extension.
#include "output/video/video_format.h"

#include <cctype>
#include <string>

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
