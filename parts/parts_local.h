// Registration of each part's record with its callbacks. Called only by
// the registration list in registry.cpp, which fixes the order.
#pragma once

#include "parts/parts.h"

void registerIntroPart();
void registerDataScenePart();
void registerHiddenMessagePart();
void registerPortraitScenePart();
void registerFlowersPart();
void registerTerminalScenePart();
void registerGreetingsPart();

// The data scene's live screen. While `on` is set (scene time above 350 and
// below 495) the hidden message renders its picture into `texture`, a
// 64 x 64 GL_RGB target owned by the data scene, instead of presenting a
// frame; the data scene shows it on its object "viktig_grej".
struct DataSceneScreen {
    int32_t on = 0;
    uint32_t texture = 0;
};
extern DataSceneScreen dataSceneScreen;

// Read-only views of part state, for tests and tools.
struct DataSceneView {
    float sceneTime;    // 0.2 per step
    float flash;        // opacity of the white cover
    float captionAlpha; // 0..1
    int32_t captionStep; // 0..10
};
DataSceneView dataSceneView();

struct HiddenMessageView {
    float partTime;        // 5 units per second of show time
    float backgroundAlpha; // of the part's own render settings
    int32_t viewportWidth; // of the part's own render settings
    int32_t viewportHeight;
    bool lineActive[3];
    int32_t lineLetters[3]; // letters of each line; 0 before init
};
HiddenMessageView hiddenMessageView();
