// SPDX-License-Identifier: GPL-2.0-or-later
// The web host: canvas presentation, pacing through the browser's timers, keys in, sound out.
#include "host/web/web_host.h"

#include <emscripten.h>

#include "host/clock.h"
#include "host/host.h"
#include "host/web/web_keys.h"
#include "host/web/web_picture.h"
#include "picture/screen_changes.h"

// The page's side of each call lives in page.js, as hooks on the Module object.
// The sharp picture, width x height RGBA words, and the boxes of it that changed since the
// last call, as x0, y0, x1, y1 each (none when nothing did).
EM_JS(void, web_present, (const uint32_t* picture, int width, int height, const int* boxes,
                          int count),
      { Module.wfPresent(picture, width, height, boxes, count); });
EM_JS(void, web_sound,
      (const void* events, unsigned count, unsigned stride, unsigned steps, const uint32_t* bells,
       unsigned bellCount),
      { Module.wfSound(events, count, stride, steps, bells, bellCount); });
EM_JS(void, web_screen_opened, (), { Module.wfScreenOpened(); });
EM_JS(void, web_screen_closed, (), { Module.wfScreenClosed(); });
EM_JS(void, web_paused, (int paused), { Module.wfPaused(paused); });

namespace {

// The screen as shown, as RGBA words for the canvas (little-endian: R in the low byte), and
// the palette in the same form. Only the pixels that changed are converted each frame.
uint32_t rgba[kScreenPixels];
uint32_t palette[16];
ScreenChanges changes;

// The sharp picture at the canvas's size in device pixels.
WebPicture picture;

// The page writes a key's code (KeyboardEvent.code, ASCII) here before it calls WebKeyDown or
// WebKeyUp.
char keyName[32];

// Beyond this many frames behind (a tab in the background, a stall) the schedule starts
// afresh instead of racing through the missed frames.
constexpr double kMaxLagFrames = 4;

}  // namespace

WebHost* WebHost::current_ = nullptr;

WebHost::WebHost(const WebSettings& settings) : settings_(settings) {
    for (int i = 0; i < 16; ++i)
        palette[i] = 0xFF000000u | static_cast<uint32_t>(kPalette[i][2]) << 16 |
                     static_cast<uint32_t>(kPalette[i][1]) << 8 | kPalette[i][0];
    current_ = this;
}

WebHost::~WebHost() {
    if (current_ == this) current_ = nullptr;
}

int16_t WebHost::Open() {
    open_ = true;
    SetPaused(false);
    nextFrameMs_ = emscripten_get_now();
    changes.Forget();
    web_screen_opened();
    return kAdapterVGA;
}

void WebHost::Present() {
    const uint8_t* screen = ScreenPixels();
    if (changes.Take(screen)) {
        for (const ChangedRun& run : changes.Runs()) {
            const int at = run.y * kScreenWidth;
            for (int x = run.begin; x < run.end; ++x) rgba[at + x] = palette[screen[at + x] & 15];
        }
        picture.DrawChanges(screen, changes.Runs());
    } else {
        picture.DrawChanges(screen, {});
    }
    static_assert(sizeof(PictureBox) == 4 * sizeof(int));
    const std::vector<PictureBox>& boxes = picture.Changed();
    web_present(picture.Pixels(), picture.Width(), picture.Height(),
                reinterpret_cast<const int*>(boxes.data()), static_cast<int>(boxes.size()));
}

double WebHost::Pace() {
    if (settings_.fps <= 0) return 0;
    const double period = 1000.0 / settings_.fps;
    nextFrameMs_ += period;
    const double now = emscripten_get_now();
    if (now - nextFrameMs_ > kMaxLagFrames * period) nextFrameMs_ = now;
    return nextFrameMs_ > now ? nextFrameMs_ - now : 0;
}

void WebHost::Show() {
    Present();
    web_sound(SpeakerEvents(), SpeakerEventCount(), sizeof(SpeakerEvent), StarSteps(), BellSteps(),
              BellStepCount());
    waitMs_ = Pace();
    held_ = false;
}

bool WebHost::PauseHold() {
    // Paused, the flight stands still between two frames until a key ends the pause; the pace
    // starts afresh from the end of each of the pause's waits.
    if (held_) nextFrameMs_ = emscripten_get_now();
    held_ = paused_ && !restart_;
    if (held_) waitMs_ = 1000.0 / kTickRate;
    return held_;
}

bool WebHost::TakeTurn(uint32_t /*frame*/) {
    // A tap between two frames still counts for one frame, as the flight polls the keys often.
    SetShiftFlags(static_cast<uint8_t>(shift_ | shiftPressed_));
    shiftPressed_ = 0;
    return restart_;
}

void WebHost::Close() {
    if (!open_) return;
    open_ = false;
    web_screen_closed();
}

PcKeyAction WebHost::KeyDown(PcKey key, uint8_t modifiers) {
    const PcKeyAction action = TranslatePcKey(key, modifiers);
    if (!open_) return action;
    if (action.kind == PcKeyKind::Break) {  // Ctrl-Break breaks a pause too
        SetPaused(false);
        RequestBreak();
        return action;
    }
    if (paused_) {
        if (EndsPause(key)) SetPaused(false);  // the key that ends the pause is used up by it
        return action;
    }
    switch (action.kind) {
        case PcKeyKind::Char:
            PushKey(action.code);
            break;
        case PcKeyKind::Extended:
            PushExtendedKey(action.code);
            break;
        case PcKeyKind::Pause:
            SetPaused(true);
            break;
        default:
            break;  // full screen and screenshots are the page's
    }
    return action;
}

void WebHost::SetPaused(bool paused) {
    if (paused && !open_) return;
    if (paused == paused_) return;
    paused_ = paused;
    web_paused(paused ? 1 : 0);
}

void WebHost::ShiftKey(uint8_t bit, bool down) {
    shift_ = down ? static_cast<uint8_t>(shift_ | bit) : static_cast<uint8_t>(shift_ & ~bit);
    if (down) shiftPressed_ = static_cast<uint8_t>(shiftPressed_ | bit);
}

void WebHost::ReleaseKeys() {
    shift_ = 0;
    shiftPressed_ = 0;
}

bool WebHost::TakeRestart() {
    const bool was = restart_;
    restart_ = false;
    return was;
}

// The page's key events, by KeyboardEvent.code. WebKeyDown returns the PcKeyKind of the press.
extern "C" {

// The screen as last shown, 640 x 200 RGBA words (for screenshots and the tests).
EMSCRIPTEN_KEEPALIVE uint32_t* WebScreenWords() {
    return rgba;
}

// The canvas is now width x height device pixels: the whole sharp picture of the screen as
// last shown, at that size. Null for no picture (a size of 0).
EMSCRIPTEN_KEEPALIVE const uint32_t* WebDrawPicture(int width, int height) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    if (width != picture.Width() || height != picture.Height()) picture.Resize(width, height);
    picture.DrawAll(changes.Shown());
    return picture.Pixels();
}

EMSCRIPTEN_KEEPALIVE char* WebKeyName() {
    return keyName;
}

EMSCRIPTEN_KEEPALIVE int WebKeyDown(const char* code, int modifiers) {
    const std::string_view name(code);
    WebHost* host = WebHost::Current();
    if (!host) return 0;
    if (name == "ShiftLeft" || name == "ShiftRight") {
        host->ShiftKey(name == "ShiftLeft" ? kLeftShift : kRightShift, true);
        return 0;
    }
    return static_cast<int>(
        host->KeyDown(PcKeyFromCode(name), static_cast<uint8_t>(modifiers)).kind);
}

EMSCRIPTEN_KEEPALIVE void WebKeyUp(const char* code) {
    const std::string_view name(code);
    if (WebHost* host = WebHost::Current()) {
        if (name == "ShiftLeft") host->ShiftKey(kLeftShift, false);
        if (name == "ShiftRight") host->ShiftKey(kRightShift, false);
    }
}

EMSCRIPTEN_KEEPALIVE void WebReleaseKeys() {
    if (WebHost* host = WebHost::Current()) host->ReleaseKeys();
}

EMSCRIPTEN_KEEPALIVE void WebPause(int paused) {
    if (WebHost* host = WebHost::Current()) host->SetPaused(paused != 0);
}

EMSCRIPTEN_KEEPALIVE void WebRestart() {
    if (WebHost* host = WebHost::Current()) host->RequestRestart();
}

}  // extern "C"
