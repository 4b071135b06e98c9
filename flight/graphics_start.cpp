// SPDX-License-Identifier: GPL-2.0-or-later
// Opening the graphics screen: detection, the open, the 640 x 200 mode, black and white.
#include "flight/graphics_start.h"

#include "dos/console.h"
#include "dos/graphics.h"
#include "dos/process.h"
#include "host/host.h"

GraphicsStart graphicsStart;

void StartGraphics() {
    DetectGraph(graphDriver, graphMode);
    graphMode = 3;
    InitGraph(graphDriver, graphMode, "egavga.bgi");
    // A failed open leaves a negative code or the adapter number in graphDriver, so mode 0 is
    // asked for then, and that call itself ends the process with the "not initialized" line.
    if (graphDriver == kAdapterCGA)
        SetGraphMode(4);
    else
        SetGraphMode(0);
    const int16_t code = GraphResult();
    if (code != grOk) {
        WriteConsoleLine(GraphErrorMsg(code));
        Exit(1);
    }
    SetBkColor(0);
    SetColor(15);
    ClearDevice();
}
