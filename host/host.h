// SPDX-License-Identifier: GPL-2.0-or-later
// The seam under the DOS services: the memory a host shows, sounds and types into, and the Host.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// --- the adapters -----------------------------------------------------------------------------

// Adapter numbers as detection reports them, and -2 (grNotDetected) for none.
constexpr int16_t kAdapterCGA = 1;
constexpr int16_t kAdapterEGA = 3;
constexpr int16_t kAdapterVGA = 9;
constexpr int16_t kNoAdapter = -2;

// The adapters by the names the options use, the default first.
struct AdapterName {
    const char* name;
    int16_t adapter;
};
inline constexpr AdapterName kAdapterNames[] = {
    {"vga", kAdapterVGA}, {"ega", kAdapterEGA}, {"cga", kAdapterCGA}, {"none", kNoAdapter}};

// --- the screen -------------------------------------------------------------------------------

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 200;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

// The standard 16 colours, as RGB.
extern const uint8_t kPalette[16][3];

// The 640 x 200 colour indices (0..15), row by row from the top left.
const uint8_t* ScreenPixels();

// --- the speaker ------------------------------------------------------------------------------

struct SpeakerEvent {
    uint16_t hz;    // the new tone, 0 for silence
    uint32_t step;  // star steps the frame had begun when the change was made
};

constexpr unsigned kMaxSpeakerEvents = 16384;
constexpr unsigned kMaxBellsPerFrame = 8;

// The speaker's changes since the last ClearSpeakerEvents, in order.
const SpeakerEvent* SpeakerEvents();
unsigned SpeakerEventCount();
// The star steps begun since the last ClearSpeakerEvents: the frame's n. A change made in star
// step k of a frame's n sounds at k/n of the frame, as on a machine where the frame took its
// whole tick, so the sound is a function of the flight and not of the host's clock.
uint32_t StarSteps();
// The bells since the last ClearSpeakerEvents, each as the star steps begun when it rang.
const uint32_t* BellSteps();
unsigned BellStepCount();
// A new frame: no changes, no bells, no steps yet.
void ClearSpeakerEvents();

// --- the keyboard -----------------------------------------------------------------------------

// Shift flag bits, as the BIOS flag byte has them.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;

// Queue an ordinary character (1..255) or an extended key (0 then the scan code).
// A full queue drops the key, as the BIOS buffer did.
void PushKey(uint8_t character);
void PushExtendedKey(uint8_t scanCode);
// The Shift flag byte the flight reads.
void SetShiftFlags(uint8_t flags);
// Ctrl-Break: safe to call from a signal handler. Takes effect at the next key test, key
// read or console output.
void RequestBreak();

// --- the host ---------------------------------------------------------------------------------

class Host {
public:
    virtual ~Host() = default;
    // Open the screen; the adapter found, or kNoAdapter when there is none.
    virtual int16_t Open() = 0;
    // After an Open that found no screen where one was asked for: why, as a line a user can
    // act on ("" when there is nothing to add to the graphics error).
    virtual std::string NoScreenReason() const { return ""; }
    // A frame is done: show the screen, take the frame's speaker events, pace, and put the
    // keys and Shift state that arrived meanwhile into the keyboard. True asks for the run to
    // end after this frame, as after Esc.
    virtual bool TakeTurn(uint32_t frame) = 0;
    // The bell (console character 7) sounded.
    virtual void Bell() {}
    // Text mode: close the screen and give the console back. May be called more than once.
    virtual void Close() {}
};

void SetHost(Host* host);
Host* CurrentHost();

// The frame end: what the flight calls once after set-up (frame 0) and once per frame.
// It runs the installed frame-end handler (the program's: trace, snapshots, the host's TakeTurn,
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

// --- the services' side -----------------------------------------------------------------------

// The host memory: what the DOS services read and write directly, on their fast paths, and the
// host shows, sounds and types into.
namespace host_memory {
extern uint8_t screen[kScreenPixels];

constexpr unsigned kKeyQueueSize = 4096;  // a power of two
// The keyboard as the BIOS kept it, empty and with no Shift held at the start: the queue of
// typed bytes and the Shift flag byte.
struct KeyState {
    unsigned head = 0, tail = 0;  // read at head, written at tail; equal when empty
    uint8_t shiftFlags = 0;
    uint8_t queue[kKeyQueueSize] = {};  // at positions modulo the size

    KeyState() = default;
    KeyState(const KeyState&) = default;
    // An assignment takes the bytes from head to tail only: those before head have been read,
    // and no position past tail is read before a key is pushed there.
    KeyState& operator=(const KeyState& from) {
        head = from.head;
        tail = from.tail;
        shiftFlags = from.shiftFlags;
        for (unsigned at = head; at != tail; ++at)
            queue[at % kKeyQueueSize] = from.queue[at % kKeyQueueSize];
        return *this;
    }
};
extern KeyState keys;
// Its parts by the names the services' fast paths use.
inline constexpr auto& keyQueue = keys.queue;
inline constexpr unsigned& keyHead = keys.head;
inline constexpr unsigned& keyTail = keys.tail;
inline constexpr uint8_t& shiftFlags = keys.shiftFlags;
extern std::atomic<bool> breakPending;

// The frame's work clock, counted by the flight as each star step begins.
extern uint32_t starSteps;
// A change of the speaker's tone, kept as an event at the current star step.
void AddSpeakerEvent(uint16_t hz);
// A bell, kept at the current star step for the frame's sound.
void AddBell();
// The empty queue, no Shift held, no break pending; no speaker events, bells or steps.
void ResetKeys();
void ResetSpeakerEvents();
// The frame's events, bells and star steps put back as they were saved (from SpeakerEvents,
// BellSteps and StarSteps), to go back to a moment of a run.
void RestoreSpeakerEvents(const SpeakerEvent* events, unsigned count, const uint32_t* bells,
                          unsigned bellCount, uint32_t steps);
}  // namespace host_memory
