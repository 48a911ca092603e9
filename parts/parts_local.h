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
