// SPDX-License-Identifier: GPL-2.0-or-later
// The instrument panel: the labels, the key help and the five numeric fields.
#include "panel/panel.h"

#include <cstring>

#include "font/font.h"

PanelState panel;

const std::string_view fieldLabels[5] = {"x crd ", "y crd", "stars", "speed ", "enlarge "};

const std::string_view keyHelpLines[3] = {
    "F1 home  F2 sound  F3 trackoff  F4 select star  F7 track star  F5 full stop",
    "F6 warp mode    F8 add stars    F9 reduce stars   F10 disp nodisp",
    "Space clearscr    CTRL left right  enlarge   leftshift en rightshift is speed",
};

namespace {

constexpr int16_t kHelpLineY[3] = {182, 188, 194};

// FormatField into a caller's buffer of at least width characters; returns width. The panel
// shows magnitudes only, padded with 0 and cut to the leading digits.
uint8_t FormatInto(int32_t value, uint8_t width, char* out) {
    char digits[10];  // 2147483648 has ten
    int n = 0;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int i = 0;
    for (int pad = width - n; i < pad; ++i) out[i] = '0';
    while (i < width) out[i++] = digits[--n];
    return width;
}

void RestoreSavedWindow() {
    SetViewPort(savedWindow.x1, savedWindow.y1, savedWindow.x2, savedWindow.y2, true);
}

// What ShowField last drew in each field's box, 36 x 6 pixels from (100 field + 40, 1): the
// number and width (which give the text), the background and text colours as stored, and the
// box straight after. A number of at most 5 digits lies wholly inside its box, which
// ShowField clears first, so the box after a redraw depends on the text and the colours alone:
// where the box still holds what the same text in the same colours left, a redraw would store
// exactly what is there.
using namespace panel_detail;
constexpr auto& drawnFields = panel.drawn;

const uint8_t* BoxRow(int16_t boxX, int row) {
    return ScreenPixels() + (1 + row) * kScreenWidth + boxX;
}

// Whether two rows of a box hold the same pixels, eight at a time: the steering shows its two
// fields again every 50 stars, mostly with the numbers they hold.
bool SameRow(const uint8_t* a, const uint8_t* b) {
    static_assert(kBoxWidth % 4 == 0);
    uint64_t differ = 0;
    int i = 0;
    for (; i + 8 <= kBoxWidth; i += 8) {
        uint64_t u, v;
        std::memcpy(&u, a + i, 8);
        std::memcpy(&v, b + i, 8);
        differ |= u ^ v;
    }
    for (; i < kBoxWidth; i += 4) {
        uint32_t u, v;
        std::memcpy(&u, a + i, 4);
        std::memcpy(&v, b + i, 4);
        differ |= u ^ v;
    }
    return differ == 0;
}

bool StillShown(const DrawnField& drawn, int32_t value, uint8_t width, uint8_t back, uint8_t fore,
                int16_t boxX) {
    if (!drawn.kept || drawn.value != value || drawn.width != width || drawn.back != back ||
        drawn.fore != fore)
        return false;
    if (drawn.epochKept && drawn.epoch == TopStripEpoch()) return true;
    for (int row = 0; row < kBoxHeight; ++row)
        if (!SameRow(drawn.box[row], BoxRow(boxX, row))) return false;
    return true;
}

void KeepNumber(DrawnField& drawn, int32_t value, uint8_t width, uint8_t back, uint8_t fore) {
    drawn.kept = true;
    drawn.value = value;
    drawn.width = width;
    drawn.back = back;
    drawn.fore = fore;
}

void Keep(DrawnField& drawn, int32_t value, uint8_t width, uint8_t back, uint8_t fore,
          int16_t boxX) {
    drawn.kept = width <= kMaxKeptWidth;
    if (!drawn.kept) return;
    KeepNumber(drawn, value, width, back, fore);
    for (int row = 0; row < kBoxHeight; ++row)
        std::memcpy(drawn.box[row], BoxRow(boxX, row), kBoxWidth);
}

void KeepEpoch(DrawnField& drawn) {
    drawn.epochKept = ClipBelowTopStrip();
    drawn.epoch = TopStripEpoch();
}

// Whether the digits' strokes at the current size lie wholly inside the box, as the glyphs of
// size 4 do for up to five digits: the box is then the background and the strokes alone.
bool FitsInBox(std::string_view text) {
    if (text.size() > kMaxKeptWidth) return false;
    for (size_t k = 0; k < text.size(); ++k) {
        const GlyphCover& cover = DigitCover(fontSize, text[k]);
        if (k * advanceWidth[fontSize] + cover.width > kBoxWidth || cover.height > kBoxHeight)
            return false;
    }
    return true;
}

// What clearing the box and DrawText leave there, composed in the kept copy from the digits'
// covers and then stored, without a line drawn: a field the steering moves is shown again
// every 50 stars.
void PaintKept(DrawnField& drawn, int32_t value, std::string_view text, uint8_t back, uint8_t fore,
               int16_t boxX) {
    KeepNumber(drawn, value, static_cast<uint8_t>(text.size()), back, fore);
    std::memset(drawn.box, back, sizeof drawn.box);
    for (size_t k = 0; k < text.size(); ++k) {
        const GlyphCover& cover = DigitCover(fontSize, text[k]);
        const size_t cell = k * advanceWidth[fontSize];
        for (int y = 0; y < cover.height; ++y)  // the text's top is row 1, the box's first
            for (uint32_t bits = cover.rows[y]; bits != 0; bits &= bits - 1)
                drawn.box[y][cell + static_cast<size_t>(__builtin_ctz(bits))] = fore;
    }
    for (int row = 0; row < kBoxHeight; ++row)
        std::memcpy(host_memory::screen + (1 + row) * kScreenWidth + boxX, drawn.box[row],
                    kBoxWidth);
}

}  // namespace

void SelectFullScreen() {
    SetViewPort(0, 0, GetMaxX(), GetMaxY(), false);
}

void DrawPanel() {
    GetViewSettings(savedWindow);
    SelectFullScreen();
    SetFontSize(4);
    // No textColour of its own: at its one call, during set-up, it still holds white.
    for (int i = 0; i < 5; ++i) DrawText(static_cast<int16_t>(95 * i + 1), 1, fieldLabels[i]);
    for (int i = 0; i < 3; ++i) DrawText(1, kHelpLineY[i], keyHelpLines[i]);
    RestoreSavedWindow();
}

void ShowField(uint8_t field, int32_t value) {
    if (panelHidden) return;
    if (field == kFieldSpeed) {
        // Above 80 only the multiples of 50 are shown: the field keeps its last number.
        if (value > 80 && value % 50 != 0) return;
        fieldWidth = 5;
    }
    GetViewSettings(savedWindow);
    SetFontSize(4);
    textColour = 2;
    const int16_t boxX = static_cast<int16_t>(100 * field + 40);
    const uint8_t back = graphics_detail::pixelPath.colourMap[GetBkColor() & 15];
    const uint8_t fore = graphics_detail::pixelPath.colourMap[2];
    DrawnField& drawn = drawnFields[field];
    if (StillShown(drawn, value, fieldWidth, back, fore, boxX)) {
        // Only what the drawing leaves besides the pixels: the drawing colour of the glyphs
        // and the text pen after the last cell. The viewport goes back as after drawing (the
        // whole screen in between would leave nothing behind).
        SetColor(2);
        penX = static_cast<int16_t>(boxX + fieldWidth * advanceWidth[4]);
        RestoreSavedWindow();
        KeepEpoch(drawn);
        return;
    }
    char digits[255];  // fieldWidth is 8-bit: no allocation in the frame loop
    const std::string_view text(digits, FormatInto(value, fieldWidth, digits));
    if (GraphicsOpen() && FitsInBox(text)) {
        PaintKept(drawn, value, text, back, fore, boxX);
        // And what the drawing leaves besides the pixels, as above.
        SetColor(2);
        penX = static_cast<int16_t>(boxX + text.size() * advanceWidth[4]);
    } else {
        SelectFullScreen();
        SetViewPort(boxX, 1, static_cast<int16_t>(boxX + kBoxWidth - 1), kBoxHeight, true);
        ClearViewPort();
        SelectFullScreen();
        DrawText(boxX, 1, text);
        Keep(drawn, value, fieldWidth, back, fore, boxX);
    }
    RestoreSavedWindow();
    KeepEpoch(drawn);
}

std::string FormatField(int32_t value, uint8_t width) {
    std::string s(width, '0');
    FormatInto(value, width, s.data());
    return s;
}
