// The window host on SDL2: the picture in a window, the keyboard, the speaker's sound, the pace.
#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "host/speaker_synth.h"

namespace {

constexpr int kSampleRate = 48000;
constexpr int kDeviceSamples = 512;  // what the sound card takes at a time: about 11 ms
constexpr double kQueueMargin = 480;  // 10 ms more in the queue than a frame needs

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
        : settings_(settings), synth_(kSampleRate), pacer_(settings.fps) {}
    ~WindowHost() override { Close(); }

    int16_t Open() override;
    bool EndFrame(uint32_t frame) override;
    void Bell() override;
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
    void Present();
    void FeedAudio(int64_t computedUntil, int64_t showAt);
    void HandleEvent(const SDL_Event& e);
    void HandleKeyDown(const SDL_KeyboardEvent& key);
    void DeliverShift();
    void ToggleFullScreen();
    void TakeScreenshot();
    void SitOutPause();

    WindowSettings settings_;
    bool sdlUp_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;  // 640 x 200, the palette applied
    SDL_Texture* sharpTexture_ = nullptr;   // the screen in whole-number blocks
    int sharpWidth_ = 0, sharpHeight_ = 0;
    bool canTarget_ = false;
    int maxTexture_ = 0;  // 0: no limit known
    uint32_t palette_[16] = {};
    bool fullscreen_ = false;

    // Where the renderer rasterises in software, the picture is drawn on the CPU straight into
    // the window's surface instead: no renderer then.
    bool onSurface_ = false;
    uint32_t surfaceFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    uint32_t surfacePalette_[16] = {};
    bool surfaceDirect_ = false;  // 32-bit pixels of 8-bit channels: drawn in place
    PictureRect tapsFor_;
    std::vector<ScaleTap> columnTaps_, rowTaps_;
    std::vector<uint32_t> lines_, staging_;

    SDL_AudioDeviceID audio_ = 0;
    SpeakerSynth synth_;
    std::vector<int16_t> audioBuffer_;
    QueueFiller queueFiller_{0, 0};
    static constexpr unsigned kMaxBells = 8;
    uint64_t bellStamps_[kMaxBells] = {};
    unsigned bellCount_ = 0;

    FramePacer pacer_;
    int64_t frameStartNs_ = 0;  // when the flight began computing the current frame
    int64_t lastShownNs_ = 0;   // when the previous frame was shown

    bool closed_ = false;
    bool paused_ = false;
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
    frameStartNs_ = lastShownNs_ = NowNs();
    pacer_.Start(frameStartNs_);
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

    int scale = settings_.scale;
    if (scale <= 0) {
        SDL_Rect usable{0, 0, 640, 480};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
        }
        constexpr int kTitleBar = 32;  // the window's frame is not known before it is shown
        scale = DefaultWindowScale(usable.w, usable.h - kTitleBar);
    }
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window_ = SDL_CreateWindow("warpfield", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               640 * scale, 480 * scale, flags);
    if (!window_) return false;
    SDL_SetWindowMinimumSize(window_, 160, 120);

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
    // No vsync: the host keeps its own 70 Hz pace, which a 60 Hz display would otherwise set.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return UseWindowSurface();
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    if (known) {
        canTarget_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
    }
    const char* present = SDL_getenv("WARPFIELD_PRESENT");
    bool surface = known && RasterisesInSoftware(info);
    if (present && SDL_strcasecmp(present, "surface") == 0) surface = true;
    if (present && SDL_strcasecmp(present, "renderer") == 0) surface = false;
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
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
    }
    if (!audio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // The queue holds a frame's sound, the card's share and a margin: about 35 ms at 70 Hz,
    // which is the delay from a frame to its sound.
    const double period = settings_.fps > 0 ? double{kSampleRate} / settings_.fps : 0;
    const double target = period + kDeviceSamples + kQueueMargin;
    const auto max = static_cast<size_t>(target + kQueueMargin);
    queueFiller_ = QueueFiller(target, max);
    audioBuffer_.assign(max, 0);
    SetSpeakerStamping(true);
    SDL_PauseAudioDevice(audio_, 0);
}

void WindowHost::Close() {
    if (!sdlUp_) return;
    SetSpeakerStamping(false);
    if (audio_) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    sharpTexture_ = screenTexture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    onSurface_ = false;
    surfaceFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    tapsFor_ = {};
    SDL_Quit();
    sdlUp_ = false;
}

void WindowHost::Bell() {
    if (audio_ && bellCount_ < kMaxBells)
        bellStamps_[bellCount_++] = static_cast<uint64_t>(NowNs());
}

bool WindowHost::EndFrame(uint32_t /*frame*/) {
    if (!window_) return closed_;
    const int64_t computed = NowNs();
    const int64_t showAt = pacer_.Deadline(computed);
    FeedAudio(computed, showAt);
    DrawScreen();
    SleepUntilNs(showAt);
    Present();

    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    if (paused_) SitOutPause();
    DeliverShift();
    frameStartNs_ = NowNs();
    return closed_;
}

// The frame's speaker changes, stamped while the flight computed it, are spread over the
// frame's whole tick, as on a machine where the frame took the tick: order and spacing stay.
void WindowHost::FeedAudio(int64_t computedUntil, int64_t showAt) {
    if (!audio_) {
        ClearSpeakerEvents();
        bellCount_ = 0;
        return;
    }
    const double span = static_cast<double>(showAt - lastShownNs_) * kSampleRate / 1e9;
    lastShownNs_ = showAt;
    const size_t queued = SDL_GetQueuedAudioSize(audio_) / sizeof(int16_t);
    const size_t count = queueFiller_.Next(span, queued);
    const auto start = static_cast<uint64_t>(frameStartNs_);
    const auto end = static_cast<uint64_t>(computedUntil);
    synth_.ScheduleFrame(SpeakerEvents(), SpeakerEventCount(), start, end,
                         static_cast<double>(count));
    for (unsigned i = 0; i < bellCount_; ++i)
        synth_.Bell(synth_.SpreadTime(bellStamps_[i], start, end, static_cast<double>(count)));
    ClearSpeakerEvents();
    bellCount_ = 0;
    if (count == 0) return;
    synth_.Render(audioBuffer_.data(), count);
    SDL_QueueAudio(audio_, audioBuffer_.data(), static_cast<Uint32>(count * sizeof(int16_t)));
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
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(screenTexture_, nullptr, &pixels, &pitch) == 0) {
        const uint8_t* src = ScreenPixels();
        for (int y = 0; y < kScreenHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
            for (int x = 0; x < kScreenWidth; ++x) row[x] = palette_[*src++ & 15];
        }
        SDL_UnlockTexture(screenTexture_);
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
    }
    const PictureRect pic = FitPicture(surface->w, surface->h, settings_.squarePixels);
    const int right = pic.x + pic.w, bottom = pic.y + pic.h;
    const SDL_Rect bars[4] = {{0, 0, surface->w, pic.y},
                              {0, bottom, surface->w, surface->h - bottom},
                              {0, pic.y, pic.x, pic.h},
                              {right, pic.y, surface->w - right, pic.h}};
    SDL_FillRects(surface, bars, 4, SDL_MapRGB(format, 0, 0, 0));
    if (pic.w <= 0 || pic.h <= 0) return;
    if (!(pic == tapsFor_)) {
        int sx, sy;
        SharpScale(pic, sx, sy);
        SharpTaps(kScreenWidth, pic.w, sx, columnTaps_);
        SharpTaps(kScreenHeight, pic.h, sy, rowTaps_);
        tapsFor_ = pic;
    }
    auto* dest = static_cast<uint8_t*>(surface->pixels) +
                 static_cast<ptrdiff_t>(pic.y) * surface->pitch + pic.x * format->BytesPerPixel;
    if (surfaceDirect_) {
        DrawSharp(ScreenPixels(), surfacePalette_, columnTaps_, rowTaps_, dest, surface->pitch,
                  lines_);
        return;
    }
    staging_.resize(static_cast<size_t>(pic.w) * pic.h);
    DrawSharp(ScreenPixels(), palette_, columnTaps_, rowTaps_,
              reinterpret_cast<uint8_t*>(staging_.data()), pic.w * 4, lines_);
    SDL_ConvertPixels(pic.w, pic.h, SDL_PIXELFORMAT_ARGB8888, staging_.data(), pic.w * 4,
                      surfaceFormat_, dest, surface->pitch);
}

void WindowHost::Present() {
    if (onSurface_)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_RenderPresent(renderer_);
}

void WindowHost::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: closed_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) shiftHeld_ = shiftPressed_ = 0;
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
        case PcKeyKind::Break:
            paused_ = false;
            RequestBreak();
            return;
        case PcKeyKind::Pause:
            if (first) paused_ = true;
            return;
        default: break;
    }
    if (paused_) {  // the key that ends a pause is swallowed, as the BIOS did
        if (EndsPause(pcKey)) paused_ = false;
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
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

void WindowHost::TakeScreenshot() {
    if (settings_.screenshot) settings_.screenshot(settings_.squarePixels);
}

// The Pause key stops the machine until the next key; the speaker sounds on meanwhile.
void WindowHost::SitOutPause() {
    while (paused_ && !closed_) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 20)) {
            HandleEvent(e);
            while (SDL_PollEvent(&e)) HandleEvent(e);
        }
        const int64_t now = NowNs();
        frameStartNs_ = now;  // nothing to spread: no speaker change comes while paused
        FeedAudio(now, now);
        DrawScreen();
        Present();
    }
    pacer_.Start(NowNs());
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings) {
    return std::make_unique<WindowHost>(settings);
}
