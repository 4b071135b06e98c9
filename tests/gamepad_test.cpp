// SPDX-License-Identifier: GPL-2.0-or-later
// The gamepad's buttons and stick as the BIOS key codes and Shift bits of the keys they stand for.
#include "host/gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the PC's keyboard service gave for a frame's presses: a character, or 0 and a scan code;
// "Pause" for the Pause key, which gives no code.
std::vector<std::string> Bios(const PadState::Frame& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.count; ++i) {
        const PcKeyAction a = TranslatePcKey(f.presses[i].key, f.presses[i].modifiers);
        if (a.kind == PcKeyKind::Char) out.push_back(std::to_string(a.code));
        else if (a.kind == PcKeyKind::Extended) out.push_back("0 " + std::to_string(a.code));
        else if (a.kind == PcKeyKind::Pause) out.push_back("Pause");
        else out.push_back("?");
    }
    return out;
}

}  // namespace

// Each button pressed once: the codes the flight reads, written out from the PC's scan codes.
TEST(GamepadTest, EachButtonGivesTheCodesOfItsKey) {
    struct Case {
        PadButton button;
        std::vector<std::string> codes;
        uint8_t shift;
    };
    const Case cases[] = {
        {PadButton::A, {"0 65"}, 0},             // F7, follow
        {PadButton::B, {"0 64"}, 0},             // F6, warp streaks
        {PadButton::X, {"0 62"}, 0},             // F4, pick
        {PadButton::Y, {"0 59"}, 0},             // F1, drop and steer home
        {PadButton::LeftStick, {"0 60"}, 0},     // F2, the tone
        {PadButton::RightStick, {"0 63"}, 0},    // F5, full stop
        {PadButton::LeftShoulder, {"0 115"}, 0},   // Ctrl-Left, zoom out
        {PadButton::RightShoulder, {"0 116"}, 0},  // Ctrl-Right, zoom in
        {PadButton::DpadUp, {"0 72"}, 0},
        {PadButton::DpadDown, {"0 80"}, 0},
        {PadButton::DpadLeft, {"0 75"}, 0},
        {PadButton::DpadRight, {"0 77"}, 0},
        {PadButton::Back, {"27"}, 0},            // Esc
        {PadButton::Start, {"Pause"}, 0},
        {PadButton::Guide, {}, 0},               // stands for nothing
        {PadButton::RightTrigger, {}, kRightShift},
        {PadButton::LeftTrigger, {}, kLeftShift},
    };
    for (const Case& c : cases) {
        PadState pad;
        pad.SetButton(c.button, true);
        const PadState::Frame f = pad.TakeFrame();
        EXPECT_EQ(Bios(f), c.codes) << static_cast<int>(c.button);
        EXPECT_EQ(f.shift, c.shift) << static_cast<int>(c.button);
    }
    // Every button is in the table but Guide, once.
    for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
        int times = 0;
        for (const PadBinding& binding : kPadBindings) times += binding.button == PadButton(b);
        EXPECT_EQ(times, b == static_cast<int>(PadButton::Guide) ? 0 : 1) << b;
    }
}

// Past half way the stick is an arrow key, between two axes a diagonal key.
TEST(GamepadTest, TheStickSteersInEightDirections) {
    struct Case {
        int x, y;
        PcKey key;
    };
    const Case cases[] = {
        {0, 0, PcKey::None},          {0, -32767, PcKey::Up},      {0, 32767, PcKey::Down},
        {-32767, 0, PcKey::Left},     {32767, 0, PcKey::Right},    {-23170, -23170, PcKey::Home},
        {23170, -23170, PcKey::PageUp}, {-23170, 23170, PcKey::End}, {23170, 23170, PcKey::PageDown},
        {30000, 12000, PcKey::Right}, {16384, 0, PcKey::Right},    {16383, 0, PcKey::None},
        {-16384, 16384, PcKey::End},  {-16383, -16383, PcKey::None},
    };
    for (const Case& c : cases) EXPECT_EQ(PadStickKey(c.x, c.y), c.key) << c.x << "," << c.y;
}

// Frame by frame: a press once; a held steering or zoom button and the stick again each frame
// until another press; a tap between two frames counts; a trigger's Shift held as long as it is
// and a tap for a frame; a pad that goes away lets go of everything.
TEST(GamepadTest, PressesRepeatsTapsAndShiftFrameByFrame) {
    enum Op { kDown, kUp, kStick, kGone };
    struct Step {
        std::vector<std::pair<Op, int>> ops;  // a button's number, or for kStick x (y = 0)
        std::vector<std::string> codes;       // the frame's presses
        uint8_t shift;
    };
    const int right = static_cast<int>(PadButton::DpadRight), a = static_cast<int>(PadButton::A),
              rt = static_cast<int>(PadButton::RightTrigger),
              lt = static_cast<int>(PadButton::LeftTrigger),
              lb = static_cast<int>(PadButton::LeftShoulder);
    const Step steps[] = {
        {{{kDown, right}}, {"0 77"}, 0},
        {{}, {"0 77"}, 0},                                // held: again
        {{{kDown, a}}, {"0 65"}, 0},                      // a press stops the repeat
        {{}, {}, 0},
        {{{kUp, a}, {kUp, right}}, {}, 0},
        {{{kDown, a}, {kUp, a}}, {"0 65"}, 0},            // a tap between two frames
        {{{kDown, lb}, {kDown, a}}, {"0 115", "0 65"}, 0},  // both, in their order
        {{{kUp, lb}, {kUp, a}, {kStick, -32767}}, {"0 75"}, 0},
        {{}, {"0 75"}, 0},
        {{{kStick, -20000}}, {"0 75"}, 0},                // still the same way
        {{{kStick, 0}}, {}, 0},
        {{{kDown, rt}}, {}, kRightShift},
        {{{kDown, lt}}, {}, kRightShift | kLeftShift},
        {{{kUp, rt}}, {}, kLeftShift},
        {{{kUp, lt}, {kDown, rt}, {kUp, rt}}, {}, kRightShift},  // a tap holds for a frame
        {{}, {}, 0},
        {{{kDown, rt}, {kDown, right}, {kStick, 32767}}, {"0 77", "0 77"}, kRightShift},
        {{{kGone, 0}}, {}, 0},
        {{}, {}, 0},
    };
    PadState pad;
    int n = 0;
    for (const Step& s : steps) {
        for (const auto& [op, value] : s.ops) {
            if (op == kDown || op == kUp) pad.SetButton(PadButton(value), op == kDown);
            if (op == kStick) pad.SetStick(value, 0);
            if (op == kGone) pad.ReleaseAll();
        }
        const PadState::Frame f = pad.TakeFrame();
        EXPECT_EQ(Bios(f), s.codes) << "step " << n;
        EXPECT_EQ(f.shift, s.shift) << "step " << n;
        ++n;
    }
}
