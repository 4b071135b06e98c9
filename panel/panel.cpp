// The instrument panel: the labels, the key help and the five numeric fields.
#include "panel/panel.h"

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

}  // namespace

void ResetPanel() {
    panelHidden = false;
    fieldWidth = 4;
    savedWindow = {0, 0, 0, 0, false};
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
    SelectFullScreen();
    SetFontSize(4);
    textColour = 2;
    const int16_t boxX = static_cast<int16_t>(100 * field + 40);
    SetViewPort(boxX, 1, static_cast<int16_t>(boxX + 35), 6, true);
    ClearViewPort();
    SelectFullScreen();
    char text[255];  // fieldWidth is 8-bit: no allocation in the frame loop
    DrawText(boxX, 1, std::string_view(text, FormatInto(value, fieldWidth, text)));
    RestoreSavedWindow();
}

std::string FormatField(int32_t value, uint8_t width) {
    std::string s(width, '0');
    FormatInto(value, width, s.data());
    return s;
}
