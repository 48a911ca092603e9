#include "framework/framework.h"

#include <string>

int32_t trianglesDrawn = 0;
int32_t meshesDrawn = 0;

namespace {
struct LoopHooks {
    void (*step)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*present)() = nullptr;
};
LoopHooks loopHooks;

// What loadAllParts got through, so that unloadAllParts unloads only what
// was loaded when a load fails.
struct LoadProgress {
    bool tracked = false;      // loadAllParts ran since the last unloadAllParts
    bool loaderLoaded = false; // the loader part's load was called
    int32_t registryEnd = 0;   // the loads of registry entries below this were called
    bool failed = false;
    std::string message;       // the first failure's
};
LoadProgress loadProgress;

// Fills LoopFigures: opens a span of wall and CPU time when a part becomes
// current and closes it into that part's entry when another one does or
// the loop ends. Does nothing without figures.
class FigureRecorder {
  public:
    FigureRecorder(LoopFigures* figures, LoopClock& clock) : figures_(figures), clock_(clock) {}
    ~FigureRecorder() { closeSpan(); }

    // The entry of `part`, made on first use; nullptr without figures or
    // once the table is full.
    PartFigures* entry(const DemoPart* part) {
        if (!figures_) return nullptr;
        for (int32_t i = 0; i < figures_->count; i++)
            if (figures_->parts[i].part == part) return &figures_->parts[i];
        if (figures_->count == LoopFigures::kMaxEntries) return nullptr;
        PartFigures& added = figures_->parts[figures_->count++];
        added = PartFigures();
        added.part = part;
        return &added;
    }

    void follow(const DemoPart* current) {
        if (!figures_ || (spanOpen_ && current == spanPart_)) return;
        closeSpan();
        spanOpen_ = true;
        spanPart_ = current;
        spanStartMs_ = clock_.now();
        spanStartCpu_ = processCpuSeconds();
    }

  private:
    void closeSpan() {
        if (!spanOpen_) return;
        spanOpen_ = false;
        if (PartFigures* e = entry(spanPart_)) {
            e->wallMs += clock_.now() - spanStartMs_;
            e->cpuSeconds += processCpuSeconds() - spanStartCpu_;
        }
    }

    LoopFigures* figures_;
    LoopClock& clock_;
    bool spanOpen_ = false;
    const DemoPart* spanPart_ = nullptr;
    float spanStartMs_ = 0.0f;
    double spanStartCpu_ = 0.0;
};

void count(PartFigures* entry, int32_t PartFigures::*field) {
    if (entry) ++(entry->*field);
}
} // namespace

void reportLoadFailure(const char* message) {
    if (loadProgress.failed) return;
    loadProgress.failed = true;
    loadProgress.message = message ? message : "";
}

const char* loadFailureMessage() { return loadProgress.failed ? loadProgress.message.c_str() : nullptr; }

void setStepHook(void (*hook)()) { loopHooks.step = hook; }
void setShutdownHook(void (*hook)()) { loopHooks.shutdown = hook; }
void setPresentHook(void (*hook)()) { loopHooks.present = hook; }

int presentFrame() {
    if (loopHooks.present) loopHooks.present();
    int result = swapWindowBuffers();
    trianglesDrawn = 0;
    meshesDrawn = 0;
    return result;
}

void demoKeyHandler(const WindowMessage& message) {
    if (message.kind == MSG_KEY_DOWN && message.key == KEY_ESCAPE) postQuitMessage();
}

int32_t loadAllParts() {
    LoadProgress& p = loadProgress;
    p = LoadProgress();
    p.tracked = true;
    if (loaderPart) {
        p.loaderLoaded = true;
        if (loaderPart->load) loaderPart->load();
        if (p.failed) return 1;
        if (loaderPart->init) loaderPart->init();
    }
    for (int32_t i = 0; i < partRegistry.partCount; i++) {
        DemoPart* part = partRegistry.parts[i];
        p.registryEnd = i + 1;
        if (part != loaderPart && part->load) part->load();
        if (p.failed) return 1;
    }
    return 0;
}

int32_t runMainLoop(LoopClock& clock, const LoopOptions& options) {
    int32_t frames = 0;
    int32_t steps = 0;
    float last = clock.now();
    float fpsStart = clock.now();
    FigureRecorder figures(options.figures, clock);
    WindowMessage message;
    while (options.maxSteps < 0 || steps < options.maxSteps) {
        if (peekMessage(message)) {
            if (message.kind == MSG_QUIT) break;
            dispatchMessage(message);
            continue;
        }
        if (options.beforeStep) options.beforeStep(options.user, steps);
        figures.follow(currentPart);
        count(figures.entry(currentPart), &PartFigures::steps);
        if (currentPart->update && currentPart->update() != 0) {
            // Nothing could end the run once the window is gone.
            closeWindow();
            postQuitMessage();
            if (options.afterStep) options.afterStep(options.user, steps, false);
            steps++;
            continue;
        }

        bool drawn = false;
        if (clock.now() >= last + framePeriod) {
            // Late: keep the schedule, skip the frame.
            last = last + framePeriod;
            if (loopHooks.step) loopHooks.step();
            count(figures.entry(currentPart), &PartFigures::framesSkipped);
        } else {
            clock.waitUntil(last + framePeriod);
            last = clock.now();
            if (loopHooks.step) loopHooks.step();
            // Re-read: update or a sync callback may have handed over.
            if (currentPart->render) currentPart->render();
            count(figures.entry(currentPart), &PartFigures::framesDrawn);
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
    LoadProgress& p = loadProgress;
    const int32_t end = p.tracked ? p.registryEnd : partRegistry.partCount;
    const bool loader = p.tracked ? p.loaderLoaded : true;
    for (int32_t i = 0; i < end; i++) {
        DemoPart* part = partRegistry.parts[i];
        if (part != loaderPart && part->unload) part->unload();
    }
    if (loader && loaderPart && loaderPart->unload) loaderPart->unload();
    p.tracked = false;
    if (loopHooks.shutdown) loopHooks.shutdown();
}
