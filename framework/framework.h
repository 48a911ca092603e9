// Demo framework: part records, the registry, the main loop, the clock,
// the frame counters and the project's random generator.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// One demo part: five plain callbacks, no context argument. A part keeps
// its state in its own static storage.
struct DemoPart {
    void (*load)() = nullptr;
    void (*unload)() = nullptr;
    void (*init)() = nullptr;      // each time the part is made current
    int32_t (*update)() = nullptr; // once per step; 0 to go on
    void (*render)() = nullptr;    // once per drawn frame
};

constexpr int32_t kMaxParts = 101; // the table has room for 101 records

struct PartRegistry {
    DemoPart* parts[kMaxParts] = {};
    int32_t partCount = 0;
};

extern PartRegistry partRegistry;
extern DemoPart* loaderPart;  // the Intro's record
extern DemoPart* currentPart; // written only by hand-overs

// Enters the record and stores the callbacks; refuses (returns the record
// untouched) once more than 100 records are registered.
DemoPart* registerPart(DemoPart* record, void (*load)(), void (*unload)(), void (*init)(),
                       int32_t (*update)(), void (*render)());

// Makes `next` current and calls its init.
void handOver(DemoPart* next);

// Timing figures shared with every part.
extern float framePeriod;     // milliseconds per update step (1000/30)
extern float framesPerSecond; // frames drawn per second over the last interval; 0 before the first

// Chooses the high-resolution counter, or the millisecond timer when there
// is none, and records the start reading.
void initClock();
float clockMilliseconds(); // since initClock
void setUpdateRate(float stepsPerSecond);
// Called once per step after update (and after the wait of an on-time
// step), before render. nullptr removes it.
void setStepHook(void (*hook)());
// Called once after every part has been unloaded. nullptr removes it.
void setShutdownHook(void (*hook)());
// Called by presentFrame before the swap: the place to copy an offscreen
// picture into the window. nullptr removes it.
void setPresentHook(void (*hook)());

// Time source of the main loop, in milliseconds.
struct LoopClock {
    virtual ~LoopClock() = default;
    virtual float now() = 0;
    // Returns once now() >= targetMs.
    virtual void waitUntil(float targetMs) = 0;
};

// clockMilliseconds. Its wait sleeps while the target is more than
// kSpinMilliseconds away and spins on the clock only for the rest, so a
// frame still starts within the clock's resolution of its time without
// keeping a processor busy. Needs initClock.
constexpr float kSpinMilliseconds = 2.0f;
LoopClock& realClock();

// Time moves only when waited on or advanced by hand. Without advance()
// every step is on time, draws, and moves time by exactly framePeriod.
struct SteppedClock final : LoopClock {
    float timeMs = 0.0f;
    float now() override { return timeMs; }
    void waitUntil(float targetMs) override {
        if (timeMs < targetMs) timeMs = targetMs;
    }
    void advance(float ms) { timeMs += ms; } // e.g. from a test's slow render
};

// Live figures of one part, gathered by runMainLoop when asked. A step
// counts for the part whose update it ran; its frame, drawn or skipped,
// for the part current when render is due (a hand-over in update gives
// the successor the step's frame).
struct PartFigures {
    const DemoPart* part = nullptr;
    int32_t steps = 0;
    int32_t framesDrawn = 0;
    int32_t framesSkipped = 0; // late steps
    float wallMs = 0.0f;       // loop clock time while it was current
    double cpuSeconds = 0.0;   // process CPU time (every thread) over the same spans
};

// One entry per part, in the order the parts first became current.
struct LoopFigures {
    static constexpr int32_t kMaxEntries = kMaxParts;
    PartFigures parts[kMaxEntries];
    int32_t count = 0;
};

struct LoopOptions {
    int32_t maxSteps = -1; // stop after this many steps; -1 runs until the quit message
    // Called after every step; drawn tells whether render ran. The frame
    // is still in GL_BACK on the offscreen driver, whose surface is single
    // buffered.
    void (*afterStep)(void* user, int32_t step, bool drawn) = nullptr;
    // Called before every step's update: the place to advance a fixed-step
    // music position or to make the step late (SteppedClock::advance).
    void (*beforeStep)(void* user, int32_t step) = nullptr;
    void* user = nullptr;
    LoopFigures* figures = nullptr; // filled in when given; left as found otherwise
};

// The entry point's steps, reusable without the dialog.
// Loader part's load and init, then every other part's load in registry
// order. Stops at the first load that reports a failure (the loader's init
// is then not called either) and returns 1; returns 0 when every load ran
// without one.
int32_t loadAllParts();
// The main loop: messages first, else one step (update, late skip or wait,
// step hook, render, frames-per-second). An update that returns non-zero
// closes the window and posts the quit message, which ends the loop at
// the next pass; that step draws nothing. Returns the number of steps run.
int32_t runMainLoop(LoopClock& clock, const LoopOptions& options = LoopOptions());
// Every other part's unload in registry order, the loader's last, then the
// shut-down hook. After loadAllParts only the parts whose load ran are
// unloaded; without it, every part is.
void unloadAllParts();

// The show's key handler: posts the quit message when Escape goes down.
void demoKeyHandler(const WindowMessage& message);

// Per-frame draw counters, reset by presentFrame.
extern int32_t trianglesDrawn;
extern int32_t meshesDrawn;

// Swaps the buffers and resets the draw counters. Returns the swap's result
// (0, or -1 without a window).
int presentFrame();

// A part's load calls this when something it needs is missing (a scene, a
// camera or another object it uses unconditionally, the scroll text), then
// returns at once. The entry point shows the message in the "ERROR" box,
// unloads the parts whose load ran and exits non-zero. The first message
// since loadAllParts started is kept; later ones are ignored.
void reportLoadFailure(const char* message);
// The kept message, or nullptr when no load has failed.
const char* loadFailureMessage();

// The project's random generator: rand()'s range, 0..32767, one shared
// sequence seeded at start so captures are reproducible.
constexpr int32_t kRandomMax = 32767;
void seedRandom(uint32_t seed);
int32_t randomInt(); // 0..32767
