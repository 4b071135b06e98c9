// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sound: the flight's speaker through a queue the sound card pulls from, the end
// played out, and what the card was given handed over for measuring.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/speaker_queue.h"
#include "sound/speaker_synth.h"

class WindowSound {
public:
    // fps: the frames a second the timer keeps (0: unpaced). played, when given, is handed
    // what the card was given at the end (48 kHz mono), and the playback's figures go to
    // stderr.
    WindowSound(const SoundSettings& sound, int fps,
                void (*played)(const int16_t* samples, size_t count));
    ~WindowSound() { Close(); }
    WindowSound(const WindowSound&) = delete;
    WindowSound& operator=(const WindowSound&) = delete;

    // The frames a second the flight is shown at, when the display sets it; before Open().
    void SetPace(double fps) { fps_ = fps; }
    // The sound device; without one the flight runs silent. The card starts with the first
    // frame's sound, not before it.
    void Open();
    // The frame before the first is taken as shown at nowNs.
    void Start(int64_t nowNs) { lastShownNs_ = nowNs; }
    // The sound from the end of what was fed to the frame shown at showAt; withFrame takes the
    // frame's speaker changes, without (a pause) the speaker sounds on as it is.
    void Feed(int64_t showAt, bool withFrame);
    // The end: the sound due played out and faded, the device closed, what it played handed
    // over. May be called more than once.
    void Close();

private:
    static void Pull(void* self, uint8_t* stream, int bytes);
    double AheadOfCard() const;
    void PlayOut();
    void HandOverPlayed();

    double fps_;
    void (*playedTo_)(const int16_t* samples, size_t count);
    uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 when none is open
    SpeakerSynth synth_;
    SpeakerQueue queue_;
    std::vector<int16_t> buffer_;
    QueueFiller filler_{0, 0};
    double playedUntil_ = 0;  // the timeline's time at the end of the sound fed so far
    std::atomic<int64_t> lastPullNs_{0};
    bool started_ = false;
    int64_t lastShownNs_ = 0;  // when the previous frame was shown
    // What the card was given, kept while someone wants it, and how the playback went.
    std::unique_ptr<std::vector<int16_t>> played_;
    double aheadSum_ = 0, aheadMax_ = 0, longestSpan_ = 0;
    uint64_t aheadFrames_ = 0;
};
