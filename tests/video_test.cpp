// SPDX-License-Identifier: GPL-2.0-or-later
// Captured videos read back by FFmpeg's libraries: the pictures against the flight's snapshots,
// the sound against its WAV, the streams as players see them, the files whole after any end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "output/video/video_format.h"
#include "tests/checks.h"
#include "tests/png_reader.h"
#include "tests/run_program.h"
#include "tests/video_decode.h"
#include "tests/wav_reader.h"
#include "tests/x_server.h"

namespace fs = std::filesystem;
using scenario::DecodedVideo;
using scenario::DecodeVideo;
using scenario::ProgramResult;
using scenario::ReadTextFile;
using scenario::RunProgram;
using scenario::ScratchDir;
using scenario::Words;
using scenario::WriteTextFile;

namespace {

constexpr int kW = 640, kH = 200;

// A snapshot as any PNG reader gives it: 640 x 200 RGB; empty when it is not that.
std::vector<uint8_t> ReadRgbPng(const std::string& path) {
    const scenario::Picture picture = scenario::ReadPng(path);
    if (!picture.error.empty() || picture.width != kW || picture.height != kH) return {};
    return picture.rgb;
}

// The WAV's samples in -1..1; none when it is not a whole mono 16-bit WAV.
std::vector<float> ReadWavSamples(const std::string& path) {
    const scenario::Wav wav = scenario::ReadWav(path);
    std::vector<float> samples;
    if (!wav.error.empty() || wav.channels != 1) return samples;
    for (const int16_t v : wav.samples) samples.push_back(v / 32768.0f);
    return samples;
}

// The picture the window shows of a snapshot at width x height, worked out here on its own:
// each screen pixel enlarged to a block of whole numbers of pixels at least the picture's size,
// and that reduced to the picture by plain bilinear filtering, in doubles.
std::vector<double> SharpPicture(const std::vector<uint8_t>& snap, int width, int height) {
    const auto axis = [](int screen, int output, std::vector<int>& first,
                         std::vector<double>& part) {
        const int blocks = (output + screen - 1) / screen;
        const double texels = static_cast<double>(screen) * blocks;
        first.resize(static_cast<size_t>(output));
        part.resize(static_cast<size_t>(output));
        for (int i = 0; i < output; ++i) {
            const double u = std::clamp((i + 0.5) * texels / output - 0.5, 0.0, texels - 1);
            const int t = static_cast<int>(u);
            first[i] = t / blocks;
            // The share of the next screen pixel: the texel after t belongs to it only at a seam.
            part[i] = (t + 1 < texels && (t + 1) / blocks != t / blocks) ? u - t : 0;
        }
    };
    std::vector<int> cx, cy;
    std::vector<double> px, py;
    axis(kW, width, cx, px);
    axis(kH, height, cy, py);
    std::vector<double> out(static_cast<size_t>(width) * height * 3);
    const auto at = [&](int x, int y, int c) {
        return static_cast<double>(snap[(y * kW + x) * 3 + c]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int x1 = std::min(cx[x] + 1, kW - 1), y1 = std::min(cy[y] + 1, kH - 1);
                const double top = at(cx[x], cy[y], c) * (1 - px[x]) + at(x1, cy[y], c) * px[x];
                const double bottom = at(cx[x], y1, c) * (1 - px[x]) + at(x1, y1, c) * px[x];
                out[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    top * (1 - py[y]) + bottom * py[y];
            }
    return out;
}

// Peak signal to noise of a decoded picture against the expected one, in dB.
double Psnr(const std::vector<uint8_t>& decoded, const std::vector<double>& expected) {
    double sum = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double d = decoded[i] - expected[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(expected.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The decoded sound against the WAV: the lag (in samples) at which they agree best within
// +-maxLag, and the signal to noise there, in dB.
struct SoundMatch {
    int lag = 0;
    double snr = -99;
};
SoundMatch MatchSound(const std::vector<float>& wav, const std::vector<float>& decoded,
                      int maxLag) {
    SoundMatch best;
    double bestNoise = -1;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < wav.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            const double d = j >= 0 && j < static_cast<long>(decoded.size()) ? decoded[j] : 0;
            signal += double{wav[i]} * wav[i];
            noise += (wav[i] - d) * (wav[i] - d);
        }
        if (bestNoise < 0 || noise < bestNoise) {
            bestNoise = noise;
            best.lag = lag;
            best.snr = noise == 0 ? 99 : 10 * std::log10(signal / noise);
        }
    }
    return best;
}

// A flight with the set-up's bell, the flight's sound from frame 1 and steering, so that the
// pictures change from frame to frame and the sound has tones and edges; snapshots of pairs of
// frames side by side.
constexpr int kSnaps[] = {1, 2, 60, 61, 120};
std::string FlightScript(const ScratchDir& dir) {
    std::string script = "1 key F2\n30 key Right\n45 key Up\n";
    for (int f : kSnaps) {
        const std::string number = std::to_string(f);
        script.append(number).append(" snap ").append(dir.Path("s")).append(number).append("\n");
    }
    return script;
}

}  // namespace

// Each picture of the GIF, brought back to 640 x 200 by taking the pixel under each screen
// pixel's centre, is its frame's snapshot exactly; every pixel is one of the 16 colours; there is
// a picture for frame 0 and every frame after it. The file loops, and its delays (whole
// hundredths, as the format has them) keep every picture within half a hundredth of its time
// on the flight's clock.
TEST(VideoTest, GifPicturesAreTheSnapshotsExactly) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s"), FlightScript(dir));
    const ProgramResult r = RunProgram(Words("--headless --frames 120 --script " + dir.Path("s") +
                                             " --video " + dir.Path("f.gif") + " 2900"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::set<int64_t> wanted(std::begin(kSnaps), std::end(kSnaps));
    const DecodedVideo v = DecodeVideo(dir.Path("f.gif"), wanted);
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.video.codec, "gif");
    EXPECT_FALSE(v.audio.present);
    EXPECT_EQ(v.frames, 121);
    ASSERT_EQ(v.video.width, 1280);
    ASSERT_EQ(v.video.height, 960);
    ASSERT_EQ(v.kept.size(), wanted.size());

    std::set<uint32_t> palette;
    for (const auto& c : kPalette) palette.insert(uint32_t{c[0]} << 16 | c[1] << 8 | c[2]);
    for (size_t k = 0; k < v.kept.size(); ++k) {
        const int frame = static_cast<int>(v.kept[k]);
        const std::vector<uint8_t> snap = ReadRgbPng(dir.Path("s" + std::to_string(frame)));
        ASSERT_EQ(snap.size(), size_t{kW} * kH * 3);
        const std::vector<uint8_t>& gif = v.rgb[k];
        int notPalette = 0, differ = 0;
        for (size_t i = 0; i < gif.size(); i += 3)
            notPalette += !palette.count(uint32_t{gif[i]} << 16 | gif[i + 1] << 8 | gif[i + 2]);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t gx = (2 * x + 1) * 1280 / (2 * kW), gy = (2 * y + 1) * 960 / (2 * kH);
                const uint8_t* g = &gif[(gy * 1280 + gx) * 3];
                const uint8_t* s = &snap[(static_cast<size_t>(y) * kW + x) * 3];
                differ += g[0] != s[0] || g[1] != s[1] || g[2] != s[2];
            }
        EXPECT_EQ(notPalette, 0) << "frame " << frame;
        EXPECT_EQ(differ, 0) << "frame " << frame;
    }
    // Neighbouring frames differ, so the match above is the frame's own.
    EXPECT_NE(ReadRgbPng(dir.Path("s1")), ReadRgbPng(dir.Path("s2")));
    EXPECT_NE(ReadRgbPng(dir.Path("s60")), ReadRgbPng(dir.Path("s61")));

    // The file's blocks as the format lays them out: the loop, and a delay for each picture.
    const std::string b = ReadTextFile(dir.Path("f.gif"));
    ASSERT_GT(b.size(), 13u);
    ASSERT_EQ(b.compare(0, 6, "GIF89a"), 0);
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(b.at(at)); };
    size_t at = 13;
    if (byte(10) & 0x80) at += 3 * (2u << (byte(10) & 7));
    for (int i = 0; i < 16; ++i)  // the colour table begins with the 16 colours
        for (int c = 0; c < 3; ++c) EXPECT_EQ(byte(13 + 3 * i + c), kPalette[i][c]);
    std::vector<int> delays;
    int images = 0, loops = -1;
    while (at < b.size() && byte(at) != 0x3B) {
        if (byte(at) == 0x21) {
            const uint8_t label = byte(at + 1);
            std::vector<std::string> blocks;
            for (at += 2; byte(at) != 0; at += byte(at) + 1)
                blocks.push_back(b.substr(at + 1, byte(at)));
            ++at;
            if (label == 0xF9 && !blocks.empty())
                delays.push_back(static_cast<uint8_t>(blocks[0][1]) |
                                 static_cast<uint8_t>(blocks[0][2]) << 8);
            if (label == 0xFF && blocks.size() > 1 && blocks[0] == "NETSCAPE2.0")
                loops = static_cast<uint8_t>(blocks[1][1]) | static_cast<uint8_t>(blocks[1][2])
                                                                 << 8;
        } else if (byte(at) == 0x2C) {
            ++images;
            const uint8_t flags = byte(at + 9);
            at += 10;
            if (flags & 0x80) at += 3 * (2u << (flags & 7));
            for (++at; byte(at) != 0; at += byte(at) + 1) {
            }
            ++at;
        } else {
            FAIL() << "no GIF block at byte " << at;
        }
    }
    EXPECT_EQ(loops, 0) << "loops for ever";
    EXPECT_EQ(images, 121);
    ASSERT_EQ(delays.size(), 121u);
    int shown = 0;  // hundredths of a second
    for (int f = 0; f < 121; ++f) {
        shown += delays[f];
        EXPECT_NEAR(shown, 100.0 * (f + 1) / 70, 0.5) << "picture " << f;
    }
}

// --video-fps 60 leaves out one frame in seven, evenly (never two together), and each picture
// shows what the flight showed at the picture's time: the GIF's picture n is the snapshot of
// frame floor(n * 70 / 60) exactly. The MP4 says 60 a second, shows picture n at n / 60 s, and
// its sound is that of the capture at 70, sample for sample within the codec's loss.
TEST(VideoTest, SixtyPicturesASecondLeaveOutOneFrameInSevenEvenly) {
    std::vector<int> left;
    for (uint64_t f = 0; f < 140; ++f) {
        EXPECT_TRUE(KeepsFrame(f, 70)) << f;
        if (!KeepsFrame(f, 60)) left.push_back(static_cast<int>(f));
    }
    EXPECT_EQ(left, (std::vector<int>{6,  13, 20, 27, 34,  41,  48,  55,  62,  69,
                                      76, 83, 90, 97, 104, 111, 118, 125, 132, 139}));

    ScratchDir dir;
    std::string script = "1 key F2\n10 key Right\n";
    for (int f = 1; f <= 20; ++f) {
        const std::string number = std::to_string(f);
        script.append(number).append(" snap ").append(dir.Path("s")).append(number).append("\n");
    }
    WriteTextFile(dir.Path("script"), script);
    const std::string flight = " --script " + dir.Path("script") + " --video-scale 1 2900";
    ProgramResult r = RunProgram(
        Words("--headless --frames 20 --video-fps 60 --video " + dir.Path("f.gif") + flight));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<int64_t> all;
    for (int64_t i = 0; i < 30; ++i) all.insert(i);
    const DecodedVideo gif = DecodeVideo(dir.Path("f.gif"), all);
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.frames, 18) << "frames 0 to 20 less 6, 13 and 20";
    ASSERT_EQ(gif.video.width, 640);
    for (int n = 1; n < 18; ++n) {
        const int frame = n * 70 / 60;
        const std::vector<uint8_t> snap = ReadRgbPng(dir.Path("s" + std::to_string(frame)));
        ASSERT_EQ(snap.size(), size_t{kW} * kH * 3);
        int differ = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* g = &gif.rgb[n][((y * 480 / kH + 1) * 640 + x) * 3];
                const uint8_t* p = &snap[(static_cast<size_t>(y) * kW + x) * 3];
                differ += g[0] != p[0] || g[1] != p[1] || g[2] != p[2];
            }
        EXPECT_EQ(differ, 0) << "picture " << n << ", frame " << frame;
    }

    for (const std::string fps : {"60", "70"}) {
        const std::string file = dir.Path("f" + fps + ".mp4");
        r = RunProgram(
            Words("--headless --frames 139 --video-fps " + fps + " --video " + file + flight));
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const DecodedVideo at60 = DecodeVideo(dir.Path("f60.mp4"), {});
    const DecodedVideo at70 = DecodeVideo(dir.Path("f70.mp4"), {});
    ASSERT_EQ(at60.error, "");
    ASSERT_EQ(at70.error, "");
    EXPECT_EQ(at60.frames, 120);
    EXPECT_EQ(at70.frames, 140);
    EXPECT_EQ(at60.video.avgRate.num, 60);
    EXPECT_EQ(at60.video.avgRate.den, 1);
    ASSERT_EQ(at60.times.size(), 120u);
    for (size_t n = 0; n < at60.times.size(); ++n)
        EXPECT_NEAR(at60.times[n], n / 60.0, 1e-6) << "picture " << n;
    ASSERT_GT(at70.samples.size(), 90000u) << "two seconds of sound";
    EXPECT_EQ(at60.samples.size(), at70.samples.size());
    EXPECT_GT(MatchSound(at70.samples, at60.samples, 0).snr, 40);
}

// MP4 and WebM as a player reads them: 70 frames a second, a picture for frame 0 and each frame
// after (301 for --frames 300), 4:3 with square pixels, yuv420p, and a 48 kHz mono sound
// stream. Each picture is its frame's snapshot as the window shows it, within the codec's loss
// and nearer to it than to the neighbouring frame's; the sound is the WAV's, on the same
// timeline, within the codec's loss.
TEST(VideoTest, Mp4AndWebmAreTheSnapshotsAndTheWavWithinTheCodecsLoss) {
    struct Case {
        const char* extension;
        const char* video;
        const char* audio;
        double minPsnr, minSnr;
    };
    const Case cases[] = {{"mp4", "h264", "aac", 40, 20}, {"webm", "vp9", "opus", 40, 20}};
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteTextFile(dir.Path("s"), FlightScript(dir));
        const std::string file = dir.Path(std::string("f.") + c.extension);
        const ProgramResult r =
            RunProgram(Words("--headless --frames 300 --script " + dir.Path("s") + " --video " +
                             file + " --wav " + dir.Path("w.wav") + " 2900"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::set<int64_t> wanted(std::begin(kSnaps), std::end(kSnaps));
        const DecodedVideo v = DecodeVideo(file, wanted);
        ASSERT_EQ(v.error, "") << c.extension;
        EXPECT_EQ(v.video.codec, c.video);
        EXPECT_EQ(av_cmp_q(v.video.avgRate, AVRational{70, 1}), 0) << c.extension;
        EXPECT_EQ(av_cmp_q(v.video.realRate, AVRational{70, 1}), 0) << c.extension;
        EXPECT_EQ(v.frames, 301) << c.extension;
        if (v.video.containerFrames) {
            EXPECT_EQ(v.video.containerFrames, 301) << c.extension;
        }
        EXPECT_EQ(v.video.width, 1280);
        EXPECT_EQ(v.video.height, 960);
        EXPECT_TRUE(v.video.sampleAspect.num == v.video.sampleAspect.den ||
                    v.video.sampleAspect.num == 0);
        EXPECT_EQ(v.video.pixelFormat, "yuv420p");
        ASSERT_EQ(v.times.size(), 301u);
        for (int f = 0; f < 301; f += 50) EXPECT_NEAR(v.times[f], f / 70.0, 0.001) << f;
        ASSERT_TRUE(v.audio.present) << c.extension;
        EXPECT_EQ(v.audio.codec, c.audio);
        EXPECT_EQ(v.audio.sampleRate, 48000);
        EXPECT_EQ(v.audio.channels, 1);

        ASSERT_EQ(v.kept.size(), wanted.size());
        for (size_t k = 0; k < v.kept.size(); ++k) {
            const int frame = static_cast<int>(v.kept[k]);
            const auto own =
                SharpPicture(ReadRgbPng(dir.Path("s" + std::to_string(frame))), 1280, 960);
            const double psnr = Psnr(v.rgb[k], own);
            EXPECT_GE(psnr, c.minPsnr) << c.extension << " frame " << frame;
            const int other = frame == 1 ? 2 : frame == 2 ? 1 : frame == 60 ? 61 : 60;
            const auto next =
                SharpPicture(ReadRgbPng(dir.Path("s" + std::to_string(other))), 1280, 960);
            EXPECT_GT(psnr, Psnr(v.rgb[k], next) + 3) << c.extension << " frame " << frame;
        }

        const std::vector<float> wav = ReadWavSamples(dir.Path("w.wav"));
        ASSERT_GT(wav.size(), 300u * 48000 / 70);
        EXPECT_NEAR(v.soundStart, 0, 0.001) << c.extension;
        EXPECT_NEAR(static_cast<double>(v.samples.size()), static_cast<double>(wav.size()), 1024)
            << c.extension;
        const SoundMatch m = MatchSound(wav, v.samples, 48);
        EXPECT_LE(std::abs(m.lag), 2) << c.extension;
        EXPECT_GE(m.snr, c.minSnr) << c.extension << " at lag " << m.lag;
    }
}

// --video-scale N gives N x (640 x 480), drawn as the window draws it at that size (at scales 1
// and 3 a chroma sample spans two screen pixels, unlike the default 2: more is lost at 1).
TEST(VideoTest, VideoScaleSetsTheSizeAndKeepsThePicture) {
    for (const auto& [scale, minPsnr] : {std::pair{1, 34.0}, std::pair{3, 40.0}}) {
        ScratchDir dir;
        WriteTextFile(dir.Path("s"), "1 key F2\n5 snap " + dir.Path("s5") + "\n");
        const ProgramResult r = RunProgram(
            Words("--headless --frames 8 --script " + dir.Path("s") + " --video " +
                  dir.Path("f.mp4") + " --video-scale " + std::to_string(scale) + " 2900"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const DecodedVideo v = DecodeVideo(dir.Path("f.mp4"), {5});
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.frames, 9);
        ASSERT_EQ(v.video.width, 640 * scale);
        ASSERT_EQ(v.video.height, 480 * scale);
        ASSERT_EQ(v.rgb.size(), 1u);
        EXPECT_GE(
            Psnr(v.rgb[0], SharpPicture(ReadRgbPng(dir.Path("s5")), 640 * scale, 480 * scale)),
            minPsnr)
            << "scale " << scale;
    }
}

// Bad values are one line and exit code 2, before anything is written.
TEST(VideoTest, BadValuesAreOneLineAndExitTwo) {
    struct Case {
        std::string args, line;
    };
    ScratchDir dir;
    const Case cases[] = {
        {"--video x.avi",
         "warpfield: bad value 'x.avi' for --video: a file name ending in .mp4, .webm or .gif"},
        {"--video mp4",
         "warpfield: bad value 'mp4' for --video: a file name ending in .mp4, "
         ".webm or .gif"},
        {"--video-scale 0",
         "warpfield: bad value '0' for --video-scale: a whole number from 1 to 8"},
        {"--video-scale 9",
         "warpfield: bad value '9' for --video-scale: a whole number from 1 to 8"},
        {"--video " + dir.Path("no/f.mp4"), ""},  // the file check's own line
    };
    for (const Case& c : cases) {
        const scenario::Untouched folder({dir.Path()});
        const ProgramResult r = RunProgram(Words("--headless --frames 5 " + c.args));
        EXPECT_TRUE(scenario::IsRefusal(r, c.line, folder)) << c.args;
        if (!c.line.empty()) {
            EXPECT_EQ(r.err, c.line + "\n");
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// However the run ends: Ctrl-C (exit 255) and SIGTERM (exit 0) still leave a file every player
// opens, with the frames up to the end; a failed run leaves none and the older file of the name
// as it was; no temporary file is left beside it.
TEST(VideoTest, EveryEndLeavesAPlayableFileOrTheOldOne) {
    struct Case {
        const char* name;
        int signal;
        int exitCode;
    };
    for (const Case& c :
         {Case{"f.mp4", SIGINT, 255}, Case{"f.webm", SIGTERM, 0}, Case{"f.gif", SIGTERM, 0}}) {
        ScratchDir dir;
        scenario::RunningProgram run(
            Words("--headless --frames 4000000000 --video " + dir.Path(c.name) + " 2900"));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        run.Signal(c.signal);
        const ProgramResult r = run.Wait();
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        const DecodedVideo v = DecodeVideo(dir.Path(c.name), {});
        EXPECT_EQ(v.error, "") << c.name;
        EXPECT_GT(v.frames, 10) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
            << c.name << ": a temporary file is left";
    }
    for (const char* failing : {"--adapter none --frames 5", ""}) {  // no graphics; never ends
        ScratchDir dir;
        WriteTextFile(dir.Path("f.mp4"), "an older file");
        const ProgramResult r = RunProgram(
            Words(std::string("--headless ") + failing + " --video " + dir.Path("f.mp4")));
        EXPECT_NE(r.exitCode, 0) << failing;
        EXPECT_EQ(ReadTextFile(dir.Path("f.mp4")), "an older file") << failing;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
            << failing;
    }
}

// On a terminal the capture shows how far it has come, over one line, ending with a line end:
// a few times a second (a capture at scale 3 takes more than half a second here), each time
// the frames so far and the frames a second since the start, which the wall clock bounds.
TEST(VideoTest, ShowsProgressOnATerminal) {
    ScratchDir dir;
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = scenario::RunProcess(
        {.args = Words("--headless --frames 60 --video-scale 3 --video " + dir.Path("f.gif")),
         .err = scenario::Stream::Terminal(),
         .timeout = std::chrono::seconds(60)});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string& seen = r.terminal;
    EXPECT_EQ(r.exitCode, 0) << seen;
    EXPECT_NE(seen.find("\rwarpfield: video frame 61 of 61, "), std::string::npos) << seen;
    EXPECT_NE(seen.find(" frames a second"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\n'), seen.size() - 1) << "one line, ended once: " << seen;
    std::vector<std::pair<int, double>> shown;  // frame, frames a second
    for (size_t at = seen.find('\r'); at != std::string::npos; at = seen.find('\r', at + 1)) {
        int frame = 0, of = 0;
        double rate = -1;
        if (std::sscanf(seen.c_str() + at, "\rwarpfield: video frame %d of %d, %lf frames a second",
                        &frame, &of, &rate) == 3)
            shown.emplace_back(frame, rate);
    }
    ASSERT_FALSE(shown.empty()) << seen;
    EXPECT_LE(static_cast<double>(shown.size()), wall / 0.25 + 1) << seen;
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto [frame, rate] = shown[i];
        EXPECT_GE(rate, frame / wall - 1) << "line " << i << ": " << seen;
        // Each line but the last comes a quarter of a second after the one before it.
        if (i + 1 < shown.size()) {
            EXPECT_LE(rate, frame / (0.25 * static_cast<double>(i + 1)) + 1) << "line " << i;
        }
    }
}

// A capture from the window host, unpaced, is the headless one byte for byte: the same frames
// and the same sound, whatever the host's clock did.
TEST(VideoWindowTest, WindowCaptureIsTheHeadlessOne) {
    ScratchDir dir;
    WriteTextFile(dir.Path("s"), "1 key F2\n40 key Left\n");
    const std::string flight = " --frames 100 --script " + dir.Path("s") + " 2900";
    const ProgramResult h = RunProgram(Words("--headless --video " + dir.Path("h.gif") + flight));
    std::map<std::string, std::string> window = scenario::OffscreenWindow();
    window["XDG_CONFIG_HOME"] = dir.Path();
    const ProgramResult w = scenario::RunProcess(
        {.args = Words("--fps 0 --video " + dir.Path("w.gif") + flight), .env = window});
    ASSERT_EQ(h.exitCode, 0) << h.err;
    ASSERT_EQ(w.exitCode, 0) << w.err;
    const std::string a = ReadTextFile(dir.Path("h.gif")), b = ReadTextFile(dir.Path("w.gif"));
    EXPECT_GT(a.size(), 100000u);
    EXPECT_TRUE(a == b) << "the window's capture differs";
}

#ifdef WARPFIELD_TEST_X11

// Ctrl+F12 in the window starts a recording, warpfield-0001.mp4 in the videos folder's warpfield
// folder ($XDG_VIDEOS_DIR here, made as needed), and the title says so; again, it stops and the
// title is back. The recording holds the frames the
// headless replay of the same keys shows, in order, from the frame the key was pressed in.
TEST(VideoWindowTest, CtrlF12RecordsWhatTheHeadlessReplayShows) {
    scenario::XServer x;
    if (!x.Up()) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!x.CanPressKeys()) GTEST_SKIP() << "no XTest to press keys with";
    ScratchDir dir, settings;
    const std::map<std::string, std::string> onTheServer = {{"DISPLAY", x.Name()},
                                                            {"SDL_VIDEODRIVER", "x11"},
                                                            {"SDL_AUDIODRIVER", "dummy"},
                                                            {"SDL_RENDER_DRIVER", "software"},
                                                            {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
                                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                                            {"XDG_CONFIG_HOME", settings.Path()},
                                                            {"XDG_VIDEOS_DIR", dir.Path("clips")}};
    scenario::Process run({.args = Words("--scale 1 --frames 4000000000 --video-scale 1 --record " +
                                         dir.Path("r") + " 2900"),
                           .env = onTheServer,
                           .directory = dir.Path()});
    scenario::Watchdog watchdog(run, std::chrono::seconds(60));
    const Window window = x.FindWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    x.Press(window, {XK_Control_L, XK_F12});
    EXPECT_EQ(x.WaitForTitle(window, "warpfield (recording)"), "warpfield (recording)");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    x.Press(window, {XK_Control_L, XK_F12});
    EXPECT_EQ(x.WaitForTitle(window, "warpfield"), "warpfield");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    x.Press(window, {XK_Escape});
    const ProgramResult r = run.Wait();
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::set<int64_t> all;
    for (int64_t i = 0; i < 2000; ++i) all.insert(i);
    const DecodedVideo recorded = DecodeVideo(dir.Path("clips/warpfield/warpfield-0001.mp4"), all);
    ASSERT_EQ(recorded.error, "");
    EXPECT_TRUE(recorded.audio.present);
    EXPECT_EQ(recorded.video.width, 640);
    ASSERT_GT(recorded.frames, 10) << "0.7 s at 70 frames a second";
    ASSERT_EQ(std::distance(fs::directory_iterator(dir.Path("clips/warpfield")),
                            fs::directory_iterator()),
              1)
        << "the one recording";

    const ProgramResult h =
        RunProgram(Words("--headless --script " + dir.Path("r") + " --video-scale 1 --video " +
                         dir.Path("h.mp4") + " 2900"));
    ASSERT_EQ(h.exitCode, 0) << h.err;
    const DecodedVideo replay = DecodeVideo(dir.Path("h.mp4"), all);
    ASSERT_EQ(replay.error, "");
    // The replay's frame the recording starts at: the one its first picture is nearest to.
    size_t start = 0;
    double best = -1;
    const auto near = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return Psnr(a, std::vector<double>(b.begin(), b.end()));
    };
    for (size_t f = 0; f < replay.rgb.size(); ++f)
        if (const double p = near(recorded.rgb[0], replay.rgb[f]); p > best) best = p, start = f;
    ASSERT_LE(start + recorded.rgb.size(), replay.rgb.size());
    for (size_t k = 0; k < recorded.rgb.size(); ++k)
        EXPECT_GE(near(recorded.rgb[k], replay.rgb[start + k]), 34) << "recorded frame " << k;
}

#endif  // WARPFIELD_TEST_X11
