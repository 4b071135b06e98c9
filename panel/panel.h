// SPDX-License-Identifier: GPL-2.0-or-later
// The instrument panel: labels, key help and the five numeric fields around the star field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/graphics.h"

// Field numbers.
constexpr uint8_t kFieldViewX = 0;
constexpr uint8_t kFieldViewY = 1;
constexpr uint8_t kFieldStarCount = 2;
constexpr uint8_t kFieldSpeed = 3;
constexpr uint8_t kFieldEnlarge = 4;

// The fixed text (constants): the label of each field and the three key help lines.
extern const std::string_view fieldLabels[5];
extern const std::string_view keyHelpLines[3];

// Draws the labels and the key help in the current textColour at size 4, on the whole screen;
// the viewport found is put back with clipping on.
void DrawPanel();
// Redraws one field's number (field 0..4 only) in green at size 4, unless the panel is hidden
// or the speed field skips the value; the viewport found is put back with clipping on.
void ShowField(uint8_t field, int32_t value);
// Exactly width characters (short widths stay in the string's own buffer: no allocation).
std::string FormatField(int32_t value, uint8_t width);
void SelectFullScreen();

namespace panel_detail {
// What ShowField last drew in a field's box (see panel.cpp).
constexpr int kBoxWidth = 36, kBoxHeight = 6, kMaxKeptWidth = 5;
struct DrawnField {
    bool kept = false;
    uint8_t width = 0;
    int32_t value = 0;
    uint8_t back = 0, fore = 0;
    uint8_t box[kBoxHeight][kBoxWidth] = {};
    // Whether ShowField ended with the clip rectangle below the top strip, and the strip's
    // epoch then: while it is unchanged, the box still holds what ShowField left.
    bool epochKept = false;
    uint32_t epoch = 0;
};
}  // namespace panel_detail

// The panel's state, with its start values.
struct PanelState {
    bool hidden = false;                             // F10 switches it
    uint8_t fieldWidth = 4;                          // 5 once the speed field has been shown
    ViewPortType savedWindow = {0, 0, 0, 0, false};  // the viewport DrawPanel found
    panel_detail::DrawnField drawn[5];               // the fields as last drawn
};
extern PanelState panel;
// The state's parts by the names the flight uses.
inline constexpr bool& panelHidden = panel.hidden;
inline constexpr uint8_t& fieldWidth = panel.fieldWidth;
inline constexpr ViewPortType& savedWindow = panel.savedWindow;

inline void ResetPanel() { panel = {}; }
