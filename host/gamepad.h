// SPDX-License-Identifier: GPL-2.0-or-later
// The gamepad's one table (which key each button, the d-pad and the stick stand for) and a pad's state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/pc_keys.h"

// A pad's buttons, in the order of the browser's standard gamepad (Gamepad.buttons[0..16]);
// the window host names SDL's game controller buttons and triggers as these.
enum class PadButton : uint8_t {
    A, B, X, Y, LeftShoulder, RightShoulder, LeftTrigger, RightTrigger, Back, Start,
    LeftStick, RightStick, DpadUp, DpadDown, DpadLeft, DpadRight, Guide,
    Count
};

// What a button stands for: a key press, or a Shift key held.
struct PadBinding {
    PadButton button;
    const char* name;           // as the key help lists it (L3, R3: a stick pressed in)
    PcKeyPress press;           // the key (PcKey::None for a Shift key)
    uint8_t shift = 0;          // kLeftShift or kRightShift: held as that Shift key
    bool repeats = false;       // held, it comes again every frame, as the steering keys do
};

inline constexpr PadBinding kPadBindings[] = {
    {PadButton::RightTrigger, "RT (held)", {}, kRightShift},
    {PadButton::LeftTrigger, "LT (held)", {}, kLeftShift},
    {PadButton::DpadUp, "D-pad", {PcKey::Up}, 0, true},
    {PadButton::DpadDown, "D-pad", {PcKey::Down}, 0, true},
    {PadButton::DpadLeft, "D-pad", {PcKey::Left}, 0, true},
    {PadButton::DpadRight, "D-pad", {PcKey::Right}, 0, true},
    {PadButton::LeftShoulder, "LB", {PcKey::Left, kPcCtrl}, 0, true},
    {PadButton::RightShoulder, "RB", {PcKey::Right, kPcCtrl}, 0, true},
    {PadButton::Y, "Y", {PcKey::F1}},
    {PadButton::LeftStick, "L3", {PcKey::F2}},
    {PadButton::X, "X", {PcKey::F4}},
    {PadButton::RightStick, "R3", {PcKey::F5}},
    {PadButton::B, "B", {PcKey::F6}},
    {PadButton::A, "A", {PcKey::F7}},
    {PadButton::Back, "Back", {PcKey::Escape}},
    {PadButton::Start, "Start", {PcKey::Pause}},
};

// The left stick steers as the arrow keys and, between two of them, as the diagonal keys
// (Home up-left, PgUp up-right, End down-left, PgDn down-right), once it is pushed past half
// way. x and y run from -32767 to 32767, y positive downwards.
inline constexpr int kPadStickThreshold = 16384;
constexpr PcKey PadStickKey(int x, int y) {
    const int dx = x >= kPadStickThreshold ? 1 : x <= -kPadStickThreshold ? -1 : 0;
    const int dy = y >= kPadStickThreshold ? 1 : y <= -kPadStickThreshold ? -1 : 0;
    constexpr PcKey kKeys[3][3] = {{PcKey::Home, PcKey::Up, PcKey::PageUp},
                                   {PcKey::Left, PcKey::None, PcKey::Right},
                                   {PcKey::End, PcKey::Down, PcKey::PageDown}};
    return kKeys[dy + 1][dx + 1];
}
inline constexpr const char* kPadStickName = "Left stick";

// The binding of a button, or nullptr for one that stands for nothing (Guide).
constexpr const PadBinding* PadBindingOf(PadButton button) {
    for (const PadBinding& b : kPadBindings)
        if (b.button == button) return &b;
    return nullptr;
}

// One pad's buttons and stick, turned into the key presses and Shift state a keyboard would
// have given: a press once when it goes down (a tap between two frames counts), a held steering
// or zoom button or the stick again every frame after, as the touch pads do; as on a keyboard
// only the last one pressed repeats.
class PadState {
public:
    static constexpr int kMaxPresses = 24;
    struct Frame {
        PcKeyPress presses[kMaxPresses];
        int count = 0;
        uint8_t shift = 0;  // the Shift bits held now, or pressed since the last frame
    };

    void SetButton(PadButton button, bool down) {
        const uint32_t bit = 1u << static_cast<unsigned>(button);
        if (down == ((held_ & bit) != 0)) return;
        const PadBinding* binding = PadBindingOf(button);
        if (!down) {
            held_ &= ~bit;
            if (binding) shiftHeld_ &= static_cast<uint8_t>(~binding->shift);
            if (repeating_ == static_cast<int>(button)) repeating_ = kNothing;
            return;
        }
        held_ |= bit;
        if (!binding) return;
        if (binding->shift) {
            shiftHeld_ |= binding->shift;
            shiftPressed_ |= binding->shift;
            return;
        }
        Queue(binding->press);
        repeating_ = binding->repeats ? static_cast<int>(button) : kNothing;
    }

    void SetStick(int x, int y) {
        const PcKey key = PadStickKey(x, y);
        if (key == stickKey_) return;
        stickKey_ = key;
        if (key != PcKey::None) {
            Queue({key});
            repeating_ = kStick;
        } else if (repeating_ == kStick) {
            repeating_ = kNothing;
        }
    }

    // Everything let go (the pad went away): the Shift keys too.
    void ReleaseAll() {
        held_ = 0;
        shiftHeld_ = shiftPressed_ = 0;
        stickKey_ = PcKey::None;
        repeating_ = kNothing;
        queued_ = 0;
    }

    // Once a frame: the presses since the last frame, or the held one's repeat.
    Frame TakeFrame() {
        Frame f;
        for (int i = 0; i < queued_; ++i) f.presses[f.count++] = queue_[i];
        if (queued_ == 0 && repeating_ != kNothing)
            f.presses[f.count++] = repeating_ == kStick
                                       ? PcKeyPress{stickKey_}
                                       : PadBindingOf(static_cast<PadButton>(repeating_))->press;
        queued_ = 0;
        f.shift = shiftHeld_ | shiftPressed_;
        shiftPressed_ = 0;
        return f;
    }

    bool Held(PadButton button) const { return held_ & (1u << static_cast<unsigned>(button)); }

private:
    static constexpr int kNothing = -1, kStick = -2;
    void Queue(PcKeyPress press) {
        if (queued_ < kMaxPresses) queue_[queued_++] = press;  // beyond, as a full key buffer
    }

    uint32_t held_ = 0;
    uint8_t shiftHeld_ = 0, shiftPressed_ = 0;
    PcKey stickKey_ = PcKey::None;
    int repeating_ = kNothing;  // a button's number, kStick, or kNothing
    PcKeyPress queue_[kMaxPresses];
    int queued_ = 0;
};
