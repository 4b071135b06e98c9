// The instrument panel: labels, key help and the five numeric fields around the star field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/graphics.h"

extern bool panelHidden;    // start false; F10 switches it
extern uint8_t fieldWidth;  // start 4; 5 once the speed field has been shown
extern ViewPortType savedWindow;

// Field numbers.
constexpr uint8_t kFieldViewX = 0;
constexpr uint8_t kFieldViewY = 1;
constexpr uint8_t kFieldStarCount = 2;
constexpr uint8_t kFieldSpeed = 3;
constexpr uint8_t kFieldEnlarge = 4;

// The fixed text (constants): the label of each field and the three key help lines.
extern const std::string_view fieldLabels[5];
extern const std::string_view keyHelpLines[3];

void ResetPanel();
// Draws the labels and the key help in the current textColour at size 4, on the whole screen;
// the viewport found is put back with clipping on.
void DrawPanel();
// Redraws one field's number (field 0..4 only) in green at size 4, unless the panel is hidden
// or the speed field skips the value; the viewport found is put back with clipping on.
void ShowField(uint8_t field, int32_t value);
// Exactly width characters (short widths stay in the string's own buffer: no allocation).
std::string FormatField(int32_t value, uint8_t width);
void SelectFullScreen();
