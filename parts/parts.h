// The show's seven demo parts. Each part's record is a global; the
// records enter the registry during static initialisation, in registry
// order (which is not the play order).
#pragma once

#include "framework/framework.h"

// Play order: intro, data scene, hidden message, portrait scene, flowers
// and water, terminal scene, greetings.
extern DemoPart introPart;
extern DemoPart dataScenePart;
extern DemoPart hiddenMessagePart;
extern DemoPart portraitScenePart;
extern DemoPart flowersPart;
extern DemoPart terminalScenePart;
extern DemoPart greetingsPart;
