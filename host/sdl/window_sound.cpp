// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sound on SDL2: the device, the queue it pulls from, the filler, the end played out.
#include "host/sdl/window_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "host/sdl/window_clock.h"
#include "system/process.h"

namespace {

constexpr int kSampleRate = static_cast<int>(kSpeakerRate);
constexpr int kDeviceSamples = 512;   // what the sound card takes at a time: about 11 ms
constexpr double kQueueMargin = 720;  // 15 ms more in the queue than a frame needs
// At the end the sound due plays out; this long at most is waited for it.
constexpr int64_t kPlayOutLimitNs = 150'000'000;

}  // namespace

WindowSound::WindowSound(const SoundSettings& sound, int fps,
                         void (*played)(const int16_t* samples, size_t count))
    : fps_(fps), playedTo_(played), synth_(sound) {}

void WindowSound::Open() {
    if (device_) return;
    {
        platform::QuietStandardError quiet;  // some sound libraries complain of no device there
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kDeviceSamples;
        want.callback = Pull;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    }
    if (!device_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // Ahead of the card after each frame: a frame's sound, the card's share and a margin,
    // about 40 ms at the tick rate; so a frame is heard about 25 ms after it is shown (the sound
    // system's own buffer comes on top), and the queue still holds a margin when the next
    // frame comes late or the card takes its share early.
    const double period = fps_ > 0 ? kSampleRate / fps_ : 0;
    const double target = period + kDeviceSamples + kQueueMargin;
    const double max = target + kQueueMargin;
    filler_ = QueueFiller(target, max);
    buffer_.assign(static_cast<size_t>(SpeakerQueue::kCapacity), 0);
    if (playedTo_) played_ = std::make_unique<std::vector<int16_t>>();
}

// The card's thread: the next samples from the queue (faded, should it have run dry).
void WindowSound::Pull(void* self, uint8_t* stream, int bytes) {
    auto* sound = static_cast<WindowSound*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const auto count = static_cast<size_t>(bytes) / sizeof(int16_t);
    sound->queue_.Pull(out, count);
    if (sound->played_) sound->played_->insert(sound->played_->end(), out, out + count);
    sound->lastPullNs_.store(NowNs(), std::memory_order_relaxed);
}

// The samples not yet heard: those queued, and what is left of the card's last share, which it
// plays out at its rate (taken as the nominal one: the filler learns the rest).
double WindowSound::AheadOfCard() const {
    const int64_t last = lastPullNs_.load(std::memory_order_relaxed);
    double playing = 0;
    if (last != 0) {
        const double since = static_cast<double>(NowNs() - last) * kSampleRate / 1e9;
        playing = std::max(0.0, kDeviceSamples - since);
    }
    return static_cast<double>(queue_.Queued()) + playing;
}

// With the frame, its speaker changes are placed at their star steps' share of the stretch to
// showAt: the flight's own timeline, played at the card's pace, stretched when the flight falls
// behind and squeezed when it runs ahead.
void WindowSound::Feed(int64_t showAt, bool withFrame) {
    if (!device_) return;
    const double span = static_cast<double>(showAt - lastShownNs_) * kSampleRate / 1e9;
    if (withFrame && started_) longestSpan_ = std::max(longestSpan_, span);
    lastShownNs_ = showAt;
    const double ahead = AheadOfCard();
    const double add = filler_.Next(span, ahead);
    if (played_ && withFrame && started_) {
        // How long after the frame is shown its sound begins.
        aheadSum_ += ahead;
        aheadMax_ = std::max(aheadMax_, ahead);
        ++aheadFrames_;
    }
    const double start = playedUntil_, end = playedUntil_ + add;
    if (withFrame)
        synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(),
                             StarSteps(), start, end);
    playedUntil_ = end;
    const size_t count = std::min(synth_.DueSamples(end), buffer_.size());
    if (count == 0) return;
    synth_.Render(buffer_.data(), count);
    queue_.Push(buffer_.data(), count);
    if (!started_) {
        SDL_PauseAudioDevice(device_, 0);
        started_ = true;
    }
}

// What the flight changed after its last frame sits at the end of what was fed; the sound due
// plays out, fades, and is waited for, so that the end is heard whole.
void WindowSound::PlayOut() {
    synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(), 0,
                         playedUntil_, playedUntil_);
    synth_.FadeOut(kEndFadeSamples);
    const size_t count =
        std::min(synth_.DueSamples(playedUntil_ + kEndFadeSamples), buffer_.size());
    synth_.Render(buffer_.data(), count);
    queue_.Push(buffer_.data(), count);
    queue_.Finish();
    const int64_t limit = NowNs() + kPlayOutLimitNs;
    while (queue_.Queued() > 0 && NowNs() < limit) SleepUntilNs(NowNs() + 2'000'000);
    // The card's last share, which holds the end of the fade.
    SleepUntilNs(std::min(limit, NowNs() + int64_t{kDeviceSamples} * 1'000'000'000 / kSampleRate));
}

void WindowSound::HandOverPlayed() {
    if (!played_) return;
    playedTo_(played_->data(), played_->size());
    const double ms = 1000.0 / kSampleRate;
    std::fprintf(stderr,
                 "warpfield: sound card ran dry %llu times; a frame sounded %.1f ms after it was "
                 "shown (at most %.1f ms); frames at most %.1f ms apart; the card's rate %.4f\n",
                 static_cast<unsigned long long>(queue_.Underruns()),
                 aheadFrames_ ? aheadSum_ / static_cast<double>(aheadFrames_) * ms : 0,
                 aheadMax_ * ms, longestSpan_ * ms, filler_.Rate());
    played_.reset();
}

void WindowSound::Close() {
    if (!device_) return;
    PlayOut();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    HandOverPlayed();
}
