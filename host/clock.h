// SPDX-License-Identifier: GPL-2.0-or-later
// The flight's clock: the tick a frame is shown at and sounds for, whatever the host's pace.
#pragma once

constexpr int kTickRate = 70;  // frames a second: the VGA's 70 Hz refresh in the 640 x 200 mode
