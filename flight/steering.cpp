// SPDX-License-Identifier: GPL-2.0-or-later
// View steering: manual steps that wrap at the limits, and the automatic step towards the target.
#include "flight/steering.h"

#include "flight/state.h"
#include "panel/panel.h"

namespace {
int Abs(int v) { return v < 0 ? -v : v; }
int ManualStep(int baseStep) { return baseStep + flight.enlarge / flight.steerDivisor; }

// One manual step on one axis: move while the limit allows, else wrap to the other end.
void ManualMove(int16_t& offset, int direction, int baseStep, int16_t limit, int threshold,
                uint8_t field) {
    const bool canMove = direction < 0 ? offset > -limit : offset < limit;
    if (canMove)
        offset = static_cast<int16_t>(offset + direction * ManualStep(baseStep));
    else
        offset = static_cast<int16_t>(direction < 0 ? limit : -limit);
    if (Abs(offset) < threshold) flight.autoSteer = false;
    ShowField(field, offset);
}

// One automatic step on one axis: down if above the target, then up if (now) below it.
void AutoMove(int16_t& offset, int16_t target, int baseStep, int divisor) {
    if (offset > target) offset = static_cast<int16_t>(offset - (baseStep + Abs(offset) / divisor));
    if (offset < target) offset = static_cast<int16_t>(offset + (baseStep + Abs(offset) / divisor));
}
}  // namespace

void SetTarget(int16_t x, int16_t y) {
    flight.targetX = x;
    flight.targetY = y;
}

void SteerRight() {
    ManualMove(flight.viewX, -1, flight.steerStepX, flight.viewLimitX, 200, kFieldViewX);
}
void SteerLeft() {
    ManualMove(flight.viewX, +1, flight.steerStepX, flight.viewLimitX, 200, kFieldViewX);
}
void SteerDown() {
    ManualMove(flight.viewY, -1, flight.steerStepY, flight.viewLimitY, 80, kFieldViewY);
}
void SteerUp() {
    ManualMove(flight.viewY, +1, flight.steerStepY, flight.viewLimitY, 80, kFieldViewY);
}

void SteerStep() {
    FlightState& f = flight;
    AutoMove(f.viewX, f.targetX, f.steerStepX, 70);
    AutoMove(f.viewY, f.targetY, f.steerStepY, 200);
    ShowField(kFieldViewX, f.viewX);
    ShowField(kFieldViewY, f.viewY);
    // The magnitude is compared with the signed target: with a target below -3 (or -1 on y)
    // the steering never arrives and runs on.
    if (Abs(f.viewX) <= f.steerStepX + f.targetX && Abs(f.viewY) <= f.steerStepY + f.targetY) {
        f.autoSteer = false;
        f.viewX = f.targetX;
        f.viewY = f.targetY;
        ShowField(kFieldViewX, f.viewX);
        ShowField(kFieldViewY, f.viewY);
    }
}
