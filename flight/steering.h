// SPDX-License-Identifier: GPL-2.0-or-later
// View steering: the manual one-step moves of the view offset and the automatic steering step.
#pragma once

#include <cstdint>

void SetTarget(int16_t x, int16_t y);
void SteerRight();
void SteerLeft();
void SteerDown();
void SteerUp();
void SteerStep();
