// SPDX-License-Identifier: GPL-2.0-or-later
// Star selection and tracking: the selection box, the marker frame and follow mode.
#pragma once

#include <cstdint>

void ProbeSelection(int i, int16_t sx, int16_t sy);
void UpdateMarker(int16_t sx, int16_t sy);
void DropIfLost(int16_t sx, int16_t sy);
void DropTrack();
// The two rectangles, in the current drawing colour.
void DrawSelectionBox();
void DrawMarkerFrame(int16_t x, int16_t y);
