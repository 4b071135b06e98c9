// Saving every module's state at a frame end and putting it back.
#include "flight/saved_moment.h"

#include "flight/catalogue.h"
#include "font/font.h"
#include "host/host.h"
#include "panel/panel.h"
#include "flight/graphics_start.h"

void SaveMoment(SavedMoment& s) {
    s.flight = flight;
    s.randomSeed = randomSeed;
    s.fontSize = fontSize;
    s.textColour = textColour;
    s.fontPenX = penX;
    s.panelHidden = panelHidden;
    s.fieldWidth = fieldWidth;
    s.savedWindow = savedWindow;
    SavePanelDrawing(s.panelDrawing);
    s.graphDriver = graphDriver;
    s.graphMode = graphMode;
    s.frameNumber = FrameNumber();
    SaveGraphics(s.graphics);
    SaveKeyboard(s.keyboard);
    SaveSpeaker(s.speaker);
}

void RestoreMoment(const SavedMoment& s) {
    flight = s.flight;
    randomSeed = s.randomSeed;
    fontSize = s.fontSize;
    textColour = s.textColour;
    penX = s.fontPenX;
    panelHidden = s.panelHidden;
    fieldWidth = s.fieldWidth;
    savedWindow = s.savedWindow;
    RestorePanelDrawing(s.panelDrawing);
    graphDriver = s.graphDriver;
    graphMode = s.graphMode;
    SetFrameNumber(s.frameNumber);
    RestoreGraphics(s.graphics);
    RestoreKeyboard(s.keyboard);
    RestoreSpeaker(s.speaker);
}
