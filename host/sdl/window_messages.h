// SPDX-License-Identifier: GPL-2.0-or-later
// What the window says over its picture: a short message for a couple of seconds (what a capture
// did) and the REC mark while a recording runs, laid out as rectangles drawn after the picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/sdl/window_layout.h"

// One rectangle of one colour (0xRRGGBB) over the picture, in the window's pixels.
struct OverlayRect {
    PictureRect rect;
    uint32_t rgb = 0;
};

constexpr int64_t kMessageShownNs = 2'000'000'000;  // how long a message stays

// The colours: the standard palette's blue box, white letters, light red dot.
constexpr uint32_t kMessageBox = 0x0000AA;
constexpr uint32_t kMessageText = 0xFFFFFF;
constexpr uint32_t kRecordingDot = 0xFF5555;

// The letters are 5 x 7 dots, each dot a block of this many pixels at the picture's size: one
// in a small window, more as it grows, so that the text reads alike at every size.
int MessageDotSize(const PictureRect& picture);

// The font: for a character its 5 columns, left to right, each 7 bits from the top (bit 0); a
// character the font has not (a byte outside printable ASCII) is drawn as '?'.
const uint8_t* GlyphColumns(char c);

// The message in a box at the top left of the picture, its words wrapped (a long word broken
// after a '/' or wherever it must) to the picture's width less the REC mark's place; lines that
// would fall off the picture's bottom are left out. Appended to out.
void LayOutMessage(std::string_view text, const PictureRect& picture,
                   std::vector<OverlayRect>& out);
// The REC mark in a box at the top right of the picture: a red dot and "REC". Appended to out.
void LayOutRecordingMark(const PictureRect& picture, std::vector<OverlayRect>& out);

// The window's messages and mark over time.
class WindowMessages {
public:
    // Shows text from now for kMessageShownNs, in place of any message shown.
    void ShowMessage(std::string text, int64_t nowNs);
    // The REC mark on or off.
    void SetRecording(bool on) { recording_ = on; }
    bool Recording() const { return recording_; }
    // At now: true when what is shown has changed since the last call (a message came or went,
    // the mark came or went), so that the picture under the old one is drawn again whole.
    bool Changed(int64_t nowNs);
    // What to draw over a picture at this place now (empty for nothing).
    const std::vector<OverlayRect>& Over(const PictureRect& picture);

private:
    std::string text_;
    int64_t until_ = 0;
    bool recording_ = false;
    // What the last Changed saw, and the last layout with what it was made for.
    std::string shownText_;
    bool shownRecording_ = false;
    std::vector<OverlayRect> rects_;
    PictureRect laidFor_;
    bool laidOut_ = false;
};
