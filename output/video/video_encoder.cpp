// SPDX-License-Identifier: GPL-2.0-or-later
// Encoding the flight's frames and sound with FFmpeg's codecs, muxed into a whole file.
#include "output/video/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "host/host.h"

struct VideoEncoder::State {
    ~State() {
        StopWorker();
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        for (AVFrame*& frame : pictures) av_frame_free(&frame);
        av_frame_free(&sound);
        av_packet_free(&packet);
        // A muxer frees what it holds back (the GIF muxer its last picture) only in its
        // trailer: one that never got there is ended with its writes refused.
        if (mux && headerWritten && !trailerWritten) {
            if (ioError.empty()) ioError = "abandoned";
            av_write_trailer(mux);
        }
        if (mux) {
            mux->pb = nullptr;  // ours, freed below
            avformat_free_context(mux);
        }
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    void StopWorker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

    std::string Fail(const char* doing, int code) const {
        if (!ioError.empty()) return ioError;  // the file's own line says more
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, reason, sizeof reason);
        return "cannot write video " + path + ": " + doing + ": " + reason;
    }

    VideoFormat format = VideoFormat::kMp4;
    std::string path;
    WholeFile file;
    uint64_t position = 0, size = 0;  // the muxer's place in the file, and the file's length
    std::string ioError;              // the line of a write that failed

    AVFormatContext* mux = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int width = 0, height = 0;
    int rate = kVideoRate;       // pictures a second
    int64_t frames = 0;          // pictures sent
    int64_t samples = 0;         // samples sent
    std::vector<float> waiting;  // samples short of a whole encoder frame
    bool finished = false;
    bool headerWritten = false, trailerWritten = false;

    // The encoding runs on a thread of its own, so that the flight and the drawing of the next
    // picture go on meanwhile: the pictures, and the sound between them, in their order.
    struct Job {
        AVFrame* picture = nullptr;  // or else sound
        std::vector<int16_t> sound;
    };
    std::vector<AVFrame*> pictures;  // all of them, each drawn, encoded, then free again
    std::vector<AVFrame*> free;
    AVFrame* drawing = nullptr;  // the one NextPicture handed out
    std::deque<Job> jobs;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    std::string workerError;  // the first failure on the thread; nothing is encoded after it
    std::thread worker;
};

namespace {

using State = VideoEncoder::State;

// The muxer's writes go through the whole file: appended at its end, or over bytes already
// written (the headers that are filled in when the file is complete).
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int WritePacket(void* opaque, const uint8_t* data, int size) {
#else
int WritePacket(void* opaque, uint8_t* data, int size) {
#endif
    State& s = *static_cast<State*>(opaque);
    if (!s.ioError.empty() || size < 0) return AVERROR(EIO);
    const uint8_t* bytes = data;
    size_t left = static_cast<size_t>(size);
    if (s.position < s.size) {
        const size_t over = static_cast<size_t>(std::min<uint64_t>(left, s.size - s.position));
        if (!s.file.WriteAt(s.position, bytes, over, &s.ioError)) return AVERROR(EIO);
        s.position += over;
        bytes += over;
        left -= over;
    }
    if (left > 0) {
        if (s.position != s.size) return AVERROR(EINVAL);
        if (!s.file.Write(bytes, left, &s.ioError)) return AVERROR(EIO);
        s.position = s.size += left;
    }
    return size;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    State& s = *static_cast<State*>(opaque);
    const int64_t size = static_cast<int64_t>(s.size);
    int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = static_cast<int64_t>(s.position) + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (to < 0 || to > size) return AVERROR(EINVAL);
    s.position = static_cast<uint64_t>(to);
    return to;
}

void SetOption(AVCodecContext* context, const char* name, const char* value) {
    av_opt_set(context->priv_data, name, value, 0);
}

// Packets out of an encoder into the file, until it wants more (or, flushed, has no more).
bool Drain(State& s, AVCodecContext* codec, AVStream* stream, std::string* error) {
    for (;;) {
        int r = avcodec_receive_packet(codec, s.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) {
            *error = s.Fail("encoding", r);
            return false;
        }
        av_packet_rescale_ts(s.packet, codec->time_base, stream->time_base);
        s.packet->stream_index = stream->index;
        r = av_interleaved_write_frame(s.mux, s.packet);
        // A muxer may flush its buffer without passing on the failed write: the file's line.
        if (r < 0 || !s.ioError.empty()) {
            *error = s.Fail("writing", r);
            return false;
        }
    }
}

bool Send(State& s, AVCodecContext* codec, AVStream* stream, const AVFrame* frame,
          std::string* error) {
    const int r = avcodec_send_frame(codec, frame);
    if (r < 0) {
        *error = s.Fail("encoding", r);
        return false;
    }
    return Drain(s, codec, stream, error);
}

const AVCodec* FindEncoder(const char* name, AVCodecID id) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    return codec ? codec : avcodec_find_encoder(id);
}

// The video codec for the format, or null with the line in *error.
const AVCodec* VideoCodecFor(VideoFormat format, const std::string& path, std::string* error) {
    AVCodecID id = AV_CODEC_ID_H264;
    const char* name = "libx264";
    if (format == VideoFormat::kWebm) id = AV_CODEC_ID_VP9, name = "libvpx-vp9";
    if (format == VideoFormat::kGif) id = AV_CODEC_ID_GIF, name = "gif";
    const AVCodec* codec = FindEncoder(name, id);
    if (!codec) *error = "cannot write video " + path + ": this FFmpeg has no " + name + " encoder";
    return codec;
}

// The settings of the capture's video codec, before it is opened.
void SetUpVideoCodec(AVCodecContext* c, VideoFormat format, int width, int height, int rate,
                     bool globalHeader) {
    c->width = width;
    c->height = height;
    c->time_base = {1, rate};
    c->framerate = {rate, 1};
    c->sample_aspect_ratio = {1, 1};
    if (format == VideoFormat::kGif) {
        c->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = 2 * rate;  // a key frame every two seconds, to seek by
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        // x264's own choice (one and a half a core) starts slower and runs slower here than
        // eight: each thread holds frames of its own, and the flight keeps one core busy.
        const unsigned cores = std::thread::hardware_concurrency();
        c->thread_count = static_cast<int>(cores == 0 || cores > 8 ? 8 : cores);
    }
    if (format == VideoFormat::kMp4) {
        // The fastest preset, for captures several times faster than the flight: on a picture
        // of sharp dots on black it loses little (no deblocking to blur the dots), and without
        // CABAC or B-frames every H.264 player takes it.
        SetOption(c, "preset", "ultrafast");
        SetOption(c, "crf", "18");
    } else if (format == VideoFormat::kWebm) {
        c->bit_rate = 0;  // constant quality
        SetOption(c, "crf", "24");
        SetOption(c, "deadline", "realtime");
        SetOption(c, "cpu-used", "8");
        SetOption(c, "row-mt", "1");
        SetOption(c, "tile-columns", "2");
    }
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

bool OpenVideoCodec(State& s, std::string* error) {
    const AVCodec* codec = VideoCodecFor(s.format, s.path, error);
    if (!codec) return false;
    s.video = avcodec_alloc_context3(codec);
    if (!s.video) {
        *error = s.Fail("setting up the video", AVERROR(ENOMEM));
        return false;
    }
    AVCodecContext* c = s.video;
    SetUpVideoCodec(c, s.format, s.width, s.height, s.rate,
                    s.mux->oformat->flags & AVFMT_GLOBALHEADER);
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *error = s.Fail("opening the video encoder", r);
        return false;
    }
    s.videoStream = avformat_new_stream(s.mux, nullptr);
    if (!s.videoStream) {
        *error = s.Fail("adding the video stream", AVERROR(ENOMEM));
        return false;
    }
    s.videoStream->time_base = c->time_base;
    s.videoStream->avg_frame_rate = c->framerate;
    s.videoStream->r_frame_rate = c->framerate;
    s.videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
    r = avcodec_parameters_from_context(s.videoStream->codecpar, c);
    if (r < 0) {
        *error = s.Fail("adding the video stream", r);
        return false;
    }

    constexpr int kPictures = 4;  // one drawn while the others wait or are encoded
    for (int i = 0; i < kPictures; ++i) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) {
            *error = s.Fail("setting up the video", AVERROR(ENOMEM));
            return false;
        }
        s.pictures.push_back(frame);
        s.free.push_back(frame);
        frame->format = c->pix_fmt;
        frame->width = s.width;
        frame->height = s.height;
        r = av_frame_get_buffer(frame, 0);
        if (r < 0) {
            *error = s.Fail("setting up the video", r);
            return false;
        }
    }
    return true;
}

bool OpenAudioCodec(State& s, std::string* error) {
    const bool opus = s.format == VideoFormat::kWebm;
    const AVCodec* codec =
        opus ? FindEncoder("libopus", AV_CODEC_ID_OPUS) : FindEncoder("aac", AV_CODEC_ID_AAC);
    if (!codec) {
        *error = "cannot write video " + s.path + ": this FFmpeg has no " +
                 (opus ? "Opus" : "AAC") + " encoder";
        return false;
    }
    s.audio = avcodec_alloc_context3(codec);
    if (!s.audio) {
        *error = s.Fail("setting up the sound", AVERROR(ENOMEM));
        return false;
    }
    AVCodecContext* c = s.audio;
    c->sample_rate = kVideoSoundRate;
    c->time_base = {1, kVideoSoundRate};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&c->ch_layout, &mono);
    c->sample_fmt = opus ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;  // one channel: the same
    c->bit_rate = opus ? 96000 : 128000;
    if (s.mux->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        *error = s.Fail("opening the sound encoder", r);
        return false;
    }
    s.audioStream = avformat_new_stream(s.mux, nullptr);
    if (!s.audioStream) {
        *error = s.Fail("adding the sound stream", AVERROR(ENOMEM));
        return false;
    }
    s.audioStream->time_base = c->time_base;
    r = avcodec_parameters_from_context(s.audioStream->codecpar, c);
    if (r < 0) {
        *error = s.Fail("adding the sound stream", r);
        return false;
    }
    s.sound = av_frame_alloc();
    if (!s.sound) {
        *error = s.Fail("setting up the sound", AVERROR(ENOMEM));
        return false;
    }
    return true;
}

// One encoder frame of sound from the front of the waiting samples (all of them at the end).
bool SendSound(State& s, size_t count, std::string* error) {
    AVFrame* f = s.sound;
    av_frame_unref(f);
    f->format = s.audio->sample_fmt;
    f->sample_rate = kVideoSoundRate;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&f->ch_layout, &mono);
    f->nb_samples = static_cast<int>(count);
    int r = av_frame_get_buffer(f, 0);
    if (r < 0) {
        *error = s.Fail("encoding the sound", r);
        return false;
    }
    std::memcpy(f->data[0], s.waiting.data(), count * sizeof(float));
    // The encoder's packets begin its delay early, and WebM's codec delay takes the same off
    // again when it is read: counted from the delay, the first sample is read back at time 0.
    f->pts = s.samples + (s.format == VideoFormat::kWebm ? s.audio->initial_padding : 0);
    s.samples += static_cast<int64_t>(count);
    s.waiting.erase(s.waiting.begin(), s.waiting.begin() + static_cast<ptrdiff_t>(count));
    return Send(s, s.audio, s.audioStream, f, error);
}

// Samples onto the waiting ones, and every whole encoder frame of them encoded.
bool EncodeSound(State& s, const int16_t* samples, size_t count, std::string* error) {
    for (size_t i = 0; i < count; ++i) s.waiting.push_back(static_cast<float>(samples[i]) / 32768);
    const auto block = static_cast<size_t>(s.audio->frame_size > 0 ? s.audio->frame_size : 1024);
    while (s.waiting.size() >= block)
        if (!SendSound(s, block, error)) return false;
    return true;
}

void Work(State& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stop || !s.jobs.empty(); });
        if (s.jobs.empty()) return;
        State::Job job = std::move(s.jobs.front());
        s.jobs.pop_front();
        const bool failed = !s.workerError.empty();
        lock.unlock();
        std::string error;
        bool ok = true;
        if (!failed && job.picture)
            ok = Send(s, s.video, s.videoStream, job.picture, &error);
        else if (!failed)
            ok = EncodeSound(s, job.sound.data(), job.sound.size(), &error);
        lock.lock();
        if (!ok && s.workerError.empty()) s.workerError = error;
        if (job.picture) s.free.push_back(job.picture);
        s.changed.notify_all();
    }
}

}  // namespace

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() {
    Abandon();
    state_.reset();
}

bool VideoEncoder::IsOpen() const {
    return state_ && !state_->finished;
}
WholeFile& VideoEncoder::File() {
    return state_->file;
}
uint64_t VideoEncoder::FramesAdded() const {
    return state_ ? static_cast<uint64_t>(state_->frames) : 0;
}

bool VideoEncoder::Open(const std::string& path, VideoFormat format, int width, int height,
                        std::string* error, int rate) {
    Abandon();
    av_log_set_level(AV_LOG_QUIET);  // what goes wrong comes back as the one line
    auto s = std::make_unique<State>();
    s->format = format;
    s->path = path;
    s->width = width;
    s->height = height;
    s->rate = rate;
    if (!s->file.Open(path, "video", error)) return false;
    // The worker writes: the file stays among the open ones until this side's Finish or Abandon,
    // so that a run whose last write failed after its last frame still reports it at exit.
    s->file.KeepOpenOnFailure();
    // A device or a pipe takes the bytes as they come: no going back to fill in a header.
    const bool seekable = s->file.WritePath() != path;

    const char* container = format == VideoFormat::kMp4    ? "mp4"
                            : format == VideoFormat::kWebm ? "webm"
                                                           : "gif";
    int r = avformat_alloc_output_context2(&s->mux, nullptr, container, nullptr);
    if (r < 0 || !s->mux) {
        *error = s->Fail("setting up the container", r < 0 ? r : AVERROR(ENOMEM));
        return false;
    }
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    s->io = buffer ? avio_alloc_context(buffer, kBuffer, 1, s.get(), nullptr, WritePacket,
                                        seekable ? SeekPacket : nullptr)
                   : nullptr;
    if (!s->io) {
        av_free(buffer);
        *error = s->Fail("setting up the output", AVERROR(ENOMEM));
        return false;
    }
    s->io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    s->mux->pb = s->io;
    s->mux->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

    s->packet = av_packet_alloc();
    if (!s->packet) {
        *error = s->Fail("setting up the output", AVERROR(ENOMEM));
        return false;
    }
    if (!OpenVideoCodec(*s, error)) return false;
    if (format != VideoFormat::kGif && !OpenAudioCodec(*s, error)) return false;

    AVDictionary* options = nullptr;
    // Fragments need no header filled in at the end.
    if (format == VideoFormat::kMp4 && !seekable)
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    r = avformat_write_header(s->mux, &options);
    av_dict_free(&options);
    s->headerWritten = r >= 0;
    // The WebM muxer flushes its header to a device or pipe and keeps a failed write to itself.
    if (r < 0 || !s->ioError.empty()) {
        *error = s->Fail("writing the header", r);
        return false;
    }
    s->worker = std::thread(Work, std::ref(*s));
    state_ = std::move(s);
    return true;
}

bool VideoEncoder::NextPicture(VideoPicture& picture, std::string* error) {
    State& s = *state_;
    {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return !s.free.empty() || !s.workerError.empty(); });
        if (!s.workerError.empty()) {
            *error = s.workerError;
            return false;
        }
        s.drawing = s.free.back();
        s.free.pop_back();
    }
    // The encoder may still hold a picture it was sent: then this one gets buffers of its own,
    // a copy of what it holds.
    if (av_frame_make_writable(s.drawing) < 0) {
        *error = "cannot write video " + s.path + ": out of memory";
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        picture.plane[i] = s.drawing->data[i];
        picture.pitch[i] = s.drawing->linesize[i];
    }
    picture.slot = static_cast<int>(std::find(s.pictures.begin(), s.pictures.end(), s.drawing) -
                                    s.pictures.begin());
    if (s.format == VideoFormat::kGif) {
        auto* palette = reinterpret_cast<uint32_t*>(s.drawing->data[1]);
        for (int i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | (i < 16 ? uint32_t{kPalette[i][0]} << 16 |
                                                     uint32_t{kPalette[i][1]} << 8 | kPalette[i][2]
                                               : 0u);
        picture.plane[1] = picture.plane[2] = nullptr;
    }
    return true;
}

bool VideoEncoder::AddPicture(std::string* /*error: reported by the next call*/) {
    State& s = *state_;
    s.drawing->pts = s.frames++;
    {
        std::lock_guard lock(s.mutex);
        s.jobs.push_back({s.drawing, {}});
    }
    s.drawing = nullptr;
    s.changed.notify_all();
    return true;
}

bool VideoEncoder::AddSound(const int16_t* samples, size_t count, std::string* error) {
    State& s = *state_;
    if (!s.audio) return true;
    {
        std::lock_guard lock(s.mutex);
        if (!s.workerError.empty()) {
            *error = s.workerError;
            return false;
        }
        if (s.jobs.empty() || s.jobs.back().picture) s.jobs.emplace_back();
        s.jobs.back().sound.insert(s.jobs.back().sound.end(), samples, samples + count);
    }
    s.changed.notify_all();
    return true;
}

bool VideoEncoder::Finish(std::string* error) {
    if (!IsOpen()) return true;
    State& s = *state_;
    s.StopWorker();  // after it has encoded all it was given
    bool ok = s.workerError.empty();
    if (!ok) *error = s.workerError;
    if (ok && s.audio) {
        if (!s.waiting.empty()) ok = SendSound(s, s.waiting.size(), error);
        ok = ok && Send(s, s.audio, s.audioStream, nullptr, error);
    }
    ok = ok && Send(s, s.video, s.videoStream, nullptr, error);
    if (ok && s.format == VideoFormat::kGif && s.frames > 0) {
        // Delays are whole hundredths, each picture's the time to the next on the flight's
        // clock, rounded; the last shows until the clock's next tick too.
        const auto at = [&s](int64_t frame) { return (200 * frame + s.rate) / (2 * s.rate); };
        av_opt_set_int(s.mux->priv_data, "final_delay", at(s.frames) - at(s.frames - 1), 0);
    }
    if (ok) {
        const int r = av_write_trailer(s.mux);
        s.trailerWritten = true;
        if (r < 0) *error = s.Fail("writing the trailer", r), ok = false;
    }
    if (ok) {
        avio_flush(s.io);
        if (!s.ioError.empty()) *error = s.ioError, ok = false;
    }
    ok = ok && s.file.Commit(error);
    if (!ok) s.file.Abandon();
    // The state stays until the encoder goes: Finish may run inside the file's own exit hook.
    s.finished = true;
    return ok;
}

void VideoEncoder::Abandon() {
    if (!state_) return;
    state_->StopWorker();
    state_->file.Abandon();
    state_->finished = true;
}

BareVideoCodec::BareVideoCodec(VideoFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {}

BareVideoCodec::~BareVideoCodec() {
    for (AVFrame*& frame : pictures_) av_frame_free(&frame);
}

bool BareVideoCodec::AddPicture(VideoPicture& picture, std::string* error) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        *error = "out of memory";
        return false;
    }
    pictures_.push_back(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width_;
    frame->height = height_;
    if (av_frame_get_buffer(frame, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        picture.plane[i] = frame->data[i];
        picture.pitch[i] = frame->linesize[i];
    }
    picture.slot = static_cast<int>(pictures_.size() - 1);
    return true;
}

bool BareVideoCodec::EncodeAll(std::string* error) {
    const AVCodec* codec = VideoCodecFor(format_, "(none)", error);
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    bool ok = c && packet;
    if (!ok) *error = "out of memory";
    if (ok) {
        SetUpVideoCodec(c, format_, width_, height_, kVideoRate, true);  // as MP4 and WebM want
        ok = avcodec_open2(c, codec, nullptr) >= 0;
        if (!ok) *error = "cannot open the video encoder";
    }
    const auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) av_packet_unref(packet);
    };
    for (size_t i = 0; ok && i < pictures_.size(); ++i) {
        pictures_[i]->pts = static_cast<int64_t>(i);
        ok = avcodec_send_frame(c, pictures_[i]) >= 0;
        drain();
    }
    if (ok) ok = avcodec_send_frame(c, nullptr) >= 0;
    if (ok) drain();
    if (!ok && error->empty()) *error = "encoding failed";
    av_packet_free(&packet);
    avcodec_free_context(&c);
    return ok;
}
