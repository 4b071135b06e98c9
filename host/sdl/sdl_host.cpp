// The window host on SDL2: the picture in a window, the keyboard, the speaker's sound, the pace.
#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "host/host.h"
#include "host/pc_keys.h"
#include "host/sdl/sdl_keys.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/x11_window.h"
#include "host/screen_changes.h"
#include "host/sharp_picture.h"
#include "host/speaker_queue.h"
#include "host/speaker_synth.h"
#include "host/wav_format.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kDeviceSamples = 512;   // what the sound card takes at a time: about 11 ms
constexpr double kQueueMargin = 720;  // 15 ms more in the queue than a frame needs
// At the end the sound due plays out; this long at most is waited for it.
constexpr int64_t kPlayOutLimitNs = 150'000'000;
constexpr int kFlightFps = 70;        // what --fps display runs at by the timer
constexpr const char* kTitle = "warpfield";
constexpr const char* kPausedTitle = "warpfield (paused)";
constexpr const char* kRecordingTitle = "warpfield (recording)";
constexpr const char* kPausedRecordingTitle = "warpfield (paused, recording)";

// The frame rate the timer keeps: that asked for, 70 for the display's own pace.
int TimerFps(int fps) {
    return fps == kDisplayFps ? kFlightFps : fps;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntilNs(int64_t ns) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

// Opening the audio device on a machine without one makes some sound libraries print to stderr;
// the flight is to run silent without a word, so stderr is set aside meanwhile.
class QuietStderr {
public:
    QuietStderr() {
#if defined(__unix__) || defined(__APPLE__)
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
#endif
    }
    ~QuietStderr() {
#if defined(__unix__) || defined(__APPLE__)
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

class WindowHost final : public Host {
public:
    explicit WindowHost(const WindowSettings& settings)
        : settings_(settings), synth_(settings.sound), pacer_(TimerFps(settings.fps)) {}
    ~WindowHost() override { Close(); }

    int16_t Open() override;
    bool TakeTurn(uint32_t frame) override;
    void Close() override;

private:
    bool OpenWindow();
    void OpenAudio();
    bool CreateRenderer();
    bool RasterisesInSoftware(const SDL_RendererInfo& info) const;
    bool UseWindowSurface();
    bool CreateScreenTexture();
    void DrawScreen();
    void DrawOnSurface();
    void DrawPauseMark();
    void RedrawWhole();
    PictureRect ShownPicture();
    void Present();
    void FeedAudio(int64_t showAt, bool withFrame);
    double AheadOfCard() const;
    void PlayOut();
    void SavePlayed();
    static void PullAudio(void* self, Uint8* stream, int bytes);
    void HandleEvent(const SDL_Event& e);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void DeliverShift();
    void ToggleFullScreen();
    void SetPaused(bool paused);
    void TakeScreenshot();
    void ShowTitle();
    void SitOutPause();

    WindowSettings settings_;
    bool sdlUp_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;  // 640 x 200, the palette applied
    SDL_Texture* sharpTexture_ = nullptr;   // the screen in whole-number blocks
    ScreenChanges uploaded_;                // what the screen texture holds
    int sharpWidth_ = 0, sharpHeight_ = 0;
    bool canTarget_ = false;
    int maxTexture_ = 0;  // 0: no limit known
    uint32_t palette_[16] = {};
    bool fullscreen_ = false;
    bool fullscreenByHand_ = false;  // no window manager: the window itself covers the display
    SDL_Rect windowed_{};            // where the window was before full screen
    bool vsync_ = false;             // --fps display on a display near 70 Hz
    // The window destroyed by another client or the display connection lost (set from Xlib's
    // handlers): the run ends as when the window is closed.
    std::atomic<bool> windowLost_{false};

    // Where the renderer rasterises in software, the picture is drawn on the CPU straight into
    // the window's surface instead: no renderer then.
    bool onSurface_ = false;
    uint32_t surfaceFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    uint32_t surfacePalette_[16] = {};
    bool surfaceDirect_ = false;  // 32-bit pixels of 8-bit channels: drawn in place
    // The surface stays as drawn between frames: a frame redraws and shows only what the
    // flight changed, unless the surface is new, was drawn over or was lost on the display.
    const void* surfacePixels_ = nullptr;
    int surfaceW_ = 0, surfaceH_ = 0, surfacePitch_ = 0;
    PictureRect pictureFor_;
    SharpPicture picture_;
    bool showWhole_ = true;             // the next Present shows the whole surface
    std::vector<SDL_Rect> showRects_;   // otherwise these
    std::vector<uint32_t> staging_;

    // The sound: the flight's timeline played through a queue that the card pulls from.
    SDL_AudioDeviceID audio_ = 0;
    SpeakerSynth synth_;
    SpeakerQueue queue_;
    std::vector<int16_t> audioBuffer_;
    QueueFiller queueFiller_{0, 0};
    double playedUntil_ = 0;  // the timeline's time at the end of the sound fed so far
    std::atomic<int64_t> lastPullNs_{0};
    bool audioStarted_ = false;
    // WARPFIELD_PLAYED_WAV=FILE keeps what the card was given, to measure the playback.
    std::string playedPath_;
    std::unique_ptr<std::vector<int16_t>> played_;
    double aheadSum_ = 0, aheadMax_ = 0, longestSpan_ = 0;
    uint64_t aheadFrames_ = 0;

    FramePacer pacer_;
    int64_t lastShownNs_ = 0;  // when the previous frame was shown

    bool closed_ = false;
    bool paused_ = false;
    bool recording_ = false;
    uint8_t shiftHeld_ = 0;       // the Shift keys down now
    uint8_t shiftPressed_ = 0;    // pressed since the last frame, even if released again
    uint8_t shiftDelivered_ = 0;  // what the keyboard was last given
};

int16_t WindowHost::Open() {
    if (settings_.adapter == kNoAdapter) return kNoAdapter;
    if (!window_ && !OpenWindow()) {
        Close();
        return kNoAdapter;
    }
    OpenAudio();
    lastShownNs_ = NowNs();
    pacer_.Start(lastShownNs_);
    return settings_.adapter;
}

bool WindowHost::OpenWindow() {
    // The shell has its own handlers for SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    {
        QuietStderr quiet;  // the display libraries' own complaints when there is no display
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    }
    sdlUp_ = true;
    // With no display SDL falls back on a driver that shows nothing; a flight nobody can see
    // or end is no window. Asked for by name (as the tests do), it is one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        !(asked && SDL_strcasecmp(asked, driver) == 0))
        return false;

    const bool square = settings_.squarePixels;
    int scale = settings_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 640, 480};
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
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, 160, square ? 50 : 120);
    X11WatchForLoss(window_, &windowLost_);

    if (settings_.fps == kDisplayFps) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(window_);
        vsync_ = SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
                 PacedByDisplay(mode.refresh_rate);
    }

    for (int i = 0; i < 16; ++i)
        palette_[i] = 0xFF000000u | (uint32_t{kPalette[i][0]} << 16) |
                      (uint32_t{kPalette[i][1]} << 8) | kPalette[i][2];
    if (!CreateRenderer()) return false;

    SDL_StopTextInput();  // keys are read as keys; no input method pops up
    if (settings_.fullscreen) ToggleFullScreen();
    DrawScreen();
    Present();
    return true;
}

// WARPFIELD_PRESENT=renderer or =surface picks the way to draw (for tests and measurements);
// otherwise the window's surface is used where the renderer rasterises in software.
bool WindowHost::CreateRenderer() {
    // No vsync unless the display runs at the flight's own 70 Hz (--fps display): otherwise the
    // host keeps its own pace, which a 60 Hz display would set.
    const Uint32 vsync = vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0;
    const char* present = SDL_getenv("WARPFIELD_PRESENT");
    const bool wantSurface = present && SDL_strcasecmp(present, "surface") == 0;
    const bool wantRenderer = present && SDL_strcasecmp(present, "renderer") == 0;
    // Where OpenGL would be drawn on the CPU anyway, no renderer is tried: loading the GL
    // drivers to find that out costs as much CPU as half a minute of frames on the surface.
    if (!vsync_ && !wantRenderer && (wantSurface || X11WithoutDirectRendering(window_)) &&
        UseWindowSurface())
        return true;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vsync);
    if (!renderer_) {
        vsync_ = false;
        return UseWindowSurface();
    }
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    if (known) {
        canTarget_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
    vsync_ = vsync_ && known && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (vsync_) pacer_ = FramePacer(0);  // the display's blank paces the frames
    // The window's surface has no vertical blank to wait for.
    bool surface = known && !vsync_ && RasterisesInSoftware(info);
    if (wantSurface) surface = true;
    if (wantRenderer) surface = false;
    if (surface) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (UseWindowSurface()) return true;
        renderer_ = SDL_CreateRenderer(window_, -1, 0);  // no surface after all: as before
        if (!renderer_) return false;
    }
    return CreateScreenTexture();
}

// SDL's own software renderer, or OpenGL drawn by the CPU (Mesa's llvmpipe on a machine
// without a GPU, in a VM, over a remote desktop): there the GPU path's large render target
// and filtered reduction cost far more than the flight.
bool WindowHost::RasterisesInSoftware(const SDL_RendererInfo& info) const {
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || SDL_strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext())
        return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return getString && IsSoftwareGlRenderer(reinterpret_cast<const char*>(getString(GL_RENDERER)));
}

bool WindowHost::UseWindowSurface() {
    // Not through a texture of the renderer just left: X11 shared memory, plain copies.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    onSurface_ = SDL_GetWindowSurface(window_) != nullptr;
    return onSurface_;
}

bool WindowHost::CreateScreenTexture() {
    if (!renderer_) return true;
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    sharpTexture_ = nullptr;
    sharpWidth_ = sharpHeight_ = 0;
    screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    uploaded_.Forget();
    if (!screenTexture_) return false;
    SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
    return true;
}

void WindowHost::OpenAudio() {
    if (settings_.mute || audio_) return;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kDeviceSamples;
        want.callback = PullAudio;
        want.userdata = this;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    }
    if (!audio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // Ahead of the card after each frame: a frame's sound, the card's share and a margin,
    // about 40 ms at 70 Hz; so a frame is heard about 25 ms after it is shown (the sound
    // system's own buffer comes on top), and the queue still holds a margin when the next
    // frame comes late or the card takes its share early.
    const int fps = TimerFps(settings_.fps);
    const double period = fps > 0 ? double{kSampleRate} / fps : 0;
    const double target = period + kDeviceSamples + kQueueMargin;
    const double max = target + kQueueMargin;
    queueFiller_ = QueueFiller(target, max);
    audioBuffer_.assign(static_cast<size_t>(SpeakerQueue::kCapacity), 0);
    if (const char* path = std::getenv("WARPFIELD_PLAYED_WAV"); path && *path) {
        playedPath_ = path;
        played_ = std::make_unique<std::vector<int16_t>>();
    }
    // The card starts with the first frame's sound, not before it.
}

// The card's thread: the next samples from the queue (faded, should it have run dry).
void WindowHost::PullAudio(void* self, Uint8* stream, int bytes) {
    auto* host = static_cast<WindowHost*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const auto count = static_cast<size_t>(bytes) / sizeof(int16_t);
    host->queue_.Pull(out, count);
    if (host->played_) host->played_->insert(host->played_->end(), out, out + count);
    host->lastPullNs_.store(NowNs(), std::memory_order_relaxed);
}

// The samples not yet heard: those queued, and what is left of the card's last share, which it
// plays out at its rate (taken as the nominal one: the filler learns the rest).
double WindowHost::AheadOfCard() const {
    const int64_t last = lastPullNs_.load(std::memory_order_relaxed);
    double playing = 0;
    if (last != 0) {
        const double since = static_cast<double>(NowNs() - last) * kSampleRate / 1e9;
        playing = std::max(0.0, kDeviceSamples - since);
    }
    return static_cast<double>(queue_.Queued()) + playing;
}

// The sound from the end of what was fed to the frame shown at showAt. With the frame, its
// speaker changes are placed at their star steps' share of that stretch: the flight's own
// timeline, played at the card's pace, stretched when the flight falls behind and squeezed
// when it runs ahead. Without (a pause), the speaker sounds on as it is.
void WindowHost::FeedAudio(int64_t showAt, bool withFrame) {
    if (!audio_) return;
    const double span = static_cast<double>(showAt - lastShownNs_) * kSampleRate / 1e9;
    if (withFrame && audioStarted_) longestSpan_ = std::max(longestSpan_, span);
    lastShownNs_ = showAt;
    const double ahead = AheadOfCard();
    const double add = queueFiller_.Next(span, ahead);
    if (played_ && withFrame && audioStarted_) {
        // How long after the frame is shown its sound begins.
        aheadSum_ += ahead;
        aheadMax_ = std::max(aheadMax_, ahead);
        ++aheadFrames_;
    }
    const double start = playedUntil_, end = playedUntil_ + add;
    if (withFrame)
        synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(),
                             StarSteps(), start, end);
    playedUntil_ = end;
    const size_t count = std::min(synth_.DueSamples(end), audioBuffer_.size());
    if (count == 0) return;
    synth_.Render(audioBuffer_.data(), count);
    queue_.Push(audioBuffer_.data(), count);
    if (!audioStarted_) {
        SDL_PauseAudioDevice(audio_, 0);
        audioStarted_ = true;
    }
}

// The end: what the flight changed after its last frame sits at the end of what was fed; the
// sound due plays out, fades, and is waited for, so that the end is heard whole.
void WindowHost::PlayOut() {
    if (!audio_) return;
    synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), BellSteps(), BellStepCount(), 0,
                         playedUntil_, playedUntil_);
    synth_.FadeOut(kEndFadeSamples);
    const size_t count =
        std::min(synth_.DueSamples(playedUntil_ + kEndFadeSamples), audioBuffer_.size());
    synth_.Render(audioBuffer_.data(), count);
    queue_.Push(audioBuffer_.data(), count);
    queue_.Finish();
    const int64_t limit = NowNs() + kPlayOutLimitNs;
    while (queue_.Queued() > 0 && NowNs() < limit) SleepUntilNs(NowNs() + 2'000'000);
    // The card's last share, which holds the end of the fade.
    SleepUntilNs(std::min(limit, NowNs() + int64_t{kDeviceSamples} * 1'000'000'000 / kSampleRate));
}

void WindowHost::SavePlayed() {
    if (!played_) return;
    const std::string temp = playedPath_ + ".part";
    if (std::FILE* f = std::fopen(temp.c_str(), "wb")) {
        uint8_t header[kWavHeaderBytes];
        WavHeader(played_->size(), header);
        std::vector<uint8_t> bytes(played_->size() * 2);
        WavBytes(played_->data(), played_->size(), bytes.data());
        const bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) == 0 && ok) std::rename(temp.c_str(), playedPath_.c_str());
    }
    const double ms = 1000.0 / kSampleRate;
    std::fprintf(stderr,
                 "warpfield: sound card ran dry %llu times; a frame sounded %.1f ms after it was "
                 "shown (at most %.1f ms); frames at most %.1f ms apart; the card's rate %.4f\n",
                 static_cast<unsigned long long>(queue_.Underruns()),
                 aheadFrames_ ? aheadSum_ / static_cast<double>(aheadFrames_) * ms : 0,
                 aheadMax_ * ms, longestSpan_ * ms, queueFiller_.Rate());
    played_.reset();
}

void WindowHost::Close() {
    if (!sdlUp_) return;
    PlayOut();
    if (audio_) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    SavePlayed();
    if (windowLost_) {
        // Taking down a window that is gone waits on the server for events that never come;
        // the process is ending, and the video state goes with it.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sharpTexture_ = screenTexture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        onSurface_ = false;
        sdlUp_ = false;
        return;
    }
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    sharpTexture_ = screenTexture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    onSurface_ = false;
    surfaceFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    surfacePixels_ = nullptr;
    pictureFor_ = {};
    SDL_Quit();
    X11StopWatching();  // only now: tearing down a window that went away raises X errors
    sdlUp_ = false;
}

bool WindowHost::TakeTurn(uint32_t /*frame*/) {
    if (!window_) return closed_;
    if (windowLost_) return closed_ = true;
    const int64_t showAt = pacer_.Deadline(NowNs());
    FeedAudio(showAt, true);
    DrawScreen();
    SleepUntilNs(showAt);
    Present();

    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (windowLost_) closed_ = true;
    if (paused_) SitOutPause();
    DeliverShift();
    return closed_;
}

// The picture: the 16 colours looked up into a 640 x 200 texture, then scaled to 4:3.
// Scaling 200 rows to, say, 1080 by nearest neighbour gives rows 5 and 6 pixels high in turn,
// which shows as banding. So the screen is first enlarged by whole numbers (each pixel an
// exact block) to at least the picture's size, and that is reduced smoothly to the picture:
// each block edge blurs over at most one output pixel ("sharp bilinear"). When the picture is
// itself a whole multiple, the blocks are drawn directly.
void WindowHost::DrawScreen() {
    if (onSurface_) {
        DrawOnSurface();
        return;
    }
    // Only the band of rows the flight changed goes up to the texture.
    void* pixels = nullptr;
    int pitch = 0;
    const uint8_t* screen = ScreenPixels();
    if (uploaded_.Take(screen)) {
        const int first = uploaded_.FirstRow(), end = uploaded_.EndRow();
        const SDL_Rect band{0, first, kScreenWidth, end - first};
        if (SDL_LockTexture(screenTexture_, &band, &pixels, &pitch) == 0) {
            const uint8_t* src = screen + first * kScreenWidth;
            for (int y = 0; y < band.h; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
                for (int x = 0; x < kScreenWidth; ++x) row[x] = palette_[*src++ & 15];
            }
            SDL_UnlockTexture(screenTexture_);
        } else {
            uploaded_.Forget();
        }
    }

    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);  // pixels, also on HiDPI screens
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const PictureRect pic = FitPicture(outW, outH, settings_.squarePixels);
    if (pic.w <= 0 || pic.h <= 0) return;
    const SDL_Rect dest{pic.x, pic.y, pic.w, pic.h};
    int sx, sy;
    SharpScale(pic, sx, sy);
    const int w = kScreenWidth * sx, h = kScreenHeight * sy;
    const bool exact = w == pic.w && h == pic.h;
    const bool fits = maxTexture_ <= 0 || (w <= maxTexture_ && h <= maxTexture_);
    if (!exact && canTarget_ && fits && (w != sharpWidth_ || h != sharpHeight_)) {
        if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
        sharpTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_TARGET, w, h);
        sharpWidth_ = sharpTexture_ ? w : 0;
        sharpHeight_ = sharpTexture_ ? h : 0;
        if (sharpTexture_) SDL_SetTextureScaleMode(sharpTexture_, SDL_ScaleModeLinear);
    }
    if (!exact && sharpTexture_ && sharpWidth_ == w && sharpHeight_ == h &&
        SDL_SetRenderTarget(renderer_, sharpTexture_) == 0) {
        SDL_RenderCopy(renderer_, screenTexture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, sharpTexture_, nullptr, &dest);
    } else {
        SDL_RenderCopy(renderer_, screenTexture_, nullptr, &dest);  // nearest
    }
}

// The same picture drawn by the CPU into the window's surface: the palette, the rectangle and
// black bars as above, each row and column one screen pixel or a mix of two where blocks meet.
void WindowHost::DrawOnSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (!surface || !surface->pixels) return;
    const SDL_PixelFormat* format = surface->format;
    if (format->format != surfaceFormat_) {
        surfaceFormat_ = format->format;
        surfaceDirect_ = format->BytesPerPixel == 4 && SDL_ISPIXELFORMAT_PACKED(surfaceFormat_) &&
                         SDL_PIXELLAYOUT(surfaceFormat_) == SDL_PACKEDLAYOUT_8888;
        for (int i = 0; i < 16; ++i)
            surfacePalette_[i] =
                surfaceDirect_ ? SDL_MapRGB(format, kPalette[i][0], kPalette[i][1], kPalette[i][2])
                               : palette_[i];
        RedrawWhole();
    }
    if (surface->pixels != surfacePixels_ || surface->w != surfaceW_ || surface->h != surfaceH_ ||
        surface->pitch != surfacePitch_) {
        surfacePixels_ = surface->pixels;
        surfaceW_ = surface->w;
        surfaceH_ = surface->h;
        surfacePitch_ = surface->pitch;
        RedrawWhole();
    }
    const PictureRect pic = FitPicture(surface->w, surface->h, settings_.squarePixels);
    if (!(pic == pictureFor_)) {
        pictureFor_ = pic;
        if (pic.w > 0 && pic.h > 0) {
            int sx, sy;
            SharpScale(pic, sx, sy);
            picture_.SetSize(pic.w, pic.h, sx, sy);
        }
        RedrawWhole();
    }
    if (showWhole_) {
        const int right = pic.x + pic.w, bottom = pic.y + pic.h;
        const SDL_Rect bars[4] = {{0, 0, surface->w, pic.y},
                                  {0, bottom, surface->w, surface->h - bottom},
                                  {0, pic.y, pic.x, pic.h},
                                  {right, pic.y, surface->w - right, pic.h}};
        SDL_FillRects(surface, bars, 4, SDL_MapRGB(format, 0, 0, 0));
    }
    if (pic.w <= 0 || pic.h <= 0) return;
    auto* dest = static_cast<uint8_t*>(surface->pixels) +
                 static_cast<ptrdiff_t>(pic.y) * surface->pitch + pic.x * format->BytesPerPixel;
    const std::vector<OutputRect>* drawn;
    if (surfaceDirect_) {
        drawn = &picture_.Draw(ScreenPixels(), surfacePalette_, dest, surface->pitch);
    } else {
        // Drawn in 32 bits beside the surface, which holds what was drawn, and converted.
        staging_.resize(static_cast<size_t>(pic.w) * pic.h);
        auto* staged = reinterpret_cast<uint8_t*>(staging_.data());
        drawn = &picture_.Draw(ScreenPixels(), palette_, staged, pic.w * 4);
        for (const OutputRect& r : *drawn)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                              staged + (static_cast<ptrdiff_t>(r.y) * pic.w + r.x) * 4, pic.w * 4,
                              surfaceFormat_,
                              dest + static_cast<ptrdiff_t>(r.y) * surface->pitch +
                                  r.x * format->BytesPerPixel,
                              surface->pitch);
    }
    if (showWhole_) return;
    for (const OutputRect& r : *drawn) showRects_.push_back({pic.x + r.x, pic.y + r.y, r.w, r.h});
}

// The surface's picture was lost, drawn over or is new: it is drawn and shown whole next.
void WindowHost::RedrawWhole() {
    picture_.Invalidate();
    showWhole_ = true;
    showRects_.clear();
}

void WindowHost::Present() {
    if (!onSurface_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    if (showWhole_)
        SDL_UpdateWindowSurface(window_);
    else if (!showRects_.empty())
        SDL_UpdateWindowSurfaceRects(window_, showRects_.data(), static_cast<int>(showRects_.size()));
    showWhole_ = false;
    showRects_.clear();
}

void WindowHost::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: closed_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) shiftHeld_ = shiftPressed_ = 0;
            // What the display shows of the window was lost, or its size changed.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN ||
                e.window.event == SDL_WINDOWEVENT_RESTORED)
                RedrawWhole();
            break;
        case SDL_KEYDOWN: HandleKeyDown(e.key); break;
        case SDL_KEYUP:
            if (e.key.keysym.scancode == SDL_SCANCODE_LSHIFT) shiftHeld_ &= ~kLeftShift;
            if (e.key.keysym.scancode == SDL_SCANCODE_RSHIFT) shiftHeld_ &= ~kRightShift;
            break;
        case SDL_RENDER_DEVICE_RESET:
            if (renderer_) CreateScreenTexture();
            break;
        default: break;
    }
}

void WindowHost::HandleKeyDown(const SDL_KeyboardEvent& key) {
    if (key.keysym.scancode == SDL_SCANCODE_LSHIFT || key.keysym.scancode == SDL_SCANCODE_RSHIFT) {
        const uint8_t bit = key.keysym.scancode == SDL_SCANCODE_LSHIFT ? kLeftShift : kRightShift;
        shiftHeld_ |= bit;
        shiftPressed_ |= bit;
        return;
    }
    const PcKey pcKey = PcKeyFromSdl(key.keysym.sym, key.keysym.scancode);
    const PcKeyAction action = TranslatePcKey(pcKey, PcModifiersFromSdl(key.keysym.mod));
    const bool first = key.repeat == 0;  // typematic repeats count only for the flight's keys
    switch (action.kind) {
        case PcKeyKind::FullScreen:
            if (first) ToggleFullScreen();
            return;
        case PcKeyKind::Screenshot:
            if (first) TakeScreenshot();
            return;
        case PcKeyKind::Record:
            if (first && settings_.toggleRecording) {
                recording_ = settings_.toggleRecording();
                ShowTitle();
            }
            return;
        case PcKeyKind::Break:
            SetPaused(false);
            RequestBreak();
            return;
        case PcKeyKind::Pause:
            if (first) SetPaused(true);
            return;
        default: break;
    }
    if (paused_) {  // the key that ends a pause is swallowed, as the BIOS did
        if (EndsPause(pcKey)) SetPaused(false);
        return;
    }
    if (action.kind == PcKeyKind::Char) PushKey(action.code);
    if (action.kind == PcKeyKind::Extended) PushExtendedKey(action.code);
}

void WindowHost::DeliverShift() {
    // A tap between two frames still counts for one frame, as the flight polls the keys often.
    const uint8_t flags = shiftHeld_ | shiftPressed_;
    shiftPressed_ = 0;
    if (flags == shiftDelivered_) return;  // otherwise a script's Shift state stays as it is
    SetShiftFlags(flags);
    shiftDelivered_ = flags;
}

void WindowHost::ToggleFullScreen() {
    if (!fullscreen_) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    }
    fullscreen_ = !fullscreen_;
    if (fullscreen_ && X11WithoutWindowManager(window_)) {
        // Nobody would act on a request for full screen, and SDL would go on drawing for a
        // display-sized window that never came: the window is made to cover the display.
        SDL_Rect display{0, 0, windowed_.w, windowed_.h};
        const int index = SDL_GetWindowDisplayIndex(window_);
        SDL_GetDisplayBounds(index < 0 ? 0 : index, &display);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, display.x, display.y);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_RaiseWindow(window_);
        fullscreenByHand_ = true;
    } else if (fullscreen_) {
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        if (fullscreenByHand_)
            SDL_SetWindowBordered(window_, SDL_TRUE);
        else
            SDL_SetWindowFullscreen(window_, 0);
        fullscreenByHand_ = false;
        // The size and place it had, which not every window manager gives back.
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    RedrawWhole();
}

// Where the picture is in the window now, in pixels.
PictureRect WindowHost::ShownPicture() {
    int w = 0, h = 0;
    if (onSurface_) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) w = surface->w, h = surface->h;
    } else {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    return FitPicture(w, h, settings_.squarePixels);
}

// The picture as it is shown: its size in the window now, with the window's scaling.
void WindowHost::TakeScreenshot() {
    if (!settings_.screenshot) return;
    const PictureRect pic = ShownPicture();
    if (pic.w <= 0 || pic.h <= 0) return;  // minimised: nothing shown
    std::vector<uint8_t> rgb;
    DrawShot(ScreenPixels(), pic.w, pic.h, rgb);
    settings_.screenshot(rgb.data(), pic.w, pic.h);
}

void WindowHost::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    RedrawWhole();  // the pause mark comes or goes
    ShowTitle();
}

void WindowHost::ShowTitle() {
    SDL_SetWindowTitle(window_, recording_ ? (paused_ ? kPausedRecordingTitle : kRecordingTitle)
                                           : (paused_ ? kPausedTitle : kTitle));
}

// Drawn over the picture after it, so that the flight's screen stays as the flight left it.
void WindowHost::DrawPauseMark() {
    const PauseMark mark = PauseMarkFor(ShownPicture());
    auto rect = [](const PictureRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; };
    const SDL_Rect square = rect(mark.square), bars[2] = {rect(mark.bars[0]), rect(mark.bars[1])};
    const uint8_t* grey = kPalette[8];
    const uint8_t* white = kPalette[15];
    if (onSurface_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        SDL_FillRect(surface, &square, SDL_MapRGB(surface->format, grey[0], grey[1], grey[2]));
        SDL_FillRects(surface, bars, 2, SDL_MapRGB(surface->format, white[0], white[1], white[2]));
        // Drawn again over whatever the picture redrew beneath it.
        if (!showWhole_) showRects_.push_back(square);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, grey[0], grey[1], grey[2], 255);
    SDL_RenderFillRect(renderer_, &square);
    SDL_SetRenderDrawColor(renderer_, white[0], white[1], white[2], 255);
    SDL_RenderFillRects(renderer_, bars, 2);
}

// The Pause key stops the machine until the next key; the speaker sounds on meanwhile. A
// signal ends the pause as a key would: SIGTERM and SIGHUP end the run after this frame, SIGINT
// breaks at the flight's next key test.
void WindowHost::SitOutPause() {
    while (paused_ && !closed_ && !EndRequested() &&
           !machine::breakPending.load(std::memory_order_relaxed)) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 20)) {
            HandleEvent(e);
            while (SDL_PollEvent(&e)) HandleEvent(e);
        }
        if (windowLost_) {
            closed_ = true;
            break;
        }
        FeedAudio(NowNs(), false);  // no speaker change comes while paused
        DrawScreen();
        if (paused_) DrawPauseMark();
        Present();
    }
    SetPaused(false);
    pacer_.Start(NowNs());
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings) {
    return std::make_unique<WindowHost>(settings);
}
