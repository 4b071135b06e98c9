// SPDX-License-Identifier: GPL-2.0-or-later
// A fixture for tests of the frame end: the flight at power-on, and afterwards the frame end,
// the host and the keyboard as they were; the keys a frame end left waiting, read off.
#pragma once

#include <cstdint>
#include <vector>

#include "dos/keyboard.h"
#include "program/frame_end.h"
#include "tests/flight_fixture.h"

class FrameEndFixture : public FlightFixture {
protected:
    void TearDown() override {
        ResetFrameEnd();
        SetHost(nullptr);
        SetFrameEndHandler(nullptr);
        ResetKeyboard();
    }
    static std::vector<uint8_t> TakeQueue() {
        std::vector<uint8_t> bytes;
        while (KeyPressed()) bytes.push_back(ReadKey());
        return bytes;
    }
};
