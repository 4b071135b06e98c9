// SPDX-License-Identifier: GPL-2.0-or-later
// The autopilot's plan: phases drawn from the seed, laid out as keys and Shift changes by frame.
#include "autopilot/autopilot.h"

#include <iterator>

#include "host/host.h"
#include "host/pc_keys.h"

namespace {

constexpr AutopilotKey Key(PcKey key, uint8_t modifiers = 0) {
    const PcKeyAction action = TranslatePcKey(key, modifiers);
    return {action.kind == PcKeyKind::Extended, action.code};
}

constexpr AutopilotKey kCentre = Key(PcKey::F1);      // the view steers back to the centre
constexpr AutopilotKey kStreaks = Key(PcKey::F6);   // warp: stars leave streaks
constexpr AutopilotKey kFollow = Key(PcKey::F7);    // pick a star in the box and follow it
constexpr AutopilotKey kPanel = Key(PcKey::F10);    // the panel's numbers stand still or not
constexpr AutopilotKey kZoomIn = Key(PcKey::Right, kPcCtrl);
constexpr AutopilotKey kZoomOut = Key(PcKey::Left, kPcCtrl);

// The cursor block's eight directions, each beside its opposite.
constexpr AutopilotKey kSweeps[][2] = {
    {Key(PcKey::Left), Key(PcKey::Right)},  {Key(PcKey::Up), Key(PcKey::Down)},
    {Key(PcKey::Home), Key(PcKey::PageDown)}, {Key(PcKey::PageUp), Key(PcKey::End)},
};

// The flight's own bounds of the speed, as its Shift keys keep them.
constexpr int kTopSpeed = 19999;
constexpr int kLowSpeed = 1;
// The opening credits add this much speed in each of the first frames.
constexpr int kCreditsSpeed = 40;
constexpr uint32_t kCreditsFrames = 230;
// A Shift key is let go after this many frames even when the speed has not got there (a
// window of very few stars changes it slowly).
constexpr uint32_t kLongestHold = 1500;
// Enlarge's start value: a follow brings it down to 1, this many Ctrl-Right presses back.
constexpr int kZoomBack = 7;

}  // namespace

uint64_t AutopilotRandom::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t AutopilotRandom::Between(uint32_t lo, uint32_t hi) {
    if (hi <= lo) return lo;
    const uint64_t span = uint64_t{hi} - lo + 1;
    return lo + static_cast<uint32_t>(Next() % span);
}

Autopilot::Autopilot(uint64_t seed, int count, AutopilotCourse course, AutopilotStart start)
    : random_(seed),
      steps_(count + 1),
      course_(course),
      frame_(start.after),
      cursor_(start.after),
      speed_(start.speed),
      position_(start.position) {
    if (steps_ < 1) steps_ = 1;
    // The first tour: every phase once, the follow twice (a star may be lost on its way),
    // in an order of the seed's, after the opening credits have rolled.
    AutopilotPhase tour[] = {
        AutopilotPhase::kSpeedUp, AutopilotPhase::kSlowDown, AutopilotPhase::kDash,
        AutopilotPhase::kStreaks, AutopilotPhase::kFollow,   AutopilotPhase::kSteer,
        AutopilotPhase::kZoom,    AutopilotPhase::kPanel,    AutopilotPhase::kFollow,
    };
    for (size_t i = std::size(tour) - 1; i > 0; --i) {
        const size_t j = random_.Between(0, static_cast<uint32_t>(i));
        const AutopilotPhase t = tour[i];
        tour[i] = tour[j];
        tour[j] = t;
    }
    const uint32_t credits = cursor_ < kCreditsFrames ? kCreditsFrames - cursor_ : 0;
    Wait(random_.Between(credits + 20, credits + 400));
    for (AutopilotPhase phase : tour) {
        PlanPhase(phase);
        PlanPhase(AutopilotPhase::kCruise);
    }
    tourEnd_ = cursor_;
}

AutopilotFrame Autopilot::Next() {
    ++frame_;
    // After the tour, phases drawn one at a time, each with a cruise after it.
    while (cursor_ < frame_) {
        PlanPhase(static_cast<AutopilotPhase>(
            random_.Between(0, static_cast<uint32_t>(AutopilotPhase::kCount) - 1)));
        PlanPhase(AutopilotPhase::kCruise);
    }
    AutopilotFrame out;
    while (!events_.empty() && events_.front().frame == frame_) {
        const Event& e = events_.front();
        if (e.shift < 0)
            out.keys.push_back(e.key);
        else
            out.shift = e.shift;
        events_.pop_front();
    }
    return out;
}

void Autopilot::Press(AutopilotKey key) {
    events_.push_back({cursor_ + 1, key, -1});
}

void Autopilot::Shift(int flags) {
    events_.push_back({cursor_ + 1, {}, flags});
    shift_ = flags;
}

// Each frame as the flight runs it: the camera moves by the speed the frame begins with, then
// every star step applies the Shift keys, the credits add theirs, and past the wrap's depth
// the camera starts again.
void Autopilot::Wait(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        ++cursor_;
        position_ += static_cast<uint64_t>(speed_ > 0 ? speed_ : 0);
        if (shift_ & kRightShift) {
            if (speed_ < kTopSpeed) speed_ = speed_ + steps_ < kTopSpeed ? speed_ + steps_ : kTopSpeed;
        } else if (shift_ & kLeftShift) {
            if (speed_ > kLowSpeed) speed_ = speed_ - steps_ > kLowSpeed ? speed_ - steps_ : kLowSpeed;
        }
        if (cursor_ <= kCreditsFrames) speed_ += kCreditsSpeed;
        if (position_ >= static_cast<uint64_t>(course_.wrapDepth) * 1000) {
            position_ = 1000;
            ++wraps_;
        }
    }
}

uint64_t Autopilot::FramesToZone() const {
    const uint64_t zone = static_cast<uint64_t>(course_.zoneDepth) * 1000;
    if (position_ >= zone) return 0;
    return (zone - position_) / static_cast<uint64_t>(speed_ > 1 ? speed_ : 1);
}

void Autopilot::PassWrap(int speedAfter) {
    ShiftTo(kTopSpeed);
    const uint32_t wraps = wraps_;
    while (wraps_ == wraps) Wait(1);
    Wait(random_.Between(20, 80));
    ShiftTo(speedAfter);
}

void Autopilot::ShiftTo(int target) {
    const bool up = target > speed_;
    if (target == speed_) return;
    Shift(up ? kRightShift : kLeftShift);
    for (uint32_t held = 0; held < kLongestHold && (up ? speed_ < target : speed_ > target); ++held)
        Wait(1);
    Shift(0);
}

void Autopilot::PlanPhase(AutopilotPhase phase) {
    AutopilotRandom& r = random_;
    switch (phase) {
        case AutopilotPhase::kCruise:
            Wait(r.Between(200, 700));
            break;
        case AutopilotPhase::kSpeedUp:
            if (speed_ > 12000) {
                ShiftTo(static_cast<int>(r.Between(3000, 6000)));
                Wait(r.Between(150, 350));
            }
            ShiftTo(static_cast<int>(r.Between(static_cast<uint32_t>(speed_) + 4000, kTopSpeed)));
            Wait(r.Between(300, 800));
            break;
        case AutopilotPhase::kSlowDown:
            if (speed_ < 4000) {
                ShiftTo(static_cast<int>(r.Between(7000, 12000)));
                Wait(r.Between(150, 350));
            }
            ShiftTo(static_cast<int>(r.Between(800, 2500)));
            Wait(r.Between(300, 800));
            break;
        case AutopilotPhase::kDash:
            PassWrap(static_cast<int>(r.Between(4000, 10000)));
            break;
        case AutopilotPhase::kStreaks: {
            // Clear of the warp zone, which would keep them on.
            const uint32_t frames = r.Between(250, 700);
            if (FramesToZone() < frames + 100) PassWrap(static_cast<int>(r.Between(3000, 9000)));
            Press(kStreaks);
            Wait(frames);
            Press(kStreaks);
            Wait(r.Between(50, 150));
            break;
        }
        case AutopilotPhase::kFollow: {
            // From the centre, at a speed that brings a star of the window past the ship
            // within the phase, and clear of the wrap, which would take the star away.
            const int speed = static_cast<int>(r.Between(3000, 7000));
            const uint32_t presses = r.Between(4, 6);
            const uint32_t frames = presses * 500 + 400;
            if (speed_ < 2500 || speed_ > 9000) ShiftTo(speed);
            if (FramesToZone() < frames) PassWrap(speed);
            Press(kCentre);
            Wait(r.Between(100, 200));
            // F7 again now and then: a star lost on its way gives way to a new pick; a star
            // followed is followed on.
            for (uint32_t i = 0; i < presses; ++i) {
                Press(kFollow);
                Wait(r.Between(350, 500));
            }
            Press(kCentre);
            Wait(r.Between(30, 60));
            for (int i = 0; i < kZoomBack; ++i) {
                Press(kZoomIn);
                Wait(3);
            }
            break;
        }
        case AutopilotPhase::kSteer: {
            // Across and up and down first, in either order, then any direction.
            const uint32_t sweeps = r.Between(2, 4), across = r.Between(0, 1);
            for (uint32_t s = 0; s < sweeps; ++s) {
                const AutopilotKey* pair =
                    kSweeps[s < 2 ? s ^ across : r.Between(0, std::size(kSweeps) - 1)];
                const uint32_t first = r.Between(0, 1);
                const uint32_t presses = r.Between(25, 70);
                const uint32_t gap = r.Between(1, 3);
                for (uint32_t i = 0; i < presses; ++i) {
                    Press(pair[first]);
                    Wait(gap);
                }
                Wait(r.Between(20, 80));
                for (uint32_t i = 0; i < presses; ++i) {
                    Press(pair[1 - first]);
                    Wait(gap);
                }
            }
            Press(kCentre);
            Wait(r.Between(150, 300));
            break;
        }
        case AutopilotPhase::kZoom: {
            const uint32_t presses = r.Between(15, 40);
            const uint32_t gap = r.Between(2, 4);
            for (uint32_t i = 0; i < presses; ++i) {
                Press(kZoomIn);
                Wait(gap);
            }
            Wait(r.Between(150, 400));
            for (uint32_t i = 0; i < presses; ++i) {
                Press(kZoomOut);
                Wait(gap);
            }
            break;
        }
        case AutopilotPhase::kPanel:
            Press(kPanel);
            Wait(r.Between(300, 900));
            Press(kPanel);
            Wait(r.Between(50, 150));
            break;
        case AutopilotPhase::kCount:
            break;
    }
}
