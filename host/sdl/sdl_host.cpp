// The window host on SDL2: the window, and its picture, sound, keys and edges composed into a Host.
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "picture/picture_size.h"
#include "host/sdl/window_clock.h"
#include "host/sdl/window_edges.h"
#include "host/sdl/window_failure.h"
#include "host/sdl/window_input.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_messages.h"
#include "host/sdl/window_picture.h"
#include "host/sdl/window_sound.h"
#include "host/sdl/window_text.h"
#include "system/process.h"

namespace {

constexpr const char* kTitle = "warpfield";
constexpr const char* kPausedTitle = "warpfield (paused)";
constexpr const char* kRecordingTitle = "warpfield (recording)";
constexpr const char* kPausedRecordingTitle = "warpfield (paused, recording)";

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
    void Take(const SDL_Event& e);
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
    WindowEdges edges_;
    FramePacer pacer_;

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
    // With no display SDL falls back on a driver that shows nothing; a flight nobody can see
    // or end is no window. Asked for by name (as the tests do), it is one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        noWindow_ = NoDisplay("");
        return false;
    }

    const bool square = settings_.squarePixels;
    int scale = settings_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, PictureSizeAt(1).width, PictureSizeAt(1).height};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
        }
        constexpr int kTitleBar = 32;  // the window's frame is not known before it is shown
        scale = DefaultWindowScale(usable.w, usable.h - kTitleBar, square);
    }
    int width, height;
    WindowSize(scale, square, width, height);
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) {
        noWindow_ = std::string("the window could not be made (") + SDL_GetError() +
                    "); run with --headless";
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, square ? 50 : 120);
    edges_.Watch(window_);

    bool vsync = false;  // --fps display on a display near the tick's rate
    if (settings_.fps == kDisplayFps) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window_);
        vsync = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
                PacedByDisplay(mode.refresh_rate);
    }
    if (!picture_.Create(window_, vsync)) {
        noWindow_ = std::string("nothing can draw in the window (") + SDL_GetError() +
                    "); run with --headless";
        return false;
    }
    if (picture_.PacedByDisplay()) pacer_ = FramePacer(0);  // the display's blank paces frames

    SDL_StopTextInput();  // keys are read as keys; no input method pops up
    if (settings_.fullscreen) ToggleFullScreen();
    DrawPicture();
    picture_.Present();
    return true;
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
    picture_.Destroy();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
    edges_.StopWatching();  // only now: tearing down a window that went away raises X errors
    sdlUp_ = false;
}

bool WindowHost::TakeTurn(uint32_t /*frame*/) {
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
    picture_.Present();

    SDL_Event e;
    while (SDL_PollEvent(&e)) Take(e);
    if (edges_.Lost()) closed_ = true;
    if (paused_) SitOutPause();
    input_.DeliverShift();
    return closed_;
}

void WindowHost::Take(const SDL_Event& e) {
    switch (input_.Take(e, paused_)) {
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
    SDL_SetWindowTitle(window_, recording_ ? (paused_ ? kPausedRecordingTitle : kRecordingTitle)
                                           : (paused_ ? kPausedTitle : kTitle));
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
