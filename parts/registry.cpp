#include "parts/parts_local.h"

namespace {
// The one place that fixes the registry order. It decides only the order
// in which the non-loader parts are loaded and unloaded: the greetings,
// played last, come fifth, and the terminal scene and the flowers follow.
// The library is linked whole, so this runs in every program that links it.
struct PartRegistration {
    PartRegistration() {
        loaderPart = &introPart;
        currentPart = &introPart;
        registerIntroPart();
        registerDataScenePart();
        registerHiddenMessagePart();
        registerPortraitScenePart();
        registerGreetingsPart();
        registerTerminalScenePart();
        registerFlowersPart();
    }
};
PartRegistration partRegistration;
} // namespace
