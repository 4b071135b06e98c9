// The window's sound: the flight's speaker through a queue the sound card pulls from, the end
// played out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/speaker_queue.h"
#include "host/speaker_synth.h"

class WindowSound {
public:
    // fps: the frames a second the timer keeps (0: unpaced).
    WindowSound(const SoundSettings& sound, int fps);
    ~WindowSound() { Close(); }
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;

    // The sound device; without one the flight runs silent. The card starts with the first
    // frame's sound, not before it.
    void Open();
    // The frame before the first is taken as shown at nowNs.
    void Start(int64_t nowNs) { lastShownNs_ = nowNs; }
    // The sound from the end of what was fed to the frame shown at showAt; withFrame takes the
    // frame's speaker changes, without (a pause) the speaker sounds on as it is.
    void Feed(int64_t showAt, bool withFrame);
    // The end: the sound due played out and faded, the device closed. May be called more
    // than once.
    void Close();

private:
    static void Pull(void* self, uint8_t* stream, int bytes);
    double AheadOfCard() const;
    void PlayOut();
    void SavePlayed();

    int fps_;
    uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 when none is open
    SpeakerSynth synth_;
    SpeakerQueue queue_;
    std::vector<int16_t> buffer_;
    QueueFiller filler_{0, 0};
    double playedUntil_ = 0;  // the timeline's time at the end of the sound fed so far
    std::atomic<int64_t> lastPullNs_{0};
    bool started_ = false;
    int64_t lastShownNs_ = 0;  // when the previous frame was shown
    // WARPFIELD_PLAYED_WAV=FILE keeps what the card was given, to measure the playback.
    std::string playedPath_;
    std::unique_ptr<std::vector<int16_t>> played_;
    double aheadSum_ = 0, aheadMax_ = 0, longestSpan_ = 0;
    uint64_t aheadFrames_ = 0;
};
