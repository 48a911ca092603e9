#include "framework/framework.h"

int32_t trianglesDrawn = 0;
int32_t meshesDrawn = 0;

namespace {
struct LoopHooks {
    void (*step)() = nullptr;
    void (*shutdown)() = nullptr;
};
LoopHooks loopHooks;
} // namespace

void setStepHook(void (*hook)()) { loopHooks.step = hook; }
void setShutdownHook(void (*hook)()) { loopHooks.shutdown = hook; }

int presentFrame() {
    int result = swapWindowBuffers();
    trianglesDrawn = 0;
    meshesDrawn = 0;
    return result;
}

void demoKeyHandler(const WindowMessage& message) {
    if (message.kind == MSG_KEY_DOWN && message.key == KEY_ESCAPE) postQuitMessage();
}

void loadAllParts() {
    if (loaderPart) {
        if (loaderPart->load) loaderPart->load();
        if (loaderPart->init) loaderPart->init();
    }
    for (int32_t i = 0; i < partRegistry.partCount; i++) {
        DemoPart* part = partRegistry.parts[i];
        if (part != loaderPart && part->load) part->load();
    }
}

int32_t runMainLoop(LoopClock& clock, const LoopOptions& options) {
    int32_t frames = 0;
    int32_t steps = 0;
    float last = clock.now();
    float fpsStart = clock.now();
    WindowMessage message;
    while (options.maxSteps < 0 || steps < options.maxSteps) {
        if (peekMessage(message)) {
            if (message.kind == MSG_QUIT) break;
            dispatchMessage(message);
            continue;
        }
        if (currentPart->update && currentPart->update() != 0) closeWindow();

        bool drawn = false;
        if (clock.now() >= last + framePeriod) {
            // Late: keep the schedule, skip the frame.
            last = last + framePeriod;
            if (loopHooks.step) loopHooks.step();
        } else {
            clock.waitUntil(last + framePeriod);
            last = clock.now();
            if (loopHooks.step) loopHooks.step();
            // Re-read: update or a sync callback may have handed over.
            if (currentPart->render) currentPart->render();
            frames++;
            drawn = true;
        }

        if (clock.now() > fpsStart + 1000.0f) {
            framesPerSecond = static_cast<float>(frames) * 1000.0f / (clock.now() - fpsStart);
            frames = 0;
            fpsStart = clock.now();
        }
        if (options.afterStep) options.afterStep(options.user, steps, drawn);
        steps++;
    }
    return steps;
}

void unloadAllParts() {
    for (int32_t i = 0; i < partRegistry.partCount; i++) {
        DemoPart* part = partRegistry.parts[i];
        if (part != loaderPart && part->unload) part->unload();
    }
    if (loaderPart && loaderPart->unload) loaderPart->unload();
    if (loopHooks.shutdown) loopHooks.shutdown();
}
