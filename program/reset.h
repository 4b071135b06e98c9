// SPDX-License-Identifier: GPL-2.0-or-later
// The reset of every module to its start values, as at power-on: for a restart and for tests.
#pragma once

// Nothing opened, VGA installed, the flight, font, panel, keyboard, speaker, frame count and
// frame end as new.
void ResetToPowerOn();
