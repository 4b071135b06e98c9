// SPDX-License-Identifier: GPL-2.0-or-later
// The autopilot: a flight flown by its own keys, from a plan drawn out of a seed.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// A key as it waits in the keyboard queue: a character, or an extended key's scan code.
struct AutopilotKey {
    bool extended = false;
    uint8_t code = 0;
    bool operator==(const AutopilotKey&) const = default;
};

// What one frame of the plan asks for: the keys waiting when it begins, and the Shift flags
// held from it on (bit 0 right, bit 1 left, as the keyboard flag byte), or -1 to leave them.
struct AutopilotFrame {
    std::vector<AutopilotKey> keys;
    int shift = -1;
};

// The parts of a flight the plan shows, each at least once in its first tour.
enum class AutopilotPhase : uint8_t {
    kCruise,     // no key
    kSpeedUp,    // right Shift held up to a higher speed
    kSlowDown,   // left Shift held down to a lower speed
    kDash,       // right Shift to the top speed, on through the warp zone and the wrap
    kStreaks,    // F6 on, a while, F6 off
    kFollow,     // F7: a star picked in the box and followed until it has passed; F1
    kSteer,      // sweeps with the cursor block, then F1 home
    kZoom,       // Ctrl-Right presses, a while, Ctrl-Left presses
    kPanel,      // F10: the panel's numbers stand still, a while, F10 again
    kCount
};

// The small integer generator the plan draws from (SplitMix64): the same numbers on every
// machine and compiler, no floating point.
class AutopilotRandom {
public:
    explicit AutopilotRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // A whole number from lo to hi, both included; lo when hi is not above it.
    uint32_t Between(uint32_t lo, uint32_t hi);

private:
    uint64_t state_;
};

// Where the flight's lap turns, for its count: the camera's depth at which the warp zone
// begins and at which the wrap comes (the depths of the stars before those indices).
struct AutopilotCourse {
    int zoneDepth = 0;
    int wrapDepth = 0;
};

// Where the plan takes the flight up: after frame `after` (0: from the set-up on), at that
// speed and camera depth (in thousandths).
struct AutopilotStart {
    uint32_t after = 0;
    int speed = 100;
    uint64_t position = 1000;
};

// The plan of one flight. The count is the number of stars the flight draws (the plan never
// changes it): each held Shift key moves the speed by count + 1 a frame. The plan follows
// its speed and its camera on that model, to know where the warp zone and the wrap come.
class Autopilot {
public:
    Autopilot(uint64_t seed, int count, AutopilotCourse course, AutopilotStart start = {});

    // The input of the next frame: frame after + 1 on the first call, then the next, ...
    AutopilotFrame Next();
    // The frame the next call of Next gives.
    uint32_t NextFrame() const { return frame_ + 1; }
    // The frames of the first tour: every phase shown once within them (at most kTourFrames).
    uint32_t TourEnd() const { return tourEnd_; }

private:
    struct Event {
        uint32_t frame;
        AutopilotKey key;
        int shift;  // the Shift flags from this frame on; -1 for a key
    };
    void PlanPhase(AutopilotPhase phase);
    // The planning: a key in the frame after the cursor, the Shift flags from that frame on,
    // frames run on the model.
    void Press(AutopilotKey key);
    void Shift(int flags);
    void Wait(uint32_t frames);
    // A Shift key held until the model's speed has reached target (at most kLongestHold
    // frames), then let go.
    void ShiftTo(int target);
    // The frames the model runs at its speed before the warp zone (0 inside it).
    uint64_t FramesToZone() const;
    // On at the top speed through the warp zone and the wrap, then down to the given speed.
    void PassWrap(int speedAfter);

    AutopilotRandom random_;
    int steps_;                 // star steps a frame: the count + 1
    AutopilotCourse course_;
    uint32_t frame_ = 0;        // the last frame given
    uint32_t cursor_ = 0;       // the last frame planned
    uint32_t tourEnd_ = 0;
    std::deque<Event> events_;  // in frame order
    // The model of the flight's speed and of the distance run, at the cursor.
    int speed_;
    int shift_ = 0;
    uint64_t position_;      // the camera's depth, in thousandths
    uint32_t wraps_ = 0;     // wraps run
};

// The longest first tour: every phase has been shown by this frame (ten minutes at 70 fps).
constexpr uint32_t kTourFrames = 42000;
