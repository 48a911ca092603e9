#include "parts/parts_local.h"

#include <SDL_opengl.h>

DemoPart greetingsPart;

namespace {
void load() {}
void unload() {}
void init() {}
int32_t update() { return 0; }
void render() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    presentFrame();
}
} // namespace

void registerGreetingsPart() { registerPart(&greetingsPart, load, unload, init, update, render); }
