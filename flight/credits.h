// SPDX-License-Identifier: GPL-2.0-or-later
// The opening credits: four lines rising through the star field while the ship accelerates.
#pragma once

void DrawCredits();
