#include "framework/framework.h"
#include "framework/present.h"

#include "gles/gles.h"

#include <algorithm>
#include <cassert>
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

// What loading got through, so that unloadAllParts unloads only what was
// loaded when a load fails.
struct LoadProgress {
    bool tracked = false;             // beginLoadingParts ran since the last unloadAllParts
    bool loaderLoaded = false;        // the loader part's load was called
    int32_t registryEnd = 0;          // the loads of registry entries below this were called
    LoadStep result = LoadStep::More; // Done or Failed once loading has stopped
    bool failed = false;
    std::string message; // the first failure's
};
LoadProgress loadProgress;

// The first registry entry from `from` on with a load of its own for
// loadNextPart; partCount when none is left.
int32_t nextPartToLoad(int32_t from) {
    while (from < partRegistry.partCount &&
           (partRegistry.parts[from] == loaderPart || !partRegistry.parts[from]->load))
        from++;
    return from;
}

// The entry of `part` in figures, made on first use; nullptr without
// figures or once the table is full.
PartFigures* figuresEntry(LoopFigures* figures, const DemoPart* part) {
    if (!figures) return nullptr;
    for (int32_t i = 0; i < figures->count; i++)
        if (figures->parts[i].part == part) return &figures->parts[i];
    if (figures->count == LoopFigures::kMaxEntries) return nullptr;
    PartFigures& added = figures->parts[figures->count++];
    added = PartFigures();
    added.part = part;
    return &added;
}

void count(PartFigures* entry, int32_t PartFigures::*field) {
    if (entry) ++(entry->*field);
}

// The back end's running totals in PartFigures' driver fields.
PartFigures driverTotals() {
    const GlesCounters c = glesCounters();
    PartFigures f;
    f.driverCalls = c.calls;
    f.draws = c.draws;
    f.programSwitches = c.programSwitches;
    f.uniformBytes = c.uniformBytes;
    f.bufferBytes = c.bufferBytes;
    return f;
}

void addDriverWork(PartFigures& to, const PartFigures& from, const PartFigures& until) {
    to.driverCalls += until.driverCalls - from.driverCalls;
    to.draws += until.draws - from.draws;
    to.programSwitches += until.programSwitches - from.programSwitches;
    to.uniformBytes += until.uniformBytes - from.uniformBytes;
    to.bufferBytes += until.bufferBytes - from.bufferBytes;
}
} // namespace

void reportLoadFailure(const char* message) {
    if (loadProgress.failed) return;
    loadProgress.failed = true;
    loadProgress.message = message ? message : "";
}

const char* loadFailureMessage() { return loadProgress.failed ? loadProgress.message.c_str() : nullptr; }

void setStepHook(void (*hook)()) { loopHooks.step = hook; }
StepHook stepHook() { return loopHooks.step; }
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

void beginLoadingParts() {
    loadProgress = LoadProgress();
    loadProgress.tracked = true;
}

LoadStep loadNextPart() {
    LoadProgress& p = loadProgress;
    assert(p.tracked && "beginLoadingParts first");
    if (p.result != LoadStep::More) return p.result;
    if (loaderPart && !p.loaderLoaded) {
        p.loaderLoaded = true;
        if (loaderPart->load) loaderPart->load();
        if (p.failed) return p.result = LoadStep::Failed;
        if (loaderPart->init) loaderPart->init();
    } else {
        const int32_t i = nextPartToLoad(p.registryEnd);
        if (i < partRegistry.partCount) {
            p.registryEnd = i + 1;
            partRegistry.parts[i]->load();
            if (p.failed) return p.result = LoadStep::Failed;
        }
    }
    if (nextPartToLoad(p.registryEnd) < partRegistry.partCount) return LoadStep::More;
    p.registryEnd = partRegistry.partCount;
    return p.result = LoadStep::Done;
}

int32_t loadAllParts() {
    beginLoadingParts();
    LoadStep step;
    do {
        step = loadNextPart();
    } while (step == LoadStep::More);
    return step == LoadStep::Failed ? 1 : 0;
}

MainLoop::MainLoop(LoopClock& clock, const LoopOptions& options)
    : clock_(clock), options_(options), lastMs_(clock.now() - std::max(0.0, options.behindMs)),
      frameRate_{clock.now()} {
    load_.sinceMs = clock.now();
}

void MainLoop::restartLoad() {
    load_ = StepLoad();
    load_.sinceMs = clock_.now();
}

MainLoop::~MainLoop() { closeSpan(); }

LoopPass MainLoop::tick() {
    if (ended_) return LoopPass::Ended;
    if (options_.maxSteps >= 0 && steps_ >= options_.maxSteps) return end();
    WindowMessage message;
    if (peekMessage(message)) {
        if (message.kind == MSG_QUIT) return end();
        dispatchMessage(message);
        return LoopPass::Ran;
    }
    if (pending_) return finishStep();

    if (options_.beforeStep) options_.beforeStep(options_.user, steps_);
    reportLateness(lastMs_ + double(framePeriod));
    follow(currentPart);
    count(figuresEntry(options_.figures, currentPart), &PartFigures::steps);
    if (currentPart->update && currentPart->update() != 0) {
        // Nothing could end the run once the window is gone.
        closeWindow();
        postQuitMessage();
        return stepDone(false);
    }
    return finishStep();
}

// The rest of the step after its update: late skip, or the wait (or a
// pending return) and render.
LoopPass MainLoop::finishStep() {
    const double dueMs = lastMs_ + double(framePeriod);
    const double nowMs = clock_.now();
    // A pending step was on time when its update ended; it turns late only
    // when the clock has moved a whole period past its due time since.
    const double lateMs = pending_ ? dueMs + double(framePeriod) : dueMs;
    const bool resumed = pending_;
    pending_ = false;
    bool drawn = false;
    if (nowMs >= lateMs) {
        // Late: keep the schedule, skip the frame.
        lastMs_ = dueMs;
        reportLateness(dueMs);
        if (loopHooks.step) loopHooks.step();
        PartFigures* entry = figuresEntry(options_.figures, currentPart);
        if (entry && entry->framesDrawn + entry->framesSkipped < PartFigures::kFirstFrames)
            entry->firstFramesSkipped++;
        count(entry, &PartFigures::framesSkipped);
        load_.skipped++;
    } else if (!clock_.canWait() && nowMs < dueMs) {
        if (resumed) idlePass_ = true;
        pending_ = true;
        return LoopPass::Waiting;
    } else {
        const bool roomy = clock_.canWait() ? dueMs - nowMs >= 0.5 * double(framePeriod) : idlePass_;
        if (roomy) load_.roomy++;
        if (resumed) {
            // The due time, not now: a 30 Hz schedule on a 60 Hz callback.
            lastMs_ = dueMs;
        } else {
            clock_.waitUntil(dueMs);
            lastMs_ = clock_.now();
        }
        reportLateness(dueMs);
        if (loopHooks.step) loopHooks.step();
        // Re-read: update or a sync callback may have handed over.
        if (currentPart->render) currentPart->render();
        count(figuresEntry(options_.figures, currentPart), &PartFigures::framesDrawn);
        drawn = true;
    }
    frameRate_.step(clock_.now(), drawn, framesPerSecond);
    return stepDone(drawn);
}

bool FrameRateCount::step(double nowMs, bool drawn, float& figure) {
    if (drawn) frames++;
    if (nowMs <= startMs + 1000.0) return false;
    figure = static_cast<float>(frames * 1000.0 / (nowMs - startMs));
    frames = 0;
    startMs = nowMs;
    return true;
}

LoopPass MainLoop::stepDone(bool drawn) {
    idlePass_ = false;
    load_.steps++;
    if (options_.afterStep) options_.afterStep(options_.user, steps_, drawn);
    steps_++;
    return LoopPass::Ran;
}

void MainLoop::reportLateness(double dueMs) {
    if (options_.lateBy) options_.lateBy(options_.user, std::max(0.0, clock_.now() - dueMs));
}

LoopPass MainLoop::end() {
    ended_ = true;
    pending_ = false;
    closeSpan();
    return LoopPass::Ended;
}

// Opens a span of wall and CPU time when a part becomes current; the span
// closes into that part's entry when another one does or the loop ends.
void MainLoop::follow(const DemoPart* current) {
    if (!options_.figures || (spanOpen_ && current == spanPart_)) return;
    closeSpan();
    spanOpen_ = true;
    spanPart_ = current;
    spanStartMs_ = clock_.now();
    spanStartCpuSeconds_ = processCpuSeconds();
    spanStartDriver_ = driverTotals();
}

void MainLoop::closeSpan() {
    if (!spanOpen_) return;
    spanOpen_ = false;
    if (PartFigures* e = figuresEntry(options_.figures, spanPart_)) {
        e->wallMs += clock_.now() - spanStartMs_;
        e->cpuSeconds += processCpuSeconds() - spanStartCpuSeconds_;
        addDriverWork(*e, spanStartDriver_, driverTotals());
    }
}

LoopPass runLoopFor(MainLoop& loop, float budgetMs) {
    const double startMs = loop.clock_.now();
    LoopPass pass;
    do {
        pass = loop.tick();
    } while (pass == LoopPass::Ran && loop.clock_.now() - startMs < budgetMs);
    return pass;
}

int32_t runMainLoop(LoopClock& clock, const LoopOptions& options) {
    MainLoop loop(clock, options);
    while (loop.tick() != LoopPass::Ended) {
    }
    return loop.steps();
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
