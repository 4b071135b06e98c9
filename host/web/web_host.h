// SPDX-License-Identifier: GPL-2.0-or-later
// The web host: the page's canvas, keyboard and sound (an AudioWorklet), paced by the browser.
#pragma once

#include <cstdint>

#include "host/clock.h"
#include "host/host.h"
#include "host/pc_keys.h"

struct WebSettings {
    // Frames a second; 0 runs unpaced, only yielding to the page between frames.
    int fps = kTickRate;
};

// One host for the page. The page flies a frame at a time and gives the browser its turn in
// the middle of each frame end: Show (the screen, the sound and the pace's wait), then the
// wait, in which the page's key events arrive, as they did between BIOS polls, then the rest
// of the frame end, whose TakeTurn takes up the keys.
class WebHost : public Host {
public:
    explicit WebHost(const WebSettings& settings);
    ~WebHost() override;
    int16_t Open() override;
    // The frame end's first part: shows the screen and hands the page the frame's sound.
    void Show();
    // The milliseconds to wait after Show (the pace; 0 unpaced), then after each PauseHold.
    double WaitMs() const { return waitMs_; }
    // After a wait: true while the pause holds the flight, which then waits again (WaitMs).
    bool PauseHold();
    // The frame end's part after the wait: the Shift keys held and tapped meanwhile.
    bool TakeTurn(uint32_t frame) override;
    void Close() override;

    // A key went down in the page: what it meant to the PC. Its character or scan code is
    // queued while the screen is open. Which keys the browser may still act on is the page's
    // own choice, as are full screen and screenshots.
    PcKeyAction KeyDown(PcKey key, uint8_t modifiers);
    // The left or right Shift key (kLeftShift, kRightShift) went down or up.
    void ShiftKey(uint8_t bit, bool down);
    // The page lost the focus: the key-up events will not come, so nothing is held any more.
    void ReleaseKeys();
    // The page's Pause button: holds the flight between two frames, or lets it go on.
    void SetPaused(bool paused);
    // Ends the flight after the current frame, for a restart.
    void RequestRestart() { restart_ = true; }
    bool TakeRestart();

    static WebHost* Current() { return current_; }

private:
    void Present();
    double Pace();

    static WebHost* current_;
    WebSettings settings_;
    bool open_ = false;
    bool paused_ = false;  // the Pause key: frames wait until the next key
    bool restart_ = false;
    uint8_t shift_ = 0;   // the Shift keys held, as the flag byte has them
    uint8_t shiftPressed_ = 0;  // pressed since the last frame end, even if let go again
    double nextFrameMs_ = 0;
    double waitMs_ = 0;
    bool held_ = false;  // the last wait was the pause's
};
