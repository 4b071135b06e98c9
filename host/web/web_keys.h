// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's key codes (KeyboardEvent.code) as PC keys, for the web host.
#pragma once

#include <string_view>

#include "host/pc_keys.h"

// The PC key at the place of the browser's physical key code; PcKey::None for keys the PC
// keyboard did not have (and for the Shift, Ctrl and Alt keys, which are modifiers).
PcKey PcKeyFromCode(std::string_view code);
