// SPDX-License-Identifier: GPL-2.0-or-later
// The video formats a capture can be written in, chosen by the file name's extension.
#pragma once

#include <string_view>

enum class VideoFormat {
    kMp4,   // H.264 in yuv420p, which every player opens, with AAC sound
    kWebm,  // VP9 in yuv420p with Opus sound
    kGif,   // the 16 colours, lossless, looping, no sound
};

// The format a file name asks for by its extension (.mp4, .webm, .gif, in any case); false for
// any other.
bool VideoFormatFor(std::string_view path, VideoFormat& format);
