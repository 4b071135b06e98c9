// SPDX-License-Identifier: GPL-2.0-or-later
// The window's picture on SDL2: the renderer's textures or the window's surface, drawn and shown.
#include "host/sdl/window_picture.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>

#include "host/host.h"
#include "host/sdl/x11_window.h"

WindowPicture::WindowPicture(bool squarePixels) : squarePixels_(squarePixels) {
    for (int i = 0; i < 16; ++i)
        palette_[i] = 0xFF000000u | (uint32_t{kPalette[i][0]} << 16) |
                      (uint32_t{kPalette[i][1]} << 8) | kPalette[i][2];
}

bool WindowPicture::Create(SDL_Window* window, bool vsync) {
    window_ = window;
    vsync_ = vsync;
    return CreateRenderer();
}

// WARPFIELD_PRESENT=renderer or =surface picks the way to draw (for tests and measurements);
// otherwise the window's surface is used where the renderer rasterises in software.
bool WindowPicture::CreateRenderer() {
    // No vsync unless the display runs at the flight's own tick rate (--fps display): otherwise the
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
bool WindowPicture::RasterisesInSoftware(const SDL_RendererInfo& info) const {
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || SDL_strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext())
        return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    return getString && IsSoftwareGlRenderer(reinterpret_cast<const char*>(getString(GL_RENDERER)));
}

bool WindowPicture::UseWindowSurface() {
    // Not through a texture of the renderer just left: X11 shared memory, plain copies.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    onSurface_ = SDL_GetWindowSurface(window_) != nullptr;
    return onSurface_;
}

bool WindowPicture::CreateScreenTexture() {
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

void WindowPicture::DeviceReset() {
    if (panelTexture_) SDL_DestroyTexture(panelTexture_);  // its pixels went with the device
    panelTexture_ = nullptr;
    if (renderer_) CreateScreenTexture();
}

void WindowPicture::Draw() {
    if (onSurface_)
        DrawOnSurface();
    else
        DrawByRenderer();
}

// The picture: the 16 colours looked up into a 640 x 200 texture, then scaled to 4:3.
// Scaling 200 rows to, say, 1080 by nearest neighbour gives rows 5 and 6 pixels high in turn,
// which shows as banding. So the screen is first enlarged by whole numbers (each pixel an
// exact block) to at least the picture's size, and that is reduced smoothly to the picture:
// each block edge blurs over at most one output pixel ("sharp bilinear"). When the picture is
// itself a whole multiple, the blocks are drawn directly.
void WindowPicture::DrawByRenderer() {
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
    const PictureRect pic = FitPicture(outW, outH, squarePixels_);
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
void WindowPicture::DrawOnSurface() {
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
    const PictureRect pic = FitPicture(surface->w, surface->h, squarePixels_);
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
void WindowPicture::RedrawWhole() {
    picture_.Invalidate();
    showWhole_ = true;
    showRects_.clear();
}

void WindowPicture::Present() {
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

PictureRect WindowPicture::Shown() {
    int w = 0, h = 0;
    if (onSurface_) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) w = surface->w, h = surface->h;
    } else {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    return FitPicture(w, h, squarePixels_);
}

// Drawn over the picture after it, so that the flight's screen stays as the flight left it.
void WindowPicture::DrawPauseMark() {
    const PauseMark mark = PauseMarkFor(Shown());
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

// Drawn over the picture after it, as the pause mark is: the flight's screen never holds it.
void WindowPicture::DrawPanel(const TextPanel& panel, int x, int y, uint64_t generation) {
    if (panel.width <= 0 || panel.height <= 0) return;
    const int pitch = panel.width * 4;
    if (onSurface_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || !surface->pixels) return;
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + panel.width, surface->w);
        const int y1 = std::min(y + panel.height, surface->h);
        if (x1 <= x0 || y1 <= y0) return;
        const uint32_t* from = panel.pixels.data() + static_cast<ptrdiff_t>(y0 - y) * panel.width +
                               (x0 - x);
        SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_ARGB8888, from, pitch,
                          surface->format->format,
                          static_cast<uint8_t*>(surface->pixels) +
                              static_cast<ptrdiff_t>(y0) * surface->pitch +
                              x0 * surface->format->BytesPerPixel,
                          surface->pitch);
        if (!showWhole_) showRects_.push_back({x0, y0, x1 - x0, y1 - y0});
        return;
    }
    if (!panelTexture_ || generation != panelGeneration_) {
        if (panelTexture_) SDL_DestroyTexture(panelTexture_);
        panelTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, panel.width, panel.height);
        if (!panelTexture_) return;
        SDL_UpdateTexture(panelTexture_, nullptr, panel.pixels.data(), pitch);
        panelGeneration_ = generation;
    }
    const SDL_Rect dest{x, y, panel.width, panel.height};
    SDL_RenderCopy(renderer_, panelTexture_, nullptr, &dest);
}

void WindowPicture::DrawOver(const std::vector<OverlayRect>& rects) {
    if (rects.empty()) return;
    if (onSurface_) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        SDL_Rect all = {rects[0].rect.x, rects[0].rect.y, rects[0].rect.w, rects[0].rect.h};
        for (const OverlayRect& o : rects) {
            const SDL_Rect r{o.rect.x, o.rect.y, o.rect.w, o.rect.h};
            SDL_FillRect(
                surface, &r,
                SDL_MapRGB(surface->format, o.rgb >> 16 & 0xFF, o.rgb >> 8 & 0xFF, o.rgb & 0xFF));
            SDL_UnionRect(&all, &r, &all);
        }
        // Drawn again over whatever the picture redrew beneath.
        if (!showWhole_) showRects_.push_back(all);
        return;
    }
    uint32_t colour = ~rects[0].rgb;
    for (const OverlayRect& o : rects) {
        if (o.rgb != colour) {
            colour = o.rgb;
            SDL_SetRenderDrawColor(renderer_, colour >> 16 & 0xFF, colour >> 8 & 0xFF,
                                   colour & 0xFF, 255);
        }
        const SDL_Rect r{o.rect.x, o.rect.y, o.rect.w, o.rect.h};
        SDL_RenderFillRect(renderer_, &r);
    }
}

void WindowPicture::Destroy() {
    if (panelTexture_) SDL_DestroyTexture(panelTexture_);
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    LetGo();
    surfaceFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    surfacePixels_ = nullptr;
    pictureFor_ = {};
}

void WindowPicture::LetGo() {
    sharpTexture_ = screenTexture_ = panelTexture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    onSurface_ = false;
}
