// The keyboard commands: one command a call, further waiting keys thrown away.
#pragma once

// PC scan codes of the extended keys the flight knows.
constexpr unsigned char kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E,
                        kScanF5 = 0x3F, kScanF6 = 0x40, kScanF7 = 0x41, kScanF8 = 0x42,
                        kScanF9 = 0x43, kScanF10 = 0x44, kScanHome = 0x47, kScanUp = 0x48,
                        kScanPgUp = 0x49, kScanLeft = 0x4B, kScanRight = 0x4D, kScanEnd = 0x4F,
                        kScanDown = 0x50, kScanPgDn = 0x51, kScanCtrlLeft = 0x73,
                        kScanCtrlRight = 0x74;
constexpr unsigned char kKeyEsc = 27, kKeySpace = 32;

void HandleKey();
// The count's depth bands; never 0 (see docs/FIDELITY.md).
void SetBandSize();
