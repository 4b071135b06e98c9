// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's keys and kept place, each against the values worked out by hand.
#ifdef WARPFIELD_HAVE_SDL

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/keyboard.h"
#include "host/host.h"
#include "host/pc_keys.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_gamepad.h"
#include "host/sdl/window_input.h"
#include "host/sdl/window_state.h"
#include "tests/run_program.h"

using scenario::ScopedEnv;

namespace {

// What the keyboard queue holds, as its bytes, emptied.
std::string TakeQueue() {
    std::string bytes;
    while (KeyPressed()) bytes += std::to_string(ReadKey()) + " ";
    return bytes;
}

}  // namespace

// --- SDL's keys --------------------------------------------------------------------------------

// Every range of characters and of scancodes, at its first and last key and at the keys just
// outside it: a character wins over the scancode (letters follow the layout), and a key with
// no character goes by its place.
TEST(SdlKeysTest, EachRangesEndsAreTheirPcKeys) {
    struct Case {
        int32_t keycode;
        int scancode;
        PcKey key;
    };
    const Case cases[] = {
        // By the character alone.
        {'a', SDL_SCANCODE_UNKNOWN, PcKey::A},
        {'b', SDL_SCANCODE_UNKNOWN, PcKey::B},
        {'z', SDL_SCANCODE_UNKNOWN, PcKey::Z},
        {'`', SDL_SCANCODE_UNKNOWN, PcKey::Grave},  // just before 'a'
        {'{', SDL_SCANCODE_UNKNOWN, PcKey::None},   // just after 'z'
        {'1', SDL_SCANCODE_UNKNOWN, PcKey::Digit1},
        {'2', SDL_SCANCODE_UNKNOWN, PcKey::Digit2},
        {'9', SDL_SCANCODE_UNKNOWN, PcKey::Digit9},
        {'0', SDL_SCANCODE_UNKNOWN, PcKey::Digit0},  // just before '1'
        {':', SDL_SCANCODE_UNKNOWN, PcKey::None},    // just after '9'
        {'/', SDL_SCANCODE_UNKNOWN, PcKey::Slash},
        // An AZERTY keyboard's A key types 'q': the character counts.
        {'q', SDL_SCANCODE_A, PcKey::Q},
        // By the scancode alone.
        {SDLK_UNKNOWN, SDL_SCANCODE_A, PcKey::A},
        {SDLK_UNKNOWN, SDL_SCANCODE_B, PcKey::B},
        {SDLK_UNKNOWN, SDL_SCANCODE_Z, PcKey::Z},
        {SDLK_UNKNOWN, SDL_SCANCODE_A - 1, PcKey::None},
        {SDLK_UNKNOWN, SDL_SCANCODE_1, PcKey::Digit1},
        {SDLK_UNKNOWN, SDL_SCANCODE_2, PcKey::Digit2},
        {SDLK_UNKNOWN, SDL_SCANCODE_0, PcKey::Digit0},
        {SDLK_UNKNOWN, SDL_SCANCODE_RETURN, PcKey::Enter},   // just after 0
        {SDLK_UNKNOWN, SDL_SCANCODE_CAPSLOCK, PcKey::None},  // just before F1
        {SDLK_UNKNOWN, SDL_SCANCODE_F1, PcKey::F1},
        {SDLK_UNKNOWN, SDL_SCANCODE_F2, PcKey::F2},
        {SDLK_UNKNOWN, SDL_SCANCODE_F12, PcKey::F12},
        {SDLK_UNKNOWN, SDL_SCANCODE_PRINTSCREEN, PcKey::PrintScreen},  // just after F12
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter},     // just before KP 1
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_1, PcKey::Keypad1},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_2, PcKey::Keypad2},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_9, PcKey::Keypad9},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_0, PcKey::Keypad0},  // just after KP 9
        {SDLK_UNKNOWN, SDL_SCANCODE_NONUSHASH, PcKey::Backslash},
        {SDLK_UNKNOWN, SDL_SCANCODE_NONUSBACKSLASH, PcKey::Backslash},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_DIVIDE, PcKey::KeypadDivide},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_MULTIPLY, PcKey::KeypadMultiply},
        {SDLK_UNKNOWN, SDL_SCANCODE_KP_MINUS, PcKey::KeypadMinus},
        {SDLK_UNKNOWN, SDL_SCANCODE_LGUI, PcKey::None},
        {SDLK_UP, SDL_SCANCODE_UP, PcKey::Up},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PcKeyFromSdl(c.keycode, c.scancode), c.key)
            << "keycode " << c.keycode << ", scancode " << c.scancode;
}

// SDL's modifier bits, each key of a pair alike, as the PC's; the Windows and AltGr keys as
// nothing.
TEST(SdlKeysTest, ModifiersAreThePcsBits) {
    struct Case {
        uint16_t sdl;
        uint8_t pc;
    };
    const Case cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, kPcShift},
        {KMOD_RSHIFT, kPcShift},
        {KMOD_LCTRL, kPcCtrl},
        {KMOD_RCTRL, kPcCtrl},
        {KMOD_LALT, kPcAlt},
        {KMOD_RALT, kPcAlt},
        {KMOD_CAPS, kPcCapsLock},
        {KMOD_NUM, kPcNumLock},
        {KMOD_LGUI | KMOD_MODE, 0},
        {KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_CAPS | KMOD_NUM, 0x1f},
    };
    for (const Case& c : cases) EXPECT_EQ(PcModifiersFromSdl(c.sdl), c.pc) << c.sdl;
}

// --- the window's keys -------------------------------------------------------------------------

// A key down as the flight's key (its bytes in the queue, repeats too) or the window's action
// (first presses only); while paused the flight's keys end the pause and are swallowed.
TEST(WindowInputTest, KeysGoToTheFlightOrTheWindow) {
    struct Case {
        SDL_Scancode scancode;
        uint16_t mod;
        bool repeat, paused;
        WindowAction action;
        std::string queue;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, false, false, WindowAction::kNone, "97 "},
        {SDL_SCANCODE_A, KMOD_LSHIFT, true, false, WindowAction::kNone, "65 "},
        {SDL_SCANCODE_UP, KMOD_NONE, false, false, WindowAction::kNone, "0 72 "},
        {SDL_SCANCODE_UP, KMOD_NONE, true, false, WindowAction::kNone, "0 72 "},
        {SDL_SCANCODE_F11, KMOD_NONE, false, false, WindowAction::kFullScreen, ""},
        {SDL_SCANCODE_F11, KMOD_NONE, true, false, WindowAction::kNone, ""},
        {SDL_SCANCODE_F12, KMOD_NONE, false, false, WindowAction::kScreenshot, ""},
        {SDL_SCANCODE_F12, KMOD_RCTRL, false, false, WindowAction::kRecord, ""},
        {SDL_SCANCODE_F12, KMOD_RCTRL, true, false, WindowAction::kNone, ""},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, false, false, WindowAction::kPause, ""},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, false, true, WindowAction::kEndPause, ""},
        {SDL_SCANCODE_H, KMOD_NONE, false, false, WindowAction::kKeyList, ""},
        {SDL_SCANCODE_A, KMOD_NONE, false, true, WindowAction::kEndPause, ""},
        {SDL_SCANCODE_UP, KMOD_NONE, true, true, WindowAction::kEndPause, ""},
        {SDL_SCANCODE_LGUI, KMOD_NONE, false, true, WindowAction::kNone, ""},
        {SDL_SCANCODE_LGUI, KMOD_NONE, false, false, WindowAction::kNone, ""},
    };
    for (const Case& c : cases) {
        ResetKeyboard();
        WindowInput input;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = c.repeat;
        e.key.keysym.scancode = c.scancode;
        e.key.keysym.sym = SDLK_UNKNOWN;  // by the place alone, whatever the layout
        e.key.keysym.mod = c.mod;
        EXPECT_EQ(input.Take(e, c.paused), c.action)
            << c.scancode << " mod " << c.mod << " repeat " << c.repeat << " paused " << c.paused;
        EXPECT_EQ(TakeQueue(), c.queue) << c.scancode << " mod " << c.mod;
    }
    ResetKeyboard();
}

// Ctrl-Break, from the keyboard or the pad, is asked of the flight at once: its next key test
// ends the run as DOS did, with exit code 255.
TEST(WindowInputTest, CtrlBreakEndsTheFlightAtItsNextKeyTest) {
    EXPECT_EXIT(
        {
            ResetKeyboard();
            WindowInput input;
            if (input.TakePress(PcKey::Pause, kPcCtrl, true, false) == WindowAction::kBreak)
                KeyPressed();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
}

// The pad's Shift keys join the keyboard's for the frame they are given for.
TEST(WindowInputTest, ThePadsShiftJoinsTheKeyboards) {
    ResetKeyboard();
    WindowInput input;
    input.SetPadShift(kLeftShift);
    input.DeliverShift();
    EXPECT_EQ(ShiftFlags(), kLeftShift);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RSHIFT;
    input.Take(e, false);
    input.DeliverShift();
    EXPECT_EQ(ShiftFlags(), kLeftShift | kRightShift);
    input.SetPadShift(0);
    input.DeliverShift();
    EXPECT_EQ(ShiftFlags(), kRightShift);
    ResetKeyboard();
}

// --- the window's gamepads ---------------------------------------------------------------------

namespace {

// A frame of the pads as text: the keys pressed, in order, and the Shift bits.
std::string FrameText(const PadState::Frame& f) {
    std::string text;
    for (int i = 0; i < f.count; ++i) text += std::string(PcKeyNameOf(f.presses[i].key)) + " ";
    return text + "shift " + std::to_string(f.shift);
}

}  // namespace

// Two pads at once, their events made by hand: each pad's presses in turn, their Shift keys
// together, a trigger from exactly half way, the stick's one axis, events of a pad that is not
// there or of a button beyond SDL's standard ones ignored, and a frame of at most 24 presses.
// A pad plugged out takes its held trigger with it; closed, no pad is left.
TEST(WindowPadsTest, TwoPadsByTheirEvents) {
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv background("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    WindowGamepad pads;
    pads.Open();
    int device[2];
    SDL_JoystickID id[2];
    for (int i = 0; i < 2; ++i) {
        device[i] =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device[i], 0) << SDL_GetError();
        id[i] = SDL_JoystickGetDeviceInstanceID(device[i]);
    }
    SDL_Event e{};
    const auto added = [&](int which) {
        e = {};
        e.type = SDL_CONTROLLERDEVICEADDED;
        e.cdevice.which = which;
        EXPECT_TRUE(pads.Take(e));
    };
    const auto removed = [&](SDL_JoystickID which) {
        e = {};
        e.type = SDL_CONTROLLERDEVICEREMOVED;
        e.cdevice.which = which;
        EXPECT_TRUE(pads.Take(e));
    };
    const auto button = [&](SDL_JoystickID which, int b, bool down) {
        e = {};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = which;
        e.cbutton.button = static_cast<uint8_t>(b);
        EXPECT_TRUE(pads.Take(e));
    };
    const auto axis = [&](SDL_JoystickID which, int a, int value) {
        e = {};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = which;
        e.caxis.axis = static_cast<uint8_t>(a);
        e.caxis.value = static_cast<Sint16>(value);
        EXPECT_TRUE(pads.Take(e));
    };
    added(device[0]);
    added(device[0]);  // the same pad told of twice
    added(device[1]);

    button(id[0], SDL_CONTROLLER_BUTTON_X, true);
    button(id[1], SDL_CONTROLLER_BUTTON_A, true);
    axis(id[1], SDL_CONTROLLER_AXIS_TRIGGERLEFT, kPadStickThreshold);
    axis(id[0], SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kPadStickThreshold - 1);
    EXPECT_EQ(FrameText(pads.TakeFrame()), "F4 F7 shift 2");

    button(id[0], SDL_CONTROLLER_BUTTON_X, false);
    button(id[0], SDL_CONTROLLER_BUTTON_X, true);
    axis(id[0], SDL_CONTROLLER_AXIS_LEFTX, 32767);
    axis(id[0], SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // the right stick stands for nothing
    button(id[0], SDL_CONTROLLER_BUTTON_MAX, true);  // beyond the standard buttons
    button(id[0] + id[1] + 100, SDL_CONTROLLER_BUTTON_B, true);  // no such pad
    axis(id[0] + id[1] + 100, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(FrameText(pads.TakeFrame()), "F4 Right shift 2");

    axis(id[0], SDL_CONTROLLER_AXIS_LEFTX, 0);
    axis(id[0], SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(FrameText(pads.TakeFrame()), "Down shift 2");

    axis(id[0], SDL_CONTROLLER_AXIS_LEFTY, 0);
    for (int i = 0; i < 13; ++i) {
        button(id[0], SDL_CONTROLLER_BUTTON_X, false);
        button(id[0], SDL_CONTROLLER_BUTTON_X, true);
        button(id[1], SDL_CONTROLLER_BUTTON_A, false);
        button(id[1], SDL_CONTROLLER_BUTTON_A, true);
    }
    axis(id[0], SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kPadStickThreshold);
    std::string full;
    for (int i = 0; i < 13; ++i) full += "F4 ";
    for (int i = 0; i < 11; ++i) full += "F7 ";
    EXPECT_EQ(FrameText(pads.TakeFrame()), full + "shift 3");

    removed(id[0] + id[1] + 100);  // not one of them
    removed(id[0]);
    EXPECT_EQ(FrameText(pads.TakeFrame()), "shift 2");
    button(id[1], SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(FrameText(pads.TakeFrame()), "Esc shift 2");

    e = {};
    e.type = SDL_KEYDOWN;
    EXPECT_FALSE(pads.Take(e));  // not the pads'
    pads.Close();
    EXPECT_EQ(FrameText(pads.TakeFrame()), "shift 0");
    for (const int d : device) SDL_JoystickDetachVirtual(d);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// --- the kept place ----------------------------------------------------------------------------

// Each number of the state file at the ends of its range is taken, and one past them refused.
TEST(WindowStateTest, EachNumberIsTakenToTheEndsOfItsRange) {
    const std::string whole = WindowStateText({0, {10, 20, 640, 480}, false});
    struct Case {
        const char* line;
        bool taken;
    };
    const Case cases[] = {
        {"display = 0", true},    {"display = 63", true},    {"display = 64", false},
        {"x = -100000", true},    {"x = -100001", false},    {"x = 100000", true},
        {"x = 100001", false},    {"y = -100000", true},     {"y = -100001", false},
        {"y = 100000", true},     {"y = 100001", false},     {"width = 1", true},
        {"width = 100000", true}, {"width = 100001", false}, {"height = 1", true},
        {"height = 0", false},    {"height = 100000", true}, {"height = 100001", false},
    };
    for (const Case& c : cases) {
        WindowPlace place;
        std::string why;
        const std::string text = whole + c.line + "\n";
        EXPECT_EQ(ParseWindowState(text, place, &why), c.taken) << c.line << ": " << why;
        if (!c.taken) {
            const std::string line(c.line);
            EXPECT_EQ(why, "line 8: a bad " + line.substr(0, line.find(' '))) << c.line;
            continue;
        }
        // The number given last is the one kept.
        WindowPlace want{0, {10, 20, 640, 480}, false};
        const std::string line(c.line);
        const int n = std::stoi(line.substr(line.find('=') + 1));
        const std::string key = line.substr(0, line.find(' '));
        if (key == "display") want.display = n;
        if (key == "x") want.rect.x = n;
        if (key == "y") want.rect.y = n;
        if (key == "width") want.rect.w = n;
        if (key == "height") want.rect.h = n;
        EXPECT_EQ(place, want) << c.line;
    }
}

// A window touching its display's edges fits; a pixel past any edge, an empty window or a
// display that has gone does not, on a display away from the desktop's origin too.
TEST(WindowStateTest, AKeptPlaceFitsUpToItsDisplaysEdges) {
    // A third display that was unplugged: it is no longer among the displays, though the
    // list's memory still holds it.
    std::vector<PictureRect> displays = {
        {0, 0, 1366, 768}, {1366, -200, 1920, 1080}, {0, 0, 100000, 100000}};
    displays.pop_back();
    struct Case {
        WindowPlace place;
        bool fits;
    };
    const Case cases[] = {
        {{1, {1366, -200, 1920, 1080}, false}, true},  // the whole display
        {{1, {1365, -200, 640, 480}, false}, false},   // a pixel past the left edge
        {{1, {1366, -201, 640, 480}, false}, false},   // past the top
        {{1, {2646, 400, 640, 480}, false}, true},     // in the bottom right corner
        {{1, {2647, 400, 640, 480}, false}, false},    // a pixel past the right edge
        {{1, {2646, 401, 640, 480}, false}, false},    // past the bottom
        {{0, {0, 0, 1, 1}, false}, true},
        {{0, {10, 10, 0, 480}, false}, false},
        {{0, {10, 10, 640, 0}, false}, false},
        {{0, {1000, 10, 640, 480}, false}, false},  // past the right edge of the first
        {{0, {10, 500, 640, 480}, false}, false},   // past its bottom
        {{2, {0, 0, 640, 480}, false}, false},
        {{-1, {0, 0, 640, 480}, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceFits(c.place, displays), c.fits)
            << c.place.display << ": " << c.place.rect.x << "," << c.place.rect.y << " "
            << c.place.rect.w << "x" << c.place.rect.h;
}

// A usable area too small for even one step of the picture's shape gives no size at all.
TEST(WindowStateTest, AScreenTooSmallForTheShapeGivesNoFirstWindow) {
    for (const bool square : {false, true}) {
        int w = -1, h = -1;
        FirstWindowSize(3, 2, square, w, h);
        EXPECT_EQ(w, 0) << square;
        EXPECT_EQ(h, 0) << square;
    }
}

#endif  // WARPFIELD_HAVE_SDL
