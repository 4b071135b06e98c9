// A video file through FFmpeg's libraries: MP4 (H.264, AAC), WebM (VP9, Opus) or GIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "sound/speaker_synth.h"
#include "output/output_files.h"
#include "output/video/video_format.h"

struct AVFrame;  // FFmpeg's

constexpr int kVideoRate = kTickRate;  // frames a second: the flight's clock
constexpr int kVideoSoundRate = static_cast<int>(kSpeakerRate);  // the synthesiser's, mono

struct VideoPicture {
    uint8_t* plane[3];
    int pitch[3];
    // Which of the encoder's pictures this is: each keeps what was last drawn in it, so that
    // only what changed since needs drawing again (none drawn yet when it first comes).
    int slot;
};

// Frames in, a playable file out. The file is a whole file (output/output_files.h): written
// beside its target through a custom I/O context, renamed over the target by Finish.
class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // width and height even, rate pictures a second. False with one line in *error, and
    // nothing left behind.
    bool Open(const std::string& path, VideoFormat format, int width, int height,
              std::string* error, int rate = kVideoRate);
    // The next frame's picture to draw in: for MP4 and WebM the planes of yuv420p (BT.709,
    // the limited range), for the GIF one plane of palette indices (0..15). AddPicture sends
    // it, to be shown at its number's time at the rate.
    bool NextPicture(VideoPicture& picture, std::string* error);
    bool AddPicture(std::string* error);
    // The next sound samples, kVideoSoundRate mono, on the same timeline from 0 (none for the GIF).
    bool AddSound(const int16_t* samples, size_t count, std::string* error);
    // Flushes the encoders, writes the trailer and gives the file its name. False with one line
    // in *error, the target as it was.
    bool Finish(std::string* error);
    // Stops without a file.
    void Abandon();

    bool IsOpen() const;
    WholeFile& File();
    uint64_t FramesAdded() const;

    struct State;  // the FFmpeg side

private:
    std::unique_ptr<State> state_;
};

// The capture's video codec alone (MP4's or WebM's), set up as the capture sets it up, with no
// container and no sound: fed pictures drawn beforehand, its packets dropped. What the
// capture's pace is measured against.
class BareVideoCodec {
public:
    BareVideoCodec(VideoFormat format, int width, int height);
    ~BareVideoCodec();
    BareVideoCodec(const BareVideoCodec&) = delete;
    BareVideoCodec& operator=(const BareVideoCodec&) = delete;

    // One more picture to draw in, as NextPicture hands it out, kept until the codec goes.
    bool AddPicture(VideoPicture& picture, std::string* error);
    // Opens the codec, sends it every picture in order, flushes it and closes it again.
    bool EncodeAll(std::string* error);

private:
    VideoFormat format_;
    int width_, height_;
    std::vector<AVFrame*> pictures_;
};
