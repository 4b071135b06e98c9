// SPDX-License-Identifier: GPL-2.0-or-later
// The window's picture: the flight's screen drawn by the renderer (the GPU path) or by the CPU
// into the window's surface, the pause mark and panels of text over it, and the frame shown.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "picture/screen_changes.h"
#include "host/sdl/window_layout.h"
#include "host/sdl/window_text.h"
#include "host/sdl/window_messages.h"
#include "picture/sharp_picture.h"

class WindowPicture {
public:
    explicit WindowPicture(bool squarePixels);
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // The way to draw into window: a renderer, presenting on the display's vertical blank when
    // vsync asks for it and the renderer can; or the window's surface where the renderer would
    // rasterise in software. False when there is neither.
    bool Create(SDL_Window* window, bool vsync);
    // Whether presenting waits for the display's vertical blank, which then paces the frames.
    bool PacedByDisplay() const { return vsync_; }

    // The flight's screen as it is now, into the picture.
    void Draw();
    // The pause mark, over what Draw drew.
    void DrawPauseMark();
    // A panel of text at x, y of the window's pixels, over what Draw drew. generation names
    // the panel's content: the same one again is drawn from what was kept of it.
    void DrawPanel(const TextPanel& panel, int x, int y, uint64_t generation);
    // Rectangles of one colour each over what Draw drew: the messages and the REC mark.
    void DrawOver(const std::vector<OverlayRect>& rects);
    // Shows what was drawn.
    void Present();
    // What the display shows of the window was lost, or its size or the mark changed: the
    // next frame is drawn and shown whole.
    void RedrawWhole();
    // The renderer's textures were lost with its device.
    void DeviceReset();
    // Where the picture is in the window now, in pixels.
    PictureRect Shown();

    // The renderer and its textures destroyed, before the window is.
    void Destroy();
    // The window is gone with the display: nothing is torn down, only let go.
    void LetGo();

private:
    bool CreateRenderer();
    bool RasterisesInSoftware(const SDL_RendererInfo& info) const;
    bool UseWindowSurface();
    bool CreateScreenTexture();
    void DrawByRenderer();
    void DrawOnSurface();

    bool squarePixels_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;  // 640 x 200, the palette applied
    SDL_Texture* sharpTexture_ = nullptr;   // the screen in whole-number blocks
    SDL_Texture* panelTexture_ = nullptr;   // the last panel of text drawn
    uint64_t panelGeneration_ = 0;
    ScreenChanges uploaded_;                // what the screen texture holds
    int sharpWidth_ = 0, sharpHeight_ = 0;
    bool canTarget_ = false;
    int maxTexture_ = 0;  // 0: no limit known
    uint32_t palette_[16] = {};
    bool vsync_ = false;  // --fps display on a display near the tick rate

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
    bool showWhole_ = true;            // the next Present shows the whole surface
    std::vector<SDL_Rect> showRects_;  // otherwise these
    std::vector<uint32_t> staging_;
};
