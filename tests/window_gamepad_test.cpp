// SPDX-License-Identifier: GPL-2.0-or-later
// The window's gamepad on SDL's virtual joystick: the same keys and Shift state as the keyboard.
#ifdef WARPFIELD_HAVE_SDL

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "host/host.h"
#include "host/sdl/sdl_host.h"
#include "program/frame_end.h"
#include "tests/run_program.h"

using scenario::ReadTextFile;
using scenario::ScopedEnv;
using scenario::ScratchDir;

namespace {

// What each frame found waiting, and the Shift state it flew with.
struct PadRun {
    // One entry a frame, such as "4: shift 1": the frame counted from 1 as the record counts it,
    // then the code of each key read, then the Shift flags.
    std::vector<std::string> frames;
    std::string record;
};

// Flies frames 0..last of the program's frame end with the window host, doing what `before`
// does ahead of each frame's turn, and keeps the keyboard queue and Shift state of each frame
// and the session's record.
PadRun Fly(uint32_t last, const std::function<void(uint32_t)>& before) {
    // Both flights start from the same cleared state, so that nothing left by the first can show
    // up in the comparison with the second.
    ResetKeyboard();
    ResetSpeaker();
    ResetFrames();
    ScratchDir dir;
    const std::string record = dir.Path("record.txt");
    EXPECT_TRUE(OpenRecord(record, nullptr));
    WindowSettings settings;
    settings.fps = 0;
    settings.mute = true;
    auto host = MakeWindowHost(settings);
    PadRun run;
    // A function that returns a value cannot use ASSERT, so the failure is noted and an empty run
    // handed back.
    if (host->Open() != kAdapterVGA) {
        ADD_FAILURE() << "no window under SDL's offscreen driver";
        return run;
    }
    SetHost(host.get());
    InstallFrameEnd({});
    // The order matters: input is made ahead of the frame end so that the same frame's turn can
    // take it, and the queue is read only afterwards. The bound is inclusive, so last = 24 flies
    // 25 frames.
    for (uint32_t frame = 0; frame <= last; ++frame) {
        before(frame);
        ProgramFrameEnd(frame);
        // Reading until the queue is empty ties each key to the frame it came in; a key left
        // waiting would be listed under a later frame.
        std::string line;
        while (KeyPressed()) line += std::to_string(ReadKey()) + " ";
        run.frames.push_back(std::to_string(frame + 1) + ": " + line + "shift " +
                             std::to_string(ShiftFlags()));
    }
    // This has to come before the record is read back below, and the host is unset before it is
    // closed and, on return, destroyed.
    ResetFrameEnd();  // closes the record
    SetHost(nullptr);
    host->Close();
    run.record = ReadTextFile(record);
    ResetKeyboard();
    return run;
}

// Queues a made-up key event. SDL_PushEvent copies it but does not update SDL's own keyboard
// state, so a modifier has to be given in mod and a held key's repeat asked for by hand.
void Key(SDL_Scancode code, bool down, uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

class WindowGamepadTest : public ::testing::Test {
protected:
    ScopedEnv video_{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv renderer_{"SDL_RENDER_DRIVER", "software"};
    ScopedEnv noGl_{"SDL_FRAMEBUFFER_ACCELERATION", "0"};
    // The offscreen window never has the focus, and SDL holds back a pad's events then.
    ScopedEnv background_{"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"};
};

}  // namespace

// The same presses by pad and by keyboard give the flight the same keys and Shift state, frame
// for frame, and the same record, which reads as written by hand; a pad plugged out lets go of
// its trigger, and one plugged in later flies on.
TEST_F(WindowGamepadTest, APadPressIsTheKeysPress) {
    constexpr uint32_t kLast = 24;
    SDL_Joystick* stick = nullptr;
    int device = -1;
    // Called from within the flight, at frames 0 and 21, thus after the host has opened. A failed
    // ASSERT leaves only this lambda, not the test.
    const auto plugIn = [&] {
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
    };
    // SDL keeps the new state until it next updates its joysticks, as it does when events are
    // pumped, so a change made ahead of a frame is there for that frame's turn.
    const auto button = [&](SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(stick, b, down ? 1 : 0);
    };
    const auto axis = [&](SDL_GameControllerAxis a, int value) {
        SDL_JoystickSetVirtualAxis(stick, a, static_cast<Sint16>(value));
    };
    // Cases count from 0 and the record from 1: X pressed in case 1 is "2 key F4".
    const PadRun pad = Fly(kLast, [&](uint32_t frame) {
        switch (frame) {
            case 0: plugIn(); break;
            case 1: button(SDL_CONTROLLER_BUTTON_X, true); break;
            case 2: button(SDL_CONTROLLER_BUTTON_X, false); break;
            case 3: axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); break;
            case 6: axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0); break;
            // Held through frames 7 and 8, the button gives Right twice, "8 key Right" and "9 key
            // Right"; the release in frame 9 gives none.
            case 7: button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true); break;
            case 9: button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false); break;
            case 10: button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true); break;
            case 11: button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false); break;
            case 12: button(SDL_CONTROLLER_BUTTON_A, true); break;
            case 13: button(SDL_CONTROLLER_BUTTON_A, false); break;
            // Both axes move in one frame, so the diagonal has to arrive as a single Home, with no
            // arrow key beside it.
            case 14:
                axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
                axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
                break;
            case 15:
                axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
                axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
                break;
            case 16: button(SDL_CONTROLLER_BUTTON_BACK, true); break;
            // Both triggers pulled in the same frame make one line, "18 shift both"; letting go of
            // Back adds nothing.
            case 17:
                button(SDL_CONTROLLER_BUTTON_BACK, false);
                axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
                axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
                break;
            case 18:
                axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
                axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
                break;
            case 19: axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); break;
            case 20:  // plugged out with the trigger held
                // The axis is not set back to 0 first, so "21 shift none" can come only from the
                // pad's going away.
                SDL_JoystickClose(stick);
                SDL_JoystickDetachVirtual(device);
                break;
            // The new pad replaces stick and device, and starts at rest: frame 22 has no line in
            // the record.
            case 21: plugIn(); break;
            case 22: button(SDL_CONTROLLER_BUTTON_A, true); break;
            case 23: button(SDL_CONTROLLER_BUTTON_A, false); break;
            default: break;
        }
    });
    if (stick) SDL_JoystickClose(stick);

    // The keyboard's twin of the flight above, frame for frame. Frames 0 and 21 have no case,
    // since plugging in a pad presses no key.
    const PadRun keyboard = Fly(kLast, [](uint32_t frame) {
        switch (frame) {
            case 1: Key(SDL_SCANCODE_F4, true); break;
            case 2: Key(SDL_SCANCODE_F4, false); break;
            case 3: Key(SDL_SCANCODE_RSHIFT, true); break;
            case 6: Key(SDL_SCANCODE_RSHIFT, false); break;
            case 7: Key(SDL_SCANCODE_RIGHT, true); break;
            // The keyboard's counterpart of the pad button still held in frame 8.
            case 8: Key(SDL_SCANCODE_RIGHT, true, KMOD_NONE, true); break;
            case 9: Key(SDL_SCANCODE_RIGHT, false); break;
            // No Ctrl key is pressed here; the modifier in the event alone makes this CtrlLeft,
            // the left shoulder button's key.
            case 10: Key(SDL_SCANCODE_LEFT, true, KMOD_LCTRL); break;
            case 11: Key(SDL_SCANCODE_LEFT, false, KMOD_LCTRL); break;
            case 12: Key(SDL_SCANCODE_F7, true); break;
            case 13: Key(SDL_SCANCODE_F7, false); break;
            case 14: Key(SDL_SCANCODE_HOME, true); break;
            case 15: Key(SDL_SCANCODE_HOME, false); break;
            case 16: Key(SDL_SCANCODE_ESCAPE, true); break;
            case 17:
                Key(SDL_SCANCODE_ESCAPE, false);
                Key(SDL_SCANCODE_LSHIFT, true);
                Key(SDL_SCANCODE_RSHIFT, true);
                break;
            case 18:
                Key(SDL_SCANCODE_LSHIFT, false);
                Key(SDL_SCANCODE_RSHIFT, false);
                break;
            case 19: Key(SDL_SCANCODE_RSHIFT, true); break;
            // An ordinary release stands against the pad's being unplugged in this frame.
            case 20: Key(SDL_SCANCODE_RSHIFT, false); break;
            case 22: Key(SDL_SCANCODE_F7, true); break;
            case 23: Key(SDL_SCANCODE_F7, false); break;
            default: break;
        }
    });

    // Compares what the program could read in each frame; the record is checked apart, against
    // fixed text, so that two flights wrong in the same way still fail.
    EXPECT_EQ(pad.frames, keyboard.frames);
    // Shift has a line only where it changes: the trigger held over frames 3 to 5 gives "4 shift
    // right", then nothing until "7 shift none".
    const std::string expected =
        "# warpfield recording: keys and Shift changes by frame\n"
        "2 key F4\n"
        "4 shift right\n"
        "7 shift none\n"
        "8 key Right\n"
        "9 key Right\n"
        "11 key CtrlLeft\n"
        "13 key F7\n"
        "15 key Home\n"
        "17 key Esc\n"
        "18 shift both\n"
        "19 shift none\n"
        "20 shift right\n"
        "21 shift none\n"
        "23 key F7\n";
    EXPECT_EQ(pad.record, expected);
    EXPECT_EQ(keyboard.record, expected);
}

#endif  // WARPFIELD_HAVE_SDL
