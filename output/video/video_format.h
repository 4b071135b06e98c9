// The video formats a capture can be written in, chosen by the file name's extension.
#pragma once

#include <cstdint>
#include <string_view>

enum class VideoFormat {
    kMp4,   // H.264 in yuv420p, which every player opens, with AAC sound
    kWebm,  // VP9 in yuv420p with Opus sound
    kGif,   // the 16 colours, lossless, looping, no sound
};

// The format a file name asks for by its extension (.mp4, .webm, .gif, in any case); false for
// any other.
bool VideoFormatFor(std::string_view path, VideoFormat& format);

// The extension a format's files get, without the dot.
const char* VideoFormatExtension(VideoFormat format);

// Whether the flight's frame (counted from 0, the capture's first) has a picture of its own in
// a video of fps pictures a second (at most the tick rate): picture n shows at n / fps seconds
// what the flight showed then, so a frame is left out when the next picture's time comes only
// after the frame after it; 70 -> 60 keeps 6 of every 7 frames, evenly.
bool KeepsFrame(uint64_t frame, int fps);
