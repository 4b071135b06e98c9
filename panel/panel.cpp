// The instrument panel: the labels, the key help and the five numeric fields.
#include "panel/panel.h"

#include <cstring>

#include "font/font.h"

bool panelHidden = false;
uint8_t fieldWidth = 4;
ViewPortType savedWindow = {0, 0, 0, 0, false};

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
// text, the background and text colours as stored, and the box straight after. A number of
// at most 5 digits lies wholly inside its box, which ShowField clears first, so the box
// after a redraw depends on the text and the colours alone: where the box still holds what
// the same text in the same colours left, a redraw would store exactly what is there.
using namespace panel_detail;
DrawnField drawnFields[5];

const uint8_t* BoxRow(int16_t boxX, int row) {
    return ScreenPixels() + (1 + row) * kScreenWidth + boxX;
}

bool StillShown(const DrawnField& drawn, std::string_view text, uint8_t back, uint8_t fore,
                int16_t boxX) {
    if (!drawn.kept || drawn.width != text.size() || drawn.back != back || drawn.fore != fore ||
        std::memcmp(drawn.text, text.data(), text.size()) != 0)
        return false;
    for (int row = 0; row < kBoxHeight; ++row)
        if (std::memcmp(drawn.box[row], BoxRow(boxX, row), kBoxWidth) != 0) return false;
    return true;
}

void Keep(DrawnField& drawn, std::string_view text, uint8_t back, uint8_t fore, int16_t boxX) {
    drawn.kept = text.size() <= kMaxKeptWidth;
    if (!drawn.kept) return;
    drawn.width = static_cast<uint8_t>(text.size());
    std::memcpy(drawn.text, text.data(), text.size());
    drawn.back = back;
    drawn.fore = fore;
    for (int row = 0; row < kBoxHeight; ++row)
        std::memcpy(drawn.box[row], BoxRow(boxX, row), kBoxWidth);
}

}  // namespace

void ResetPanel() {
    panelHidden = false;
    fieldWidth = 4;
    savedWindow = {0, 0, 0, 0, false};
    for (DrawnField& drawn : drawnFields) drawn = {};
}

void SavePanelDrawing(PanelDrawing& drawing) {
    for (int field = 0; field < 5; ++field) drawing.fields[field] = drawnFields[field];
}

void RestorePanelDrawing(const PanelDrawing& drawing) {
    for (int field = 0; field < 5; ++field) drawnFields[field] = drawing.fields[field];
}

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
    char digits[255];  // fieldWidth is 8-bit: no allocation in the frame loop
    const std::string_view text(digits, FormatInto(value, fieldWidth, digits));
    const uint8_t back = graphics_detail::pixelPath.colourMap[GetBkColor() & 15];
    const uint8_t fore = graphics_detail::pixelPath.colourMap[2];
    DrawnField& drawn = drawnFields[field];
    if (StillShown(drawn, text, back, fore, boxX)) {
        // Only what the drawing leaves besides the pixels: the drawing colour of the glyphs
        // and the text pen after the last cell. The viewport goes back as after drawing (the
        // whole screen in between would leave nothing behind).
        SetColor(2);
        penX = static_cast<int16_t>(boxX + text.size() * advanceWidth[4]);
    } else {
        SelectFullScreen();
        SetViewPort(boxX, 1, static_cast<int16_t>(boxX + kBoxWidth - 1), kBoxHeight, true);
        ClearViewPort();
        SelectFullScreen();
        DrawText(boxX, 1, text);
        Keep(drawn, text, back, fore, boxX);
    }
    RestoreSavedWindow();
}

std::string FormatField(int32_t value, uint8_t width) {
    std::string s(width, '0');
    FormatInto(value, width, s.data());
    return s;
}
