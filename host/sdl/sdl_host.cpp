// SPDX-License-Identifier: GPL-2.0-or-later
// The window host on SDL2: the window, and its picture, sound, keys and edges composed into a Host.
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "picture/picture_size.h"
#include "host/sdl/window_clock.h"
#include "host/sdl/window_edges.h"
#include "host/sdl/window_gamepad.h"
#include "host/sdl/window_failure.h"
#include "host/sdl/window_input.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_picture.h"
#include "host/sdl/window_sound.h"
#include "host/sdl/x11_window.h"
#include "system/native_window.h"
#include "host/sdl/window_state.h"
#include "host/sdl/window_text.h"
#include "system/process.h"

namespace {


// How long the hint stays over the picture after the window opens.
constexpr int64_t kHintNs = 4'000'000'000;

// The frame rate the timer keeps: that asked for, the tick for the display's own pace.
int TimerFps(int fps) {
    return fps == kDisplayFps ? kTickRate : fps;
}

// Why SDL found no display to open a window on.
std::string NoDisplay(const char* sdlError) {
    return NoWindowReason(SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"),
                          SDL_getenv("SDL_VIDEODRIVER"), sdlError ? sdlError : "");
}

class WindowHost final : public Host {
public:
    explicit WindowHost(const WindowSettings& settings)
        : settings_(settings),
          picture_(settings.squarePixels),
          sound_(settings.sound, TimerFps(settings.fps), settings.soundPlayed),
          pacer_(TimerFps(settings.fps)) {}
    ~WindowHost() override { Close(); }

    int16_t Open() override;
    std::string NoScreenReason() const override { return noWindow_; }
    bool TakeTurn(uint32_t frame) override;
    void Close() override;

private:
    bool OpenWindow();
    bool OpenInForeignWindow();
    bool PointerMoved() const;
    PresentationPlan Plan() const;
    bool CreatePicture(const PresentationPlan& plan);
    void Present();
    void ReportPacing() const;
    void SettlePlace();
    bool KeptPlace(WindowPlace& place) const;
    void KeepPlace();
    void Take(const SDL_Event& e);
    void Act(WindowAction action);
    void DeliverPad();
    void ToggleFullScreen();
    void SetPaused(bool paused);
    void TakeScreenshot();
    void ShowTitle();
    void ToggleRecording();
    void DrawPicture();
    void SitOutPause();
    void ToggleKeyList();
    void DrawPanels();

    WindowSettings settings_;
    bool sdlUp_ = false;
    SDL_Window* window_ = nullptr;
    WindowPicture picture_;
    WindowMessages messages_;
    WindowSound sound_;
    WindowInput input_;
    WindowGamepad gamepad_;
    WindowEdges edges_;
    FramePacer pacer_;
    int refreshes_ = 1;  // on the vertical blank: the refreshes each frame is shown for
    PresentationPlan plan_;
    // A kept place, until the window is there: a window manager puts the frame, not the
    // window, where it was asked, and says how large the frame is only once it is up.
    bool settling_ = false;
    int settleFrames_ = 0;
    SDL_Point settleAt_{};
    bool refreshGiven_ = false;  // WARPFIELD_REFRESH_HZ stands for the display's
    // WARPFIELD_PACING: the time between frames shown, reported at the end.
    bool measurePacing_ = false;
    int64_t lastShownNs_ = 0;
    RunningSpread intervals_;

    int pointerX_ = 0, pointerY_ = 0;  // where the pointer was when the screen saver began

    bool flew_ = false;  // a frame was shown: a run refused before its first keeps no place
    std::string noWindow_;  // why the window did not open

    // The text over the picture: the hint until hintUntil_ (0: gone), the key list while
    // asked for; the panel drawn for one of them at the picture's place and size.
    int64_t hintUntil_ = 0;
    bool keyListShown_ = false;
    TextPanel panel_;
    const std::vector<std::string>* panelLines_ = nullptr;
    std::vector<std::string> hintLines_;
    PictureRect panelFor_;
    uint64_t panelGeneration_ = 0;
    bool closed_ = false;
    bool paused_ = false;
    bool recording_ = false;
};

int16_t WindowHost::Open() {
    if (settings_.adapter == kNoAdapter) return kNoAdapter;
    if (!window_ && !OpenWindow()) {
        Close();
        return kNoAdapter;
    }
    if (!settings_.mute) sound_.Open();
    const int64_t now = NowNs();
    sound_.Start(now);
    pacer_.Start(now);
    if (!settings_.hint.empty()) {
        hintLines_ = {settings_.hint};
        hintUntil_ = now + kHintNs;
    }
    return settings_.adapter;
}

bool WindowHost::OpenWindow() {
    refreshGiven_ = SDL_getenv("WARPFIELD_REFRESH_HZ") != nullptr;
    measurePacing_ = SDL_getenv("WARPFIELD_PACING") != nullptr;
    // The shell has its own handlers for SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
        // The display libraries' own complaints when there is no display.
        platform::QuietStandardError quiet;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            noWindow_ = NoDisplay(SDL_GetError());
            return false;
        }
    }
    sdlUp_ = true;
    gamepad_.Open();
    // With no display SDL falls back on a driver that shows nothing; a flight nobody can see
    // or end is no window. Asked for by name (as the tests do), it is one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        noWindow_ = NoDisplay("");
        return false;
    }

    if (settings_.drawInto || settings_.drawOnRoot) return OpenInForeignWindow();

    const bool square = settings_.squarePixels;
    int width = 0, height = 0;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    bool fullscreen = settings_.fullscreen;
    std::vector<PictureRect> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) break;
        displays.push_back({b.x, b.y, b.w, b.h});
    }
    if (settings_.scale > 0) {
        WindowSize(settings_.scale, square, width, height);
    } else if (WindowPlace kept; KeptPlace(kept) && PlaceFits(kept, displays)) {
        x = kept.rect.x, y = kept.rect.y, width = kept.rect.w, height = kept.rect.h;
        fullscreen = fullscreen || kept.fullscreen;
        settling_ = !fullscreen;
        settleAt_ = {x, y};
    } else {
        SDL_Rect usable{0, 0, PictureSizeAt(1).width, PictureSizeAt(1).height};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
        }
        FirstWindowSize(usable.w, usable.h, square, width, height);
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(settings_.title.c_str(), x, y, width, height, flags);
    if (!window_) {
        noWindow_ = std::string("the window could not be made (") + SDL_GetError() +
                    "); run with --headless";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, square ? 50 : 120);
    edges_.Watch(window_);

    if (!CreatePicture(Plan())) {
        noWindow_ = std::string("nothing can draw in the window (") + SDL_GetError() +
                    "); run with --headless";
        return false;
    }

    SDL_StopTextInput();  // keys are read as keys; no input method pops up
    if (fullscreen) ToggleFullScreen();
    if (settings_.endOnInput) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_GetGlobalMouseState(&pointerX_, &pointerY_);
    }
    DrawPicture();
    picture_.Present();
    return true;
}

// Drawn in a window that another program made and owns (XScreenSaver's, the root window, the
// Windows preview's): no size, place or full screen of its own, and nothing grabbed. Its input
// is its owner's, which ends the run with a signal or by closing the window.
bool WindowHost::OpenInForeignWindow() {
    uint64_t target = settings_.drawOnRoot && !settings_.drawInto ? X11RootWindow()
                                                                  : settings_.drawInto;
    if (target && settings_.insideDrawInto) {
        std::string why;
        target = platform::MakeChildWindow(target, why);
    }
    if (!target) return false;
    // A renderer on OpenGL may draw in it (the window's visual permitting).
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(target)));
    if (!window_) return false;
    edges_.Watch(window_);
    if (!CreatePicture(Plan())) return false;
    SDL_StopTextInput();
    picture_.RedrawWhole();
    picture_.Draw();
    picture_.Present();
    return true;
}

// Farther than the slack from where it was when the screen saver began, either way.
bool WindowHost::PointerMoved() const {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return std::abs(x - pointerX_) > kSaverPointerSlack ||
           std::abs(y - pointerY_) > kSaverPointerSlack;
}

// At the tick rate (not a rate asked for) the display's refresh rate decides; otherwise the
// timer keeps the rate asked for. WARPFIELD_REFRESH_HZ, for tests and measurements, stands for
// the display's rate, its blank kept by the timer.
PresentationPlan WindowHost::Plan() const {
    if (settings_.fps != kTickRate && settings_.fps != kDisplayFps)
        return {false, 0, static_cast<double>(settings_.fps)};
    double refresh = 0;
    if (refreshGiven_) {
        refresh = SDL_atof(SDL_getenv("WARPFIELD_REFRESH_HZ"));
    } else {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0)
            refresh = mode.refresh_rate;
    }
    const Presentation asked =
        settings_.fps == kDisplayFps ? Presentation::kAuto : settings_.presentation;
    return PlanPresentation(asked, refresh);
}

// The picture made, on the display's blank where the plan says so and the renderer can. A
// renderer that says it waits for the blank and does not is held to a little above the plan's
// rate by the timer, which a blank that is kept never lets come into play.
bool WindowHost::CreatePicture(const PresentationPlan& plan) {
    plan_ = plan;
    const bool vsync = plan.vsync && !refreshGiven_;
    if (!picture_.Create(window_, vsync)) return false;
    if (picture_.PacedByDisplay()) {
        refreshes_ = plan.refreshes;
        pacer_ = FramePacer(plan.fps * 1.25);
    } else {
        plan_.vsync = false;
        pacer_ = FramePacer(plan.fps);
    }
    sound_.SetPace(plan.fps);
    return true;
}

// One line on stderr: how the frames were shown and how evenly.
void WindowHost::ReportPacing() const {
    if (!measurePacing_) return;
    std::fprintf(stderr,
                 "warpfield: presentation %s, %.3f frames a second %s; %llu intervals between "
                 "frames of %.3f ms on average, spread (standard deviation) %.3f ms, at most "
                 "%.3f ms\n",
                 kPresentationNames[static_cast<size_t>(settings_.presentation)], plan_.fps,
                 plan_.vsync ? "on the display's blank" : "by the timer",
                 static_cast<unsigned long long>(intervals_.Count()), intervals_.Mean() / 1e6,
                 intervals_.Deviation() / 1e6, intervals_.Max() / 1e6);
}

// On the vertical blank, the frame once for each refresh it is shown for: the renderer's
// picture is drawn again for each (what a present leaves behind is not kept).
void WindowHost::Present() {
    picture_.Present();
    for (int i = 1; i < refreshes_; ++i) {
        DrawPicture();
        picture_.Present();
    }
    if (!measurePacing_) return;
    const int64_t now = NowNs();
    if (lastShownNs_ != 0) intervals_.Add(static_cast<double>(now - lastShownNs_));
    lastShownNs_ = now;
}

// Once the window manager has said how large its frame is, the window is put back where it was
// (SDL moves the frame by that much); a second at most is given to it.
void WindowHost::SettlePlace() {
    constexpr int kSettleFrames = kTickRate;
    SDL_Point at;
    SDL_GetWindowPosition(window_, &at.x, &at.y);
    int top = 0, left = 0;
    if (at.x == settleAt_.x && at.y == settleAt_.y) {
        settling_ = false;
    } else if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0 &&
               (top != 0 || left != 0)) {
        SDL_SetWindowPosition(window_, settleAt_.x, settleAt_.y);
        settling_ = false;
    }
    if (++settleFrames_ >= kSettleFrames) settling_ = false;
}

// The place kept at the last exit; a text that is not a state file's is one warning line.
bool WindowHost::KeptPlace(WindowPlace& place) const {
    if (settings_.keptState.empty()) return false;
    std::string why;
    if (ParseWindowState(settings_.keptState, place, &why)) return true;
    std::fprintf(stderr, "warpfield: ignoring the window state file %s: %s\n",
                 settings_.statePath.c_str(), why.c_str());
    return false;
}

// The size and place the window goes back to next time; not kept while minimised.
void WindowHost::KeepPlace() {
    if (!settings_.keepState || !window_ || !flew_ ||
        (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0)
        return;
    WindowPlace place;
    place.display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    place.fullscreen = edges_.FullScreen();
    if (place.fullscreen) {
        const SDL_Rect& r = edges_.Windowed();
        place.rect = {r.x, r.y, r.w, r.h};
    } else {
        SDL_GetWindowPosition(window_, &place.rect.x, &place.rect.y);
        SDL_GetWindowSize(window_, &place.rect.w, &place.rect.h);
    }
    settings_.keepState(WindowStateText(place));
}

void WindowHost::Close() {
    if (!sdlUp_) return;
    sound_.Close();
    if (edges_.Lost()) {
        // Taking down a window that is gone waits on the server for events that never come;
        // the process is ending, and the video state goes with it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        picture_.LetGo();
        window_ = nullptr;
        sdlUp_ = false;
        return;
    }
    gamepad_.Close();
    KeepPlace();
    ReportPacing();
    picture_.Destroy();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
    edges_.StopWatching();  // only now: tearing down a window that went away raises X errors
    sdlUp_ = false;
}

bool WindowHost::TakeTurn(uint32_t frame) {
    if (!window_) return closed_;
    if (edges_.Lost()) return closed_ = true;
    const int64_t showAt = pacer_.Deadline(NowNs());
    sound_.Feed(showAt, true);
    if (recording_ && settings_.recordingGoesOn) {
        std::string why;
        if (!settings_.recordingGoesOn(&why)) {
            recording_ = false;
            messages_.SetRecording(false);
            messages_.ShowMessage(why, NowNs());
            ShowTitle();
        }
    }
    DrawPicture();
    SleepUntilNs(showAt);
    Present();
    flew_ = flew_ || frame > 0;

    SDL_Event e;
    while (SDL_PollEvent(&e)) Take(e);
    DeliverPad();
    if (edges_.Lost()) closed_ = true;
    if (settings_.endOnInput && PointerMoved()) closed_ = true;
    if (settings_.insideDrawInto && !platform::WindowExists(settings_.drawInto)) closed_ = true;
    if (settling_) SettlePlace();
    if (paused_) SitOutPause();
    input_.DeliverShift();
    return closed_;
}

void WindowHost::Take(const SDL_Event& e) {
    if (settings_.endOnInput && (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN ||
                                 e.type == SDL_CONTROLLERBUTTONDOWN)) {
        closed_ = true;
        return;
    }
    if (!gamepad_.Take(e)) Act(input_.Take(e, paused_));
}

// The gamepads' presses go the way of the keys they stand for.
void WindowHost::DeliverPad() {
    const PadState::Frame pad = gamepad_.TakeFrame();
    input_.SetPadShift(pad.shift);
    for (int i = 0; i < pad.count; ++i)
        Act(input_.TakePress(pad.presses[i].key, pad.presses[i].modifiers, true, paused_));
}

void WindowHost::Act(WindowAction action) {
    switch (action) {
        case WindowAction::kNone: break;
        case WindowAction::kClose: closed_ = true; break;
        case WindowAction::kRedrawWhole: picture_.RedrawWhole(); break;
        case WindowAction::kDeviceReset: picture_.DeviceReset(); break;
        case WindowAction::kFullScreen: ToggleFullScreen(); break;
        case WindowAction::kScreenshot: TakeScreenshot(); break;
        case WindowAction::kRecord: ToggleRecording(); break;
        case WindowAction::kPause: SetPaused(true); break;
        case WindowAction::kKeyList: ToggleKeyList(); break;
        case WindowAction::kEndPause:
        case WindowAction::kBreak: SetPaused(false); break;
    }
}

void WindowHost::ToggleFullScreen() {
    edges_.ToggleFullScreen(window_);
    picture_.RedrawWhole();
}

// The picture as it is shown: its size in the window now, with the window's scaling.
void WindowHost::TakeScreenshot() {
    if (!settings_.screenshot) return;
    const PictureRect pic = picture_.Shown();
    if (pic.w <= 0 || pic.h <= 0) return;  // minimised: nothing shown
    std::vector<uint8_t> rgb;
    DrawShot(ScreenPixels(), pic.w, pic.h, rgb);
    messages_.ShowMessage(settings_.screenshot(rgb.data(), pic.w, pic.h), NowNs());
}

// Ctrl+F12: the program's recording started or ended, said over the picture.
void WindowHost::ToggleRecording() {
    if (!settings_.toggleRecording) return;
    std::string message;
    recording_ = settings_.toggleRecording(&message);
    messages_.SetRecording(recording_);
    messages_.ShowMessage(message, NowNs());
    ShowTitle();
}

// The flight's screen, and over it what the window has to say. A message or mark that came or
// went has the picture beneath drawn whole, so that nothing of the old one stays.
void WindowHost::DrawPicture() {
    if (messages_.Changed(NowNs())) picture_.RedrawWhole();
    picture_.Draw();
    DrawPanels();
    picture_.DrawOver(messages_.Over(picture_.Shown()));
}

void WindowHost::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    picture_.RedrawWhole();  // the pause mark comes or goes
    ShowTitle();
}

void WindowHost::ShowTitle() {
    const char* state = recording_ ? (paused_ ? " (paused, recording)" : " (recording)")
                                   : (paused_ ? " (paused)" : "");
    SDL_SetWindowTitle(window_, (settings_.title + state).c_str());
}

// H: the list of keys over the picture, or taken away; the hint goes with the first press.
void WindowHost::ToggleKeyList() {
    if (settings_.keyList.empty()) return;
    keyListShown_ = !keyListShown_;
    hintUntil_ = 0;
    picture_.RedrawWhole();  // what the panel covered is shown again
}

// The hint or the key list over the picture as drawn, centred across it: the list in the
// middle, the hint a quarter up from the bottom. Each at the largest whole scale of its font
// that fits, up to one font pixel a 240th of the picture's height.
void WindowHost::DrawPanels() {
    if (hintUntil_ && NowNs() >= hintUntil_) {
        hintUntil_ = 0;
        picture_.RedrawWhole();
    }
    const std::vector<std::string>* lines =
        keyListShown_ ? &settings_.keyList : hintUntil_ ? &hintLines_ : nullptr;
    if (!lines) return;
    const PictureRect pic = picture_.Shown();
    if (pic.w <= 0 || pic.h <= 0) return;
    if (lines != panelLines_ || !(pic == panelFor_)) {
        const int scale = TextScaleToFit(*lines, pic.w, pic.h, std::max(1, pic.h / 240));
        panel_ = DrawTextPanel(*lines, std::max(scale, 1));
        panelLines_ = lines;
        panelFor_ = pic;
        ++panelGeneration_;
    }
    const int x = pic.x + (pic.w - panel_.width) / 2;
    const int y = lines == &hintLines_ ? pic.y + pic.h * 3 / 4 - panel_.height / 2
                                       : pic.y + (pic.h - panel_.height) / 2;
    picture_.DrawPanel(panel_, x, y, panelGeneration_);
}

// The Pause key stops the machine until the next key; the speaker sounds on meanwhile. A
// signal ends the pause as a key would: SIGTERM and SIGHUP end the run after this frame, SIGINT
// breaks at the flight's next key test.
void WindowHost::SitOutPause() {
    while (paused_ && !closed_ && !EndRequested() &&
           !host_memory::breakPending.load(std::memory_order_relaxed)) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 20)) {
            Take(e);
            while (SDL_PollEvent(&e)) Take(e);
        }
        DeliverPad();
        if (edges_.Lost()) {
            closed_ = true;
            break;
        }
        sound_.Feed(NowNs(), false);  // no speaker change comes while paused
        DrawPicture();
        if (paused_) picture_.DrawPauseMark();
        picture_.Present();
    }
    SetPaused(false);
    pacer_.Start(NowNs());
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings) {
    return std::make_unique<WindowHost>(settings);
}
