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

// The count behind framesPerSecond: frames drawn over an interval that
// ends at the first step more than a second after it began.
struct FrameRateCount {
    double startMs = 0.0; // loop clock time the interval began
    int32_t frames = 0;   // drawn in it so far
    // Counts a step at nowMs, drawn or not. When it ends the interval,
    // sets figure to its frames per second, starts the next one and
    // returns true.
    bool step(double nowMs, bool drawn, float& figure);
};

// Chooses the high-resolution counter, or the millisecond timer when there
// is none, and records the start reading.
void initClock();
double clockMilliseconds(); // since initClock; a double keeps microseconds for years
void setUpdateRate(float stepsPerSecond);
// Called once per step after update (and after the wait of an on-time
// step), before render. nullptr removes it.
void setStepHook(void (*hook)());
// The hook setStepHook installed last, or nullptr: a program may chain its
// own after it.
using StepHook = void (*)();
StepHook stepHook();
// Called once after every part has been unloaded. nullptr removes it.
void setShutdownHook(void (*hook)());
// Called by presentFrame before the swap: the place to copy an offscreen
// picture into the window. nullptr removes it.
void setPresentHook(void (*hook)());

// Time source of the main loop, in milliseconds.
struct LoopClock {
    virtual ~LoopClock() = default;
    virtual double now() = 0;
    // Returns once now() >= targetMs. Never called when canWait() is false.
    virtual void waitUntil(double targetMs) = 0;
    // False where the thread must not block (the browser's, driven by a
    // frame callback): a step whose frame is not yet due then leaves
    // MainLoop::tick with LoopPass::Waiting.
    virtual bool canWait() const { return true; }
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
    double timeMs = 0.0;
    double now() override { return timeMs; }
    void waitUntil(double targetMs) override {
        if (timeMs < targetMs) timeMs = targetMs;
    }
    void advance(double ms) { timeMs += ms; } // e.g. from a test's slow render
};

// Live figures of one part, gathered by the main loop when asked. A step
// counts for the part whose update it ran; its frame, drawn or skipped,
// for the part current when render is due (a hand-over in update gives
// the successor the step's frame).
struct PartFigures {
    const DemoPart* part = nullptr;
    int32_t steps = 0;
    int32_t framesDrawn = 0;
    int32_t framesSkipped = 0; // late steps
    // Of the part's first kFirstFrames frames, those skipped: the stall of
    // a part's start (first draws, programs and textures made on first use).
    static constexpr int32_t kFirstFrames = 10;
    int32_t firstFramesSkipped = 0;
    double wallMs = 0.0;       // loop clock time while it was current
    double cpuSeconds = 0.0;   // process CPU time (every thread) over the same spans
    // What the GL ES back end sent to the driver over the same spans (its
    // glesCounters); zero on the OpenGL 1.1 path.
    uint64_t driverCalls = 0;
    uint64_t draws = 0;           // glDrawArrays and glDrawElements
    uint64_t programSwitches = 0; // glUseProgram
    uint64_t uniformBytes = 0;
    uint64_t bufferBytes = 0;
};

// One entry per part, in the order the parts first became current.
struct LoopFigures {
    static constexpr int32_t kMaxEntries = kMaxParts;
    PartFigures parts[kMaxEntries];
    int32_t count = 0;
};

// How much room the steps of a stretch of live play left, for the
// automatic render size. A drawn step had room to spare when the loop
// waited half a period or more for its frame (a clock that can wait), or
// when a whole pass of the frame callback went by with nothing to do
// before its frame was due (a clock that cannot wait).
struct StepLoad {
    int32_t steps = 0;   // steps finished
    int32_t skipped = 0; // of them late: no frame drawn
    int32_t roomy = 0;   // of them drawn with room to spare
    double sinceMs = 0;  // loop clock time when the stretch began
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
    // Called before every step's update and again before its step hook,
    // with how far the clock is past the step's due time (0 while it is
    // not yet due): the place to make the music report the time of the
    // step itself (setMusicTimeBehind), not the time it runs at.
    void (*lateBy)(void* user, double lateMs) = nullptr;
    void* user = nullptr;
    LoopFigures* figures = nullptr; // filled in when given; left as found otherwise
    // The schedule starts this long before the loop is made (ms, 0 or
    // more): the steps that fell due meanwhile run late, without drawing,
    // until the loop catches up with its clock.
    double behindMs = 0.0;
};

// The entry point's steps, reusable without the dialog.
// Loader part's load and init, then every other part's load in registry
// order. Stops at the first load that reports a failure (the loader's init
// is then not called either) and returns 1; returns 0 when every load ran
// without one. Same as beginLoadingParts, then loadNextPart until it
// returns Done or Failed.
int32_t loadAllParts();

// Loading in stages, one per call, so that a caller that must not block
// (the browser) can present the loader's splash before the rest loads.
enum class LoadStep {
    More,   // further parts are waiting to be loaded
    Done,   // every load has run
    Failed, // a load reported a failure (loadFailureMessage); nothing more is loaded
};
// Forgets the previous loading's progress and failure message.
void beginLoadingParts();
// The first call runs the loader part's load and, unless it failed, its
// init; each later call runs the load of the next other part in registry
// order. Done and Failed are returned again by every further call. Needs
// beginLoadingParts first.
LoadStep loadNextPart();

// One tick's outcome.
enum class LoopPass {
    Ran,     // a message was handled or a step finished: tick again
    Waiting, // a step's update has run and its frame is not yet due (only
             // with a clock that cannot wait): tick again later
    Ended,   // the quit message or maxSteps; every later tick returns Ended
};

// The main loop's state, advanced one pass per tick. A pass handles one
// waiting message, or runs one step (update, late skip or wait, step
// hook, render, frames-per-second, afterStep), or ends the loop. A step
// is on time when its update ends before its frame is due, one framePeriod
// after the previous step's; late, it keeps the schedule and skips its
// frame. An update that returns non-zero closes the window and posts the
// quit message, which ends the loop at the next pass; that step draws
// nothing.
//
// With a clock that cannot wait, a step whose update ended early stays
// pending across ticks: each tick handles a waiting message first (the
// quit message drops the pending step), then draws the step once its time
// has come, as of its due time, so the schedule does not drift with the
// callback's rate. Resumed a whole period or more after that time (a
// hidden browser page), it is late, and so are the following steps until
// they catch up with the clock.
struct MainLoop {
    explicit MainLoop(LoopClock& clock, const LoopOptions& options = LoopOptions());
    ~MainLoop(); // closes the figures' span if the loop has not ended
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    LoopPass tick();
    int32_t steps() const { return steps_; } // steps finished; a pending one is not counted yet
    // The stretch since the loop began or restartLoad was last called.
    const StepLoad& load() const { return load_; }
    void restartLoad();

  private:
    friend LoopPass runLoopFor(MainLoop& loop, float budgetMs);
    LoopPass finishStep();
    LoopPass stepDone(bool drawn);
    LoopPass end();
    void reportLateness(double dueMs);
    void follow(const DemoPart* current);
    void closeSpan();

    LoopClock& clock_;
    LoopOptions options_;
    int32_t steps_ = 0;
    double lastMs_ = 0.0; // the previous step's frame time; the next is due framePeriod later
    FrameRateCount frameRate_;
    bool pending_ = false; // the current step's update has run, its frame has not
    bool idlePass_ = false; // a pass found the pending step not yet due
    StepLoad load_;
    bool ended_ = false;
    // The figures' open span: spanPart_ current since spanStartMs_.
    bool spanOpen_ = false;
    const DemoPart* spanPart_ = nullptr;
    double spanStartMs_ = 0.0;
    double spanStartCpuSeconds_ = 0.0;
    PartFigures spanStartDriver_; // the back end's running totals when the span opened
};

// Ticks until one returns Waiting or Ended, or until budgetMs of loop
// clock time has passed since the call; at least once. Returns the last
// pass: Ran when the budget ran out first. A frame callback's share of a
// long catch-up.
LoopPass runLoopFor(MainLoop& loop, float budgetMs);

// MainLoop ticked until it ends. Returns the number of steps run. A clock
// that cannot wait makes it poll the clock until each frame is due.
int32_t runMainLoop(LoopClock& clock, const LoopOptions& options = LoopOptions());
// Every other part's unload in registry order, the loader's last, then the
// shut-down hook. After loadAllParts or loadNextPart only the parts whose
// load ran are unloaded; without them, every part is.
void unloadAllParts();

// The show's key handler: posts the quit message when Escape goes down.
void demoKeyHandler(const WindowMessage& message);

// A part's load calls this when something it needs is missing (a scene, a
// camera or another object it uses unconditionally, the scroll text), then
// returns at once. The entry point shows the message in the "ERROR" box,
// unloads the parts whose load ran and exits non-zero. The first message
// since loading began (beginLoadingParts) is kept; later ones are ignored.
void reportLoadFailure(const char* message);
// The kept message, or nullptr when no load has failed.
const char* loadFailureMessage();

// The project's random generator: rand()'s range, 0..32767, one shared
// sequence seeded at start so captures are reproducible.
constexpr int32_t kRandomMax = 32767;
void seedRandom(uint32_t seed);
int32_t randomInt(); // 0..32767
