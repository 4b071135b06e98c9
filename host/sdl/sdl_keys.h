// SPDX-License-Identifier: GPL-2.0-or-later
// SDL's keys and modifiers as the host-neutral PC keys (the header keeps SDL's types out).
#pragma once

#include <cstdint>

#include "host/pc_keys.h"

// An SDL key by its keycode (SDL_Keycode) and scancode (SDL_Scancode). A key whose keycode is
// a character of the US keyboard counts as that key, so letters follow the user's layout;
// every other key goes by its place on the keyboard, as the PC's scan codes did.
PcKey PcKeyFromSdl(int32_t keycode, int scancode);
// SDL's modifier state (SDL_Keymod) as kPcShift, kPcCtrl, kPcAlt, kPcCapsLock, kPcNumLock.
uint8_t PcModifiersFromSdl(uint16_t sdlModifiers);
// The key SDL calls by this name ("Left", "Keypad 8", "A"), for diagnostics and tests.
PcKey PcKeyFromSdlName(const char* name);
