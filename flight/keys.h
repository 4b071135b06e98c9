// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard commands: one command a call, further waiting keys thrown away.
#pragma once

#include <cstdint>

#include "host/pc_keys.h"

// The codes of the keys the flight knows, from the PC's key table.
constexpr uint8_t kScanF1 = PcScanCode(PcKey::F1), kScanF2 = PcScanCode(PcKey::F2),
                  kScanF3 = PcScanCode(PcKey::F3), kScanF4 = PcScanCode(PcKey::F4),
                  kScanF5 = PcScanCode(PcKey::F5), kScanF6 = PcScanCode(PcKey::F6),
                  kScanF7 = PcScanCode(PcKey::F7), kScanF8 = PcScanCode(PcKey::F8),
                  kScanF9 = PcScanCode(PcKey::F9), kScanF10 = PcScanCode(PcKey::F10),
                  kScanHome = PcScanCode(PcKey::Home), kScanUp = PcScanCode(PcKey::Up),
                  kScanPgUp = PcScanCode(PcKey::PageUp), kScanLeft = PcScanCode(PcKey::Left),
                  kScanRight = PcScanCode(PcKey::Right), kScanEnd = PcScanCode(PcKey::End),
                  kScanDown = PcScanCode(PcKey::Down), kScanPgDn = PcScanCode(PcKey::PageDown),
                  kScanCtrlLeft = PcScanCode(PcKey::Left, kPcCtrl),
                  kScanCtrlRight = PcScanCode(PcKey::Right, kPcCtrl);
constexpr uint8_t kKeyEsc = PcCharacter(PcKey::Escape), kKeySpace = PcCharacter(PcKey::Space);

void HandleKey();
// The count's depth bands; never 0 (see docs/FIDELITY.md).
void SetBandSize();
