// SPDX-License-Identifier: GPL-2.0-or-later
// The video encoder as its callers use it: the codec alone that the capture's pace is measured
// against, and an encoder's life from Open to Finish.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"
#include "output/video/video_encoder.h"
#include "output/video/video_format.h"
#include "tests/run_program.h"
#include "tests/video_decode.h"

using scenario::ScratchDir;

namespace {

// A picture of yuv420p at width x height, its samples a pattern that moves with n.
void Fill(const VideoPicture& p, int width, int height, int n) {
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? width / 2 : width, h = plane ? height / 2 : height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.plane[plane][y * p.pitch[plane] + x] =
                    static_cast<uint8_t>(16 + (x * 3 + y * 5 + n * 7 + plane * 40) % 200);
    }
}

}  // namespace

// Each picture the bare codec hands out is one of its own, numbered in order from 0, with rows
// as wide as the picture; all of them encode (more than its threads hold back, so that the
// packets must be taken as they come), with no error. A codec that cannot open says so.
TEST(BareVideoCodecTest, EncodesEveryPictureItHandedOut) {
    for (const VideoFormat format : {VideoFormat::kMp4, VideoFormat::kWebm}) {
        constexpr int kWidth = 96, kHeight = 64, kPictures = 40;
        BareVideoCodec codec(format, kWidth, kHeight);
        std::string error;
        uint8_t* previous = nullptr;
        for (int i = 0; i < kPictures; ++i) {
            VideoPicture p{};
            ASSERT_TRUE(codec.AddPicture(p, &error)) << error;
            EXPECT_EQ(p.slot, i);
            EXPECT_GE(p.pitch[0], kWidth);
            EXPECT_GE(p.pitch[1], kWidth / 2);
            EXPECT_GE(p.pitch[2], kWidth / 2);
            EXPECT_NE(p.plane[0], previous);
            previous = p.plane[0];
            Fill(p, kWidth, kHeight, i);
        }
        EXPECT_TRUE(codec.EncodeAll(&error)) << error;
        EXPECT_EQ(error, "");
    }
    BareVideoCodec none(VideoFormat::kMp4, 0, 0);
    std::string error;
    EXPECT_FALSE(none.EncodeAll(&error));
    EXPECT_EQ(error, "cannot open the video encoder");
}

// An encoder is open from Open to Finish, counts the pictures added, and finishes once: a second
// Finish has nothing left to do; one abandoned is closed, its file gone. The file holds each picture at its number's time at the rate.
TEST(VideoEncoderTest, OpenUntilFinishedWithEveryPictureAtItsTime) {
    ScratchDir dir;
    const std::string path = dir.Path("e.mp4");
    VideoEncoder encoder;
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_EQ(encoder.FramesAdded(), 0u);
    std::string error;
    ASSERT_TRUE(encoder.Open(path, VideoFormat::kMp4, 96, 64, &error, 60)) << error;
    EXPECT_TRUE(encoder.IsOpen());
    for (int n = 0; n < 12; ++n) {
        VideoPicture p{};
        ASSERT_TRUE(encoder.NextPicture(p, &error)) << error;
        EXPECT_GE(p.slot, 0);
        EXPECT_LT(p.slot, 4);
        Fill(p, 96, 64, n);
        ASSERT_TRUE(encoder.AddPicture(&error)) << error;
    }
    EXPECT_EQ(encoder.FramesAdded(), 12u);
    ASSERT_TRUE(encoder.Finish(&error)) << error;
    EXPECT_FALSE(encoder.IsOpen());
    EXPECT_TRUE(encoder.Finish(&error)) << "finished already";
    EXPECT_EQ(error, "");

    // One abandoned on the way leaves nothing, at once.
    VideoEncoder abandoned;
    ASSERT_TRUE(abandoned.Open(dir.Path("a.mp4"), VideoFormat::kMp4, 96, 64, &error)) << error;
    VideoPicture p{};
    ASSERT_TRUE(abandoned.NextPicture(p, &error)) << error;
    Fill(p, 96, 64, 0);
    abandoned.AddPicture(&error);
    abandoned.Abandon();
    EXPECT_FALSE(abandoned.IsOpen());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "the finished file alone";

    const scenario::DecodedVideo v = scenario::DecodeVideo(path, {});
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.frames, 12);
    EXPECT_EQ(v.video.width, 96);
    EXPECT_EQ(v.video.height, 64);
    ASSERT_EQ(v.times.size(), 12u);
    for (size_t n = 0; n < v.times.size(); ++n) EXPECT_NEAR(v.times[n], n / 60.0, 1e-6) << n;
}

namespace {

// The delays of a GIF's pictures, in hundredths, from its graphic control blocks in order.
std::vector<int> GifDelays(const std::string& b) {
    std::vector<int> delays;
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(b.at(at)); };
    if (b.size() < 13 || b.compare(0, 6, "GIF89a") != 0) return delays;
    size_t at = 13;
    if (byte(10) & 0x80) at += 3 * (2u << (byte(10) & 7));
    while (at < b.size() && byte(at) != 0x3B) {
        if (byte(at) == 0x21) {
            const bool control = byte(at + 1) == 0xF9;
            if (control) delays.push_back(byte(at + 4) | byte(at + 5) << 8);
            for (at += 2; byte(at) != 0; at += byte(at) + 1) {
            }
            ++at;
        } else if (byte(at) == 0x2C) {
            const uint8_t flags = byte(at + 9);
            at += 10;
            if (flags & 0x80) at += 3 * (2u << (flags & 7));
            for (++at; byte(at) != 0; at += byte(at) + 1) {
            }
            ++at;
        } else {
            return {};
        }
    }
    return delays;
}

}  // namespace

// A GIF's delays are whole hundredths: picture k shows from its time k / rate, rounded to the
// hundredth, to the next one's, and the last for one tick of the clock, rounded the same way:
// at 70 a second 1, 2, 1, 2, 1, 2, 1, 1, 2 hundredths, at 60 2, 1, 2, 2, 1, 2, 2, 1, 2. Each
// picture is its indices' colours exactly.
TEST(VideoEncoderTest, GifDelaysAreEachPicturesTimeRounded) {
    for (const auto& [rate, want] :
         {std::pair{70, std::vector<int>{1, 2, 1, 2, 1, 2, 1, 1, 2}},
          std::pair{60, std::vector<int>{2, 1, 2, 2, 1, 2, 2, 1, 2}}}) {
        ScratchDir dir;
        const std::string path = dir.Path("d.gif");
        std::string error;
        {
            VideoEncoder encoder;
            ASSERT_TRUE(encoder.Open(path, VideoFormat::kGif, 64, 48, &error, rate)) << error;
            for (int k = 0; k < 9; ++k) {
                VideoPicture p{};
                ASSERT_TRUE(encoder.NextPicture(p, &error)) << error;
                EXPECT_EQ(p.plane[1], nullptr);
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x)
                        p.plane[0][y * p.pitch[0] + x] = static_cast<uint8_t>((k * 5 + (x >= 32)) % 16);
                ASSERT_TRUE(encoder.AddPicture(&error)) << error;
            }
            ASSERT_TRUE(encoder.Finish(&error)) << error;
        }
        EXPECT_EQ(GifDelays(scenario::ReadTextFile(path)), want) << rate << " a second";
        std::set<int64_t> all;
        for (int k = 0; k < 9; ++k) all.insert(k);
        const scenario::DecodedVideo v = scenario::DecodeVideo(path, all);
        ASSERT_EQ(v.error, "");
        ASSERT_EQ(v.rgb.size(), 9u);
        for (int k = 0; k < 9; ++k)
            for (const int x : {0, 31, 32, 63}) {
                const uint8_t* c = kPalette[(k * 5 + (x >= 32)) % 16];
                const uint8_t* got = &v.rgb[k][(47 * 64 + x) * 3];
                EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(c, c + 3))
                    << "picture " << k << " column " << x;
            }
    }
}

// Into a pipe, where no header can be filled in afterwards, each format still gives a stream a
// player reads to its end: MP4 as fragments, with every picture and the sound.
TEST(VideoEncoderTest, APipeTakesAPlayableStream) {
    for (const VideoFormat format : {VideoFormat::kMp4, VideoFormat::kWebm, VideoFormat::kGif}) {
        ScratchDir dir;
        const std::string pipe = dir.Path("pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::string bytes;
        std::thread reader([&] {
            std::ifstream in(pipe, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
        std::vector<int16_t> tone(686);  // a 1200 Hz square wave, 686 samples a frame
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 20) % 2 ? 8000 : -8000;
        std::string error;
        bool ok = false;
        {
            VideoEncoder encoder;
            ok = encoder.Open(pipe, format, 96, 64, &error);
            for (int n = 0; ok && n < 10; ++n) {
                VideoPicture p{};
                ok = encoder.NextPicture(p, &error);
                if (!ok) break;
                if (format == VideoFormat::kGif)
                    for (int y = 0; y < 64; ++y) std::fill_n(p.plane[0] + y * p.pitch[0], 96, n);
                else
                    Fill(p, 96, 64, n);
                ok = encoder.AddPicture(&error) && encoder.AddSound(tone.data(), tone.size(), &error);
            }
            ok = ok && encoder.Finish(&error);
        }
        reader.join();
        const char* name = VideoFormatExtension(format);
        ASSERT_TRUE(ok) << name << ": " << error;
        EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << name << ": the pipe stays";
        const std::string copy = dir.Path(std::string("copy.") + name);
        scenario::WriteTextFile(copy, bytes);
        const scenario::DecodedVideo v = scenario::DecodeVideo(copy, {});
        EXPECT_EQ(v.error, "") << name;
        EXPECT_EQ(v.frames, 10) << name;
        EXPECT_EQ(v.audio.present, format != VideoFormat::kGif) << name;
        if (format == VideoFormat::kMp4) {
            EXPECT_NE(bytes.find("moof"), std::string::npos) << "fragments";
        }
        if (format == VideoFormat::kMp4) {
            // All the sound, and the encoder's delay at most: fragments do not say to skip it.
            EXPECT_GE(v.samples.size(), 6860u);
            EXPECT_LE(v.samples.size(), 6860u + 2048);
        }
    }
}

namespace {

// What a player learns of the video stream before decoding it: its tags, its profile, and which
// packets are key frames, by number.
struct StreamFacts {
    std::string error;
    AVColorRange range{};  // none said
    AVColorSpace space{};
    AVColorPrimaries primaries{};
    AVColorTransferCharacteristic transfer{};
    int profile = 0;
    std::vector<int> keys;
};

StreamFacts ReadStreamFacts(const std::string& path) {
    StreamFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        facts.error = "cannot open";
        return facts;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        facts.error = "no video";
    } else {
        const AVCodecParameters* p = format->streams[index]->codecpar;
        facts.range = p->color_range;
        facts.space = p->color_space;
        facts.primaries = p->color_primaries;
        facts.transfer = p->color_trc;
        facts.profile = p->profile;
        AVPacket* packet = av_packet_alloc();
        for (int n = 0; av_read_frame(format, packet) >= 0; av_packet_unref(packet)) {
            if (packet->stream_index != index) continue;
            if (packet->flags & AV_PKT_FLAG_KEY) facts.keys.push_back(n);
            ++n;
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return facts;
}

}  // namespace

// MP4 and WebM say their colours are BT.709 in the limited range, as the pictures are drawn; a
// player can seek to a key frame every two seconds of the clock (140 pictures at 70 a second);
// the MP4's H.264 is the constrained baseline profile every player decodes.
TEST(VideoEncoderTest, StreamsAreTaggedAndHaveAKeyFrameEveryTwoSeconds) {
    for (const VideoFormat format : {VideoFormat::kMp4, VideoFormat::kWebm}) {
        const char* name = VideoFormatExtension(format);
        ScratchDir dir;
        const std::string path = dir.Path(std::string("k.") + name);
        std::string error;
        {
            VideoEncoder encoder;
            ASSERT_TRUE(encoder.Open(path, format, 96, 64, &error)) << error;
            for (int n = 0; n < 290; ++n) {
                VideoPicture p{};
                ASSERT_TRUE(encoder.NextPicture(p, &error)) << error;
                Fill(p, 96, 64, n);
                ASSERT_TRUE(encoder.AddPicture(&error)) << error;
            }
            ASSERT_TRUE(encoder.Finish(&error)) << error;
        }
        const StreamFacts facts = ReadStreamFacts(path);
        ASSERT_EQ(facts.error, "") << name;
        EXPECT_EQ(facts.range, AVCOL_RANGE_MPEG) << name;
        EXPECT_EQ(facts.space, AVCOL_SPC_BT709) << name;
        EXPECT_EQ(facts.primaries, AVCOL_PRI_BT709) << name;
        EXPECT_EQ(facts.transfer, AVCOL_TRC_BT709) << name;
        EXPECT_EQ(facts.keys, (std::vector<int>{0, 140, 280})) << name;
        if (format == VideoFormat::kMp4) {
            constexpr int kConstrainedBaseline = 66 | 1 << 9;  // profile_idc 66, constraint set 1
            EXPECT_EQ(facts.profile, kConstrainedBaseline);
        }
    }
}

// A picture size no codec takes is refused at the open, with the codec's own reason, and
// leaves nothing behind.
TEST(VideoEncoderTest, ASizeNoCodecTakesIsRefusedAtTheOpen) {
    for (const VideoFormat format : {VideoFormat::kMp4, VideoFormat::kWebm, VideoFormat::kGif}) {
        ScratchDir dir;
        const std::string path = dir.Path(std::string("z.") + VideoFormatExtension(format));
        VideoEncoder encoder;
        std::string error;
        EXPECT_FALSE(encoder.Open(path, format, 0, 0, &error)) << path;
        EXPECT_EQ(error.rfind("cannot write video " + path + ": opening the video encoder: ", 0), 0u)
            << error;
        EXPECT_GT(error.size(), ("cannot write video " + path + ": opening the video encoder: ").size());
        EXPECT_FALSE(encoder.IsOpen());
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << path;
    }
}

// The sound is on the pictures' timeline from 0: its first sample is read back at time 0, every
// sample is there (WebM exactly, MP4 up to its last whole AAC block), and each is where it was
// sent within the codec's loss: a 1200 Hz square wave a sample late would be far off.
TEST(VideoEncoderTest, TheSoundStartsAtZeroAndIsAllThere) {
    constexpr size_t kFrameSamples = 686, kFrames = 70, kSent = kFrameSamples * kFrames;
    std::vector<int16_t> wave(kSent);
    for (size_t i = 0; i < kSent; ++i) wave[i] = (i / 20) % 2 ? 8000 : -8000;
    for (const VideoFormat format : {VideoFormat::kMp4, VideoFormat::kWebm}) {
        const char* name = VideoFormatExtension(format);
        ScratchDir dir;
        const std::string path = dir.Path(std::string("s.") + name);
        std::string error;
        {
            VideoEncoder encoder;
            ASSERT_TRUE(encoder.Open(path, format, 96, 64, &error)) << error;
            for (size_t n = 0; n < kFrames; ++n) {
                VideoPicture p{};
                ASSERT_TRUE(encoder.NextPicture(p, &error)) << error;
                Fill(p, 96, 64, 0);
                ASSERT_TRUE(encoder.AddPicture(&error)) << error;
                ASSERT_TRUE(encoder.AddSound(wave.data() + n * kFrameSamples, kFrameSamples, &error));
            }
            ASSERT_TRUE(encoder.Finish(&error)) << error;
        }
        const scenario::DecodedVideo v = scenario::DecodeVideo(path, {});
        ASSERT_EQ(v.error, "") << name;
        EXPECT_EQ(v.audio.sampleRate, 48000) << name;
        EXPECT_NEAR(v.soundStart, 0, 1e-7) << name;
        if (format == VideoFormat::kWebm) {
            EXPECT_EQ(v.samples.size(), kSent);
        } else {
            EXPECT_GE(v.samples.size(), kSent);
            EXPECT_LT(v.samples.size(), kSent + 1024);
        }
        double signal = 0, noise = 0;
        for (size_t i = 0; i < std::min(kSent, v.samples.size()); ++i) {
            const double sent = wave[i] / 32768.0;
            signal += sent * sent;
            noise += (v.samples[i] - sent) * (v.samples[i] - sent);
        }
        EXPECT_GT(10 * std::log10(signal / noise), 12) << name;
    }
}
