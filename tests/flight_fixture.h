// SPDX-License-Identifier: GPL-2.0-or-later
// A clean start for in-process tests: graphics open on VGA, every module at its start values.
#pragma once

#include <gtest/gtest.h>

#include "flight/flight.h"
#include "flight/state.h"
#include "dos/graphics.h"
#include "host/host.h"
#include "dos/keyboard.h"
#include "dos/speaker.h"
#include "flight/graphics_start.h"
#include "program/reset.h"

inline void OpenTestScreen(int16_t adapter = kAdapterVGA) {
    ResetGraphics();
    SetInstalledAdapter(adapter);
    int16_t driver = adapter, mode = 3;
    InitGraph(driver, mode, "");
    SetGraphMode(adapter == kAdapterCGA ? 4 : 0);
}

inline uint8_t ScreenAt(int x, int y) { return ScreenPixels()[y * kScreenWidth + x]; }

class FlightFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetToPowerOn();
        OpenTestScreen();
        SetHost(nullptr);
        SetFrameEndHandler(nullptr);
    }
    // The star-field viewport, as during the flight.
    static void StarField() { SetViewPort(0, 20, 600, 180, true); }
};
