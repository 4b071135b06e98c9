// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' reading of a captured video: FFmpeg's demuxers and decoders, pictures as RGB.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace scenario {

// What a player finds in the file: the streams as ffprobe reports them, the pictures asked for
// as 8-bit RGB rows, and the sound as samples in -1..1.
struct DecodedVideo {
    std::string error;  // empty when the file was read to its end
    struct Stream {
        // Stays false when the file has no stream of this kind, and the fields below then keep
        // their defaults.
        bool present = false;
        std::string codec;
        // A default of 0/1 rather than 0/0 lets an absent stream's rate convert to 0 without
        // dividing by zero.
        AVRational avgRate{0, 1}, realRate{0, 1};
        int64_t containerFrames = 0;  // what the container says (nb_frames)
        int width = 0, height = 0;
        AVRational sampleAspect{0, 1};
        std::string pixelFormat;
        int sampleRate = 0, channels = 0;
    } video, audio;
    // Counts every picture, kept or not, so it equals times.size(). rgb and kept run in step
    // instead: rgb[i] is picture number kept[i].
    int64_t frames = 0;                     // pictures decoded
    std::vector<double> times;              // each picture's time, in seconds
    std::vector<std::vector<uint8_t>> rgb;  // the pictures kept, width x height x 3 each
    std::vector<int64_t> kept;              // their numbers
    std::vector<float> samples;             // mono
    double soundStart = 0;                  // the first sample's time, in seconds
};

inline std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Reads the whole file; keeps the pictures whose numbers (from 0) are in keep.
inline DecodedVideo DecodeVideo(const std::string& path, const std::set<int64_t>& keep) {
    DecodedVideo out;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    // A failed open has already freed the context, so returning here leaks nothing.
    if (r < 0) {
        out.error = "cannot open: " + AvError(r);
        return out;
    }
    // Some containers tell little in their headers, so this reads ahead to fill in the stream
    // parameters before they are copied below. The packets it reads are buffered, and
    // av_read_frame still returns them.
    avformat_find_stream_info(format, nullptr);
    struct Decoder {
        int index = -1;
        AVCodecContext* context = nullptr;
    } video, audio;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        const bool isVideo = p->codec_type == AVMEDIA_TYPE_VIDEO;
        if (!isVideo && p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        Decoder& d = isVideo ? video : audio;
        DecodedVideo::Stream& facts = isVideo ? out.video : out.audio;
        // The first stream of each kind is taken. Its index is set even if its decoder fails to
        // open, so a later stream never replaces it.
        if (d.index >= 0) continue;
        d.index = static_cast<int>(i);
        facts.present = true;
        facts.codec = avcodec_get_name(p->codec_id);
        facts.avgRate = stream->avg_frame_rate;
        facts.realRate = stream->r_frame_rate;
        facts.containerFrames = stream->nb_frames;
        facts.width = p->width;
        facts.height = p->height;
        facts.sampleAspect = p->sample_aspect_ratio;
        // The format field is a pixel format for video but a sample format for audio, and -1 when
        // unknown.
        if (isVideo && p->format >= 0) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
            facts.pixelFormat = name ? name : "";
        }
        facts.sampleRate = p->sample_rate;
        facts.channels = p->ch_layout.nb_channels;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        d.context = codec ? avcodec_alloc_context3(codec) : nullptr;
        // As players do: samples the stream says to skip move the times on with them.
        if (d.context) d.context->pkt_timebase = stream->time_base;
        // The parameters go in before the open because a decoder may need the codec's setup data
        // they carry.
        if (!d.context || avcodec_parameters_to_context(d.context, p) < 0 ||
            avcodec_open2(d.context, codec, nullptr) < 0) {
            out.error = "no decoder for " + facts.codec;
            avcodec_free_context(&d.context);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* convert = nullptr;
    // Takes all the frames the decoder has ready, stopping when it wants another packet or is
    // drained.
    auto take = [&](Decoder& d) {
        while (avcodec_receive_frame(d.context, frame) == 0) {
            const AVRational base = format->streams[d.index]->time_base;
            const int64_t pts = frame->best_effort_timestamp;
            // Timestamps count ticks of the stream's time base: at 1/15360, a pts of 256 is 1/60
            // s.
            const double time = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(base);
            if (&d == &audio) {
                if (out.samples.empty()) out.soundStart = time;
                const int n = frame->nb_samples;
                // Only the first plane is read, one value per sample, which is the whole sound
                // when the stream is mono.
                if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT) {
                    const auto* s = reinterpret_cast<const float*>(frame->data[0]);
                    out.samples.insert(out.samples.end(), s, s + n);
                } else if (frame->format == AV_SAMPLE_FMT_S16 ||
                           frame->format == AV_SAMPLE_FMT_S16P) {
                    const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
                    // Dividing by 32768 maps -32768 to -1 and 8000 to about 0.244.
                    for (int i = 0; i < n; ++i) out.samples.push_back(s[i] / 32768.0f);
                } else if (out.error.empty()) {
                    out.error = "unexpected sample format";
                }
                continue;
            }
            // Numbered before the keep test: with keep {0, 2} and three pictures, frames is 3 but
            // rgb holds two.
            const int64_t number = out.frames++;
            out.times.push_back(time);
            if (!keep.count(number)) continue;
            const int w = frame->width, h = frame->height;
            // The context is reused while size and format stay the same and replaced when they
            // change, so the result must be assigned back.
            convert = sws_getCachedContext(convert, w, h, static_cast<AVPixelFormat>(frame->format),
                                           w, h, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND,
                                           nullptr, nullptr, nullptr);
            if (!convert) {
                out.error = "cannot convert the pictures";
                continue;
            }
            // The stream's own colours: BT.709 in the limited range where it says so.
            const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
            // The source range follows the frame's tag, while the RGB is full range: limited luma
            // 16 becomes 0 and 235 becomes 255. 1 << 16 is 1.0 in fixed point, leaving contrast
            // and saturation unchanged.
            sws_setColorspaceDetails(convert, sws_getCoefficients(space),
                                     frame->color_range == AVCOL_RANGE_JPEG,
                                     sws_getCoefficients(space), 1, 0, 1 << 16, 1 << 16);
            // Rows are packed without padding, so pixel x,y starts at (y * w + x) * 3.
            std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
            uint8_t* planes[1] = {rgb.data()};
            const int pitches[1] = {w * 3};
            sws_scale(convert, frame->data, frame->linesize, 0, h, planes, pitches);
            out.rgb.push_back(std::move(rgb));
            out.kept.push_back(number);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // An absent stream's index of -1 matches no packet.
        Decoder* d = packet->stream_index == video.index   ? &video
                     : packet->stream_index == audio.index ? &audio
                                                           : nullptr;
        // Emptying the decoder after each packet leaves it room to accept the next.
        if (d && d->context && avcodec_send_packet(d->context, packet) >= 0) take(*d);
        av_packet_unref(packet);
    }
    for (Decoder* d : {&video, &audio}) {
        if (!d->context) continue;
        // A null packet starts the drain. Without it, pictures held back for reordering or by
        // decoder threads would be lost from the end.
        avcodec_send_packet(d->context, nullptr);
        take(*d);
        avcodec_free_context(&d->context);
    }
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    // Closed last because take reads the time base from the format's streams, even during the
    // drain.
    avformat_close_input(&format);
    return out;
}

}  // namespace scenario
