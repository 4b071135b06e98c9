// The host interface: what a window or a headless run provides under the DOS services.
#pragma once

#include <cstdint>

class Host {
public:
    virtual ~Host() = default;
    // Open the screen; the adapter found, or grNotDetected (-2) when there is none.
    virtual int16_t Open() = 0;
    // A frame is done: show the screen, take the frame's speaker events, pace, and put the
    // keys and Shift state that arrived meanwhile into the keyboard. True asks for the run to
    // end after this frame, as after Esc.
    virtual bool EndFrame(uint32_t frame) = 0;
    // The bell (console character 7) sounded.
    virtual void Bell() {}
    // Text mode: close the screen and give the console back. May be called more than once.
    virtual void Close() {}
};

void SetHost(Host* host);
Host* CurrentHost();

// The frame end: what the flight calls once after set-up (frame 0) and once per frame.
// It runs the installed frame-end handler (the shell's: trace, snapshots, the host's EndFrame,
// scripted keys) and returns true when the run should end after this frame.
bool EndFrame();
void SetFrameEndHandler(bool (*handler)(uint32_t frame));
uint32_t FrameNumber();  // the number the next EndFrame will carry
void SetFrameNumber(uint32_t frame);  // going back to a moment of a run
void ResetFrames();

// A request from outside (SIGTERM, the window closed) to end the run after the current frame.
// Safe to call from a signal handler.
void RequestEnd();
bool EndRequested();
