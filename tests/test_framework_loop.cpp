// Registry, hand-over, entry-point steps and the main loop, driven by a
// stepped clock without a window.
#include "framework/framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Every callback appends one token to the trace: "A.update", "hook", ...
std::string trace;
SteppedClock* clock_ = nullptr;
float renderCostMs = 0.0f; // clock time that each render takes
int quitAfterUpdates = -1;
int closeAtUpdate = -1;    // aUpdate returns 1 (asks to close the window) at this update
int handOverAtUpdate = -1; // aUpdate hands over to B at this update
int updates = 0;
int renders = 0;
DemoPart partA, partB, partL;

void note(const char* token) {
    if (!trace.empty()) trace += ' ';
    trace += token;
}

void aLoad() { note("A.load"); }
void aUnload() { note("A.unload"); }
void aInit() { note("A.init"); }
int32_t aUpdate() {
    note("A.update");
    updates++;
    if (quitAfterUpdates == updates) demoKeyHandler({MSG_KEY_DOWN, KEY_ESCAPE});
    if (handOverAtUpdate == updates) handOver(&partB);
    return closeAtUpdate == updates ? 1 : 0;
}
void aRender() {
    note("A.render");
    renders++;
    if (clock_) clock_->advance(renderCostMs);
}
void bLoad() { note("B.load"); }
void bUnload() { note("B.unload"); }
void bInit() { note("B.init"); }
int32_t bUpdate() {
    note("B.update");
    return 0;
}
void bRender() { note("B.render"); }
void lLoad() { note("L.load"); }
void lUnload() { note("L.unload"); }
void lInit() { note("L.init"); }
int32_t lUpdate() {
    note("L.update");
    return 0;
}
void lRender() { note("L.render"); }
int32_t handOverUpdate() {
    note("L.update");
    handOver(&partB);
    return 0;
}
void stepHook() { note("hook"); }
void shutdownHook() { note("shutdown"); }

class LoopTest : public testing::Test {
  protected:
    SteppedClock clock;
    void SetUp() override {
        partRegistry = PartRegistry();
        trace.clear();
        clock.timeMs = 0.0;
        clock_ = &clock;
        renderCostMs = 0.0f;
        quitAfterUpdates = -1;
        closeAtUpdate = handOverAtUpdate = -1;
        updates = renders = 0;
        framesPerSecond = 0.0f;
        setUpdateRate(30);
        setStepHook(nullptr);
        setShutdownHook(nullptr);
        // Registry order: A, the loader L, B.
        registerPart(&partA, aLoad, aUnload, aInit, aUpdate, aRender);
        registerPart(&partL, lLoad, lUnload, lInit, lUpdate, lRender);
        registerPart(&partB, bLoad, bUnload, bInit, bUpdate, bRender);
        loaderPart = &partL;
        currentPart = &partA;
    }
    void TearDown() override {
        clock_ = nullptr;
        setStepHook(nullptr);
        setShutdownHook(nullptr);
    }
    int32_t run(int32_t steps) {
        LoopOptions options;
        options.maxSteps = steps;
        return runMainLoop(clock, options);
    }
};

void noop() {}
int32_t zero() { return 0; }
} // namespace

TEST(Registry, AcceptsTheHundredAndFirstRecordAndRefusesTheNext) {
    partRegistry = PartRegistry();
    static DemoPart records[102];
    for (int i = 0; i < 101; i++) {
        EXPECT_EQ(registerPart(&records[i], noop, noop, noop, zero, noop), &records[i]);
    }
    EXPECT_EQ(partRegistry.partCount, 101);
    EXPECT_EQ(partRegistry.parts[100], &records[100]);
    EXPECT_EQ(records[100].render, noop);

    EXPECT_EQ(registerPart(&records[101], noop, noop, noop, zero, noop), &records[101]);
    EXPECT_EQ(partRegistry.partCount, 101);
    EXPECT_EQ(records[101].load, nullptr);
    EXPECT_EQ(records[101].update, nullptr);
    partRegistry = PartRegistry();
}

TEST_F(LoopTest, LoadsTheLoaderFirstAndUnloadsItLastThenTheShutdownHook) {
    setShutdownHook(shutdownHook);
    loadAllParts();
    unloadAllParts();
    EXPECT_EQ(trace, "L.load L.init A.load B.load A.unload B.unload L.unload shutdown");
}

TEST_F(LoopTest, StepHookRunsAfterUpdateAndBeforeRender) {
    setStepHook(stepHook);
    EXPECT_EQ(run(2), 2);
    EXPECT_EQ(trace, "A.update hook A.render A.update hook A.render");
}

TEST_F(LoopTest, LateStepsRunTheHookButDrawNothing) {
    setStepHook(stepHook);
    renderCostMs = 50.0f;
    LoopOptions options;
    options.maxSteps = 3;
    options.user = &trace;
    options.afterStep = [](void* user, int32_t step, bool drawn) {
        *static_cast<std::string*>(user) += " after" + std::to_string(step) + (drawn ? "+" : "-");
    };
    runMainLoop(clock, options);
    EXPECT_EQ(trace, "A.update hook A.render after0+ A.update hook after1- A.update hook A.render after2+");
}

TEST_F(LoopTest, BeforeStepRunsFirstAndCanMakeTheStepLate) {
    setStepHook(stepHook);
    LoopOptions options;
    options.maxSteps = 3;
    options.user = &clock;
    // Step 1 is made late by moving the clock one period ahead of the schedule.
    options.beforeStep = [](void* user, int32_t step) {
        note(("before" + std::to_string(step)).c_str());
        if (step == 1) static_cast<SteppedClock*>(user)->advance(framePeriod);
    };
    runMainLoop(clock, options);
    EXPECT_EQ(trace, "before0 A.update hook A.render before1 A.update hook before2 A.update hook A.render");
}

TEST_F(LoopTest, HandOverInUpdateDrawsTheSuccessorInTheSameStep) {
    partL.update = handOverUpdate;
    currentPart = &partL;
    setStepHook(stepHook);
    run(2);
    EXPECT_EQ(trace, "L.update B.init hook B.render B.update hook B.render");
    EXPECT_EQ(currentPart, &partB);
}

TEST_F(LoopTest, FastFramesDrawEveryStepAtThirtyPerSecond) {
    EXPECT_EQ(run(90), 90);
    EXPECT_EQ(updates, 90);
    EXPECT_EQ(renders, 90);
    EXPECT_NEAR(clock.now(), 3000.0f, 0.1f);
    EXPECT_NEAR(framesPerSecond, 30.0f, 0.5f);
}

TEST_F(LoopTest, SlowFramesSkipDrawingButKeepThirtyUpdatesPerSecond) {
    struct Case {
        float renderMs;
        float fps; // expected drawn frames per second
    };
    for (Case c : {Case{50.0f, 15.0f}, Case{100.0f, 7.5f}, Case{40.0f, 15.0f}}) {
        SetUp();
        renderCostMs = c.renderMs;
        run(300);
        SCOPED_TRACE(c.renderMs);
        EXPECT_EQ(updates, 300);
        // 300 steps of 1/30 s take 10 s of clock time, give or take the
        // last frame's overrun.
        EXPECT_NEAR(clock.now(), 10000.0f, c.renderMs + 1.0f);
        EXPECT_LT(renders, updates);
        EXPECT_NEAR(framesPerSecond, c.fps, 1.0f);
    }
}

TEST_F(LoopTest, EscapeEndsTheLoopBeforeTheNextStep) {
    quitAfterUpdates = 3;
    EXPECT_EQ(run(-1), 3);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(renders, 3);
}

TEST_F(LoopTest, AnUpdateThatAsksToCloseEndsTheLoopWithoutDrawing) {
    closeAtUpdate = 3;
    EXPECT_EQ(run(-1), 3);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(renders, 2);
}

TEST_F(LoopTest, FiguresCountEachPartsStepsFramesAndTime) {
    // A's frames take 50 ms: it draws every other step. Its fourth update
    // hands over to B, which draws that (late) step's frame slot: skipped.
    renderCostMs = 50.0f;
    handOverAtUpdate = 4;
    LoopFigures figures;
    LoopOptions options;
    options.maxSteps = 6;
    options.figures = &figures;
    EXPECT_EQ(runMainLoop(clock, options), 6);

    ASSERT_EQ(figures.count, 2);
    const PartFigures& a = figures.parts[0];
    const PartFigures& b = figures.parts[1];
    EXPECT_EQ(a.part, &partA);
    EXPECT_EQ(b.part, &partB);
    EXPECT_EQ(a.steps, 4);
    EXPECT_EQ(a.framesDrawn, 2);
    EXPECT_EQ(a.framesSkipped, 1);
    EXPECT_EQ(b.steps, 2);
    EXPECT_EQ(b.framesDrawn, 2);
    EXPECT_EQ(b.framesSkipped, 1);
    EXPECT_EQ(a.firstFramesSkipped, 1);
    EXPECT_EQ(b.firstFramesSkipped, 1);
    // A: draws at 33.3 (until 83.3), skips, draws at 100 (until 150), hands
    // over; B then draws at 166.7 and 200.
    EXPECT_NEAR(a.wallMs, 150.0f, 0.01f);
    EXPECT_NEAR(b.wallMs, 50.0f, 0.01f);
    EXPECT_GE(a.cpuSeconds, 0.0);
    EXPECT_GE(b.cpuSeconds, 0.0);
}

TEST_F(LoopTest, OtherKeysDoNotEndTheLoop) {
    demoKeyHandler({MSG_KEY_UP, KEY_ESCAPE});
    demoKeyHandler({MSG_KEY_DOWN, 'Q'});
    EXPECT_EQ(run(5), 5);
}

// The browser's clock: time moves only between frame callbacks (and by a
// test's slow render or update), and the loop must never wait on it.
struct CallbackClock final : LoopClock {
    SteppedClock& time;
    explicit CallbackClock(SteppedClock& t) : time(t) {}
    double now() override { return time.timeMs; }
    void waitUntil(double) override { ADD_FAILURE() << "waited on a clock that cannot wait"; }
    bool canWait() const override { return false; }
};

TEST_F(LoopTest, WithoutWaitingAStepStaysPendingUntilItsFrameIsDue) {
    setStepHook(stepHook);
    CallbackClock callbacks(clock);
    MainLoop loop(callbacks);
    EXPECT_EQ(loop.tick(), LoopPass::Waiting);
    EXPECT_EQ(loop.tick(), LoopPass::Waiting);
    clock.timeMs = framePeriod - 0.5f;
    EXPECT_EQ(loop.tick(), LoopPass::Waiting);
    EXPECT_EQ(trace, "A.update") << "one update per step, however many ticks it waits";
    EXPECT_EQ(loop.steps(), 0);

    // Resumed 20 ms after its due time: drawn, and the next step is due one
    // period after that due time, not after the resume.
    clock.timeMs = framePeriod + 20.0f;
    EXPECT_EQ(loop.tick(), LoopPass::Ran);
    EXPECT_EQ(loop.steps(), 1);
    EXPECT_EQ(loop.tick(), LoopPass::Waiting);
    clock.timeMs = 2.0f * framePeriod;
    EXPECT_EQ(loop.tick(), LoopPass::Ran);
    EXPECT_EQ(trace, "A.update hook A.render A.update hook A.render");
}

TEST_F(LoopTest, ThirtyHertzStepsOnFasterFrameCallbacksDrawEveryStepWithoutDrift) {
    for (float callbacksPerSecond : {60.0f, 144.0f, 50.0f}) {
        SCOPED_TRACE(callbacksPerSecond);
        SetUp();
        CallbackClock callbacks(clock);
        LoopFigures figures;
        {
            LoopOptions options;
            options.figures = &figures;
            MainLoop loop(callbacks, options);
            for (int k = 1; loop.steps() < 300 && k < 2000; k++) {
                clock.timeMs = float(k) * 1000.0f / callbacksPerSecond;
                runLoopFor(loop, 50.0f);
            }
            EXPECT_EQ(loop.steps(), 300);
        } // leaves the loop without ending it: the figures' span closes here
        // The 300th step is due at 10 s and drawn at the first callback since.
        EXPECT_GE(clock.now(), 10000.0f - 0.01f);
        EXPECT_LT(clock.now(), 10000.0f + 1000.0f / callbacksPerSecond);
        ASSERT_EQ(figures.count, 1);
        EXPECT_EQ(figures.parts[0].framesDrawn, 300);
        EXPECT_EQ(figures.parts[0].framesSkipped, 0);
        // From the first callback's step to the loop's end.
        EXPECT_FLOAT_EQ(figures.parts[0].wallMs, clock.now() - 1000.0f / callbacksPerSecond);
        EXPECT_NEAR(framesPerSecond, 30.0f, 0.5f);
    }
}

// 60 Hz callbacks from fromMs until `loop` has run `steps` steps.
void callbacksUntil(MainLoop& loop, SteppedClock& clock, float fromMs, int32_t steps) {
    for (int k = 0; loop.steps() < steps && k < 10000; k++) {
        clock.timeMs = std::max(clock.timeMs, double(fromMs) + k * 1000.0 / 60.0);
        runLoopFor(loop, 50.0f);
    }
}

TEST_F(LoopTest, AResumeLongAfterTheDueTimeRunsTheDueStepsWithoutDrawing) {
    CallbackClock callbacks(clock);
    MainLoop loop(callbacks);
    callbacksUntil(loop, clock, 0.0f, 30);
    ASSERT_EQ(renders, 30);
    ASSERT_EQ(loop.tick(), LoopPass::Waiting) << "step 30 pending when the page is hidden";

    // Hidden for 10 s: the steps due by then, the pending one first, update
    // without drawing, and the one after waits for its own time.
    clock.timeMs += 10000.0f;
    const float resumedMs = clock.timeMs;
    EXPECT_EQ(runLoopFor(loop, 1e6f), LoopPass::Waiting);
    EXPECT_EQ(renders, 30);
    EXPECT_EQ(updates, int(resumedMs / framePeriod) + 1);
    EXPECT_EQ(loop.steps(), int(resumedMs / framePeriod));

    const int32_t resumedSteps = loop.steps();
    callbacksUntil(loop, clock, resumedMs, resumedSteps + 60);
    EXPECT_EQ(renders, 90) << "every step drawn again once caught up";
    EXPECT_NEAR(clock.now(), float(resumedSteps + 60) * framePeriod, 1000.0f / 60.0f);
}

TEST_F(LoopTest, TheBudgetSpreadsALongCatchUpOverFrameCallbacks) {
    CallbackClock callbacks(clock);
    LoopOptions options;
    options.user = &clock;
    // Every update takes 1 ms.
    options.beforeStep = [](void* user, int32_t) { static_cast<SteppedClock*>(user)->advance(1.0f); };
    MainLoop loop(callbacks, options);
    ASSERT_EQ(loop.tick(), LoopPass::Waiting);
    clock.timeMs = 10000.0f;

    int32_t calls = 0;
    LoopPass pass = LoopPass::Ran;
    while (pass == LoopPass::Ran && calls < 100) {
        const int32_t before = loop.steps();
        const float startMs = clock.now();
        pass = runLoopFor(loop, 50.0f);
        calls++;
        EXPECT_LE(loop.steps() - before, 51) << "the resumed step's update ran before the call";
        EXPECT_LT(clock.now() - startMs, 51.0f);
    }
    EXPECT_EQ(pass, LoopPass::Waiting);
    EXPECT_GE(calls, 6) << "about 300 due steps at 50 per call";
    EXPECT_EQ(renders, 0);
    EXPECT_GT(loop.steps(), 300);
}

TEST_F(LoopTest, AQuitWhileAStepIsPendingEndsTheLoopWithoutDrawingIt) {
    CallbackClock callbacks(clock);
    int32_t afterSteps = 0;
    LoopOptions options;
    options.user = &afterSteps;
    options.afterStep = [](void* user, int32_t, bool) { ++*static_cast<int32_t*>(user); };
    MainLoop loop(callbacks, options);
    ASSERT_EQ(loop.tick(), LoopPass::Waiting);
    demoKeyHandler({MSG_KEY_DOWN, KEY_ESCAPE});
    clock.timeMs = framePeriod;
    EXPECT_EQ(runLoopFor(loop, 50.0f), LoopPass::Ended);
    EXPECT_EQ(loop.tick(), LoopPass::Ended);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(afterSteps, 0);
    EXPECT_EQ(loop.steps(), 0);
}

TEST(Clock, RealClockCountsMillisecondsAndWaitsWithoutUndershoot) {
    initClock();
    double start = clockMilliseconds();
    EXPECT_GE(start, 0.0f);
    EXPECT_LT(start, 50.0f);
    realClock().waitUntil(start + 30.0f);
    double end = clockMilliseconds();
    EXPECT_GE(end, start + 30.0f);
    EXPECT_LT(end, start + 500.0f);
}

TEST(Clock, RealClockSleepsThroughLongWaitsAndNeverWakesEarly) {
    initClock();
    for (float wait : {0.5f, kSpinMilliseconds + 0.5f, 10.0f, 250.0f}) {
        SCOPED_TRACE(wait);
        const double target = clockMilliseconds() + wait;
        const double cpu = processCpuSeconds();
        realClock().waitUntil(target);
        EXPECT_GE(clockMilliseconds(), target);
        // Only the last kSpinMilliseconds spin: a busy wait would use the
        // whole 250 ms.
        if (wait > 100.0f) {
            EXPECT_LT((processCpuSeconds() - cpu) * 1000.0, 25.0);
        }
    }
}

TEST(Clock, UpdateRateSetsTheFramePeriod) {
    setUpdateRate(60);
    EXPECT_FLOAT_EQ(framePeriod, 1000.0f / 60.0f);
    setUpdateRate(30);
    EXPECT_FLOAT_EQ(framePeriod, 1000.0f / 30.0f);
}

// Days into a run (a kiosk loops the finale), the clock still resolves a
// step: every step updates once and draws once, 1000/30 ms after the last.
TEST_F(LoopTest, StepsKeepTheirPeriodDaysIntoARun) {
    for (const double startMs : {1073741824.0 /* 2^30 ms, 12.4 days */, 1099511627776.0 /* 2^40 ms */}) {
        SCOPED_TRACE(startMs);
        clock.timeMs = startMs;
        updates = renders = 0;
        std::vector<double> drawnAt;
        LoopOptions options;
        options.maxSteps = 300;
        options.user = &drawnAt;
        options.afterStep = [](void* user, int32_t, bool drawn) {
            if (drawn) static_cast<std::vector<double>*>(user)->push_back(clock_->timeMs);
        };
        EXPECT_EQ(runMainLoop(clock, options), 300);
        EXPECT_EQ(updates, 300);
        EXPECT_EQ(renders, 300);
        ASSERT_EQ(drawnAt.size(), 300u);
        for (size_t i = 1; i < drawnAt.size(); ++i)
            ASSERT_NEAR(drawnAt[i] - drawnAt[i - 1], 1000.0 / 30.0, 1e-3) << "step " << i;
    }
}

// The load the automatic render size reads: late steps, and drawn steps
// with room to spare (half a period of waiting; or, on frame callbacks, a
// whole callback with nothing to do).
TEST_F(LoopTest, LoadCountsLateStepsAndStepsWithRoomToSpare) {
    struct Case {
        const char* what;
        float callbacksPerSecond; // 0: a clock that waits
        float renderMs;
        int32_t skipped, roomy; // of 60 steps
    } cases[] = {
        {"waits, light frames", 0, 5, 0, 60},
        {"waits, frames of 20 ms: less than half a period left", 0, 20, 0, 1},
        {"waits, frames of 50 ms", 0, 50, 30, 1},
        {"60 Hz callbacks, light frames: one idle callback a step", 60, 1, 0, 60},
        {"30 Hz callbacks: every callback draws", 30, 1, 0, 0},
        {"25 Hz callbacks: a step in three late", 25, 1, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        renderCostMs = c.renderMs;
        CallbackClock callbacks(clock);
        LoopClock& loopClock = c.callbacksPerSecond > 0 ? static_cast<LoopClock&>(callbacks) : clock;
        MainLoop loop(loopClock);
        for (int k = 0; loop.steps() < 60 && k < 10000; k++) {
            if (c.callbacksPerSecond > 0) {
                clock.timeMs = std::max(clock.timeMs, double(k) * 1000.0 / c.callbacksPerSecond);
                runLoopFor(loop, 50.0f);
            } else {
                loop.tick();
            }
        }
        EXPECT_EQ(loop.load().steps, loop.steps());
        EXPECT_EQ(loop.load().skipped, c.skipped);
        EXPECT_EQ(loop.load().roomy, c.roomy);
        loop.restartLoad();
        EXPECT_EQ(loop.load().steps, 0);
        EXPECT_EQ(loop.load().sinceMs, clock.timeMs);
    }
}

// A schedule started 100 ms before the loop: the three steps due by then
// run late, without drawing, each told how late it is (before its update
// and again before its hook), and the loop then keeps time.
TEST_F(LoopTest, AScheduleStartedEarlierRunsTheStepsDueMeanwhileLate) {
    struct Seen {
        std::vector<double> late;
        std::string drawn;
    } seen;
    LoopOptions options;
    options.maxSteps = 5;
    options.behindMs = 100.0;
    options.user = &seen;
    options.lateBy = [](void* user, double lateMs) { static_cast<Seen*>(user)->late.push_back(lateMs); };
    options.afterStep = [](void* user, int32_t, bool drawn) { static_cast<Seen*>(user)->drawn += drawn ? '+' : '-'; };
    EXPECT_EQ(runMainLoop(clock, options), 5);
    EXPECT_EQ(seen.drawn, "---++");
    const double p = framePeriod;
    const std::vector<double> late = {100 - p, 100 - p, 100 - 2 * p, 100 - 2 * p, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(seen.late.size(), late.size());
    for (size_t i = 0; i < late.size(); i++) EXPECT_NEAR(seen.late[i], late[i], 1e-3) << i;
    EXPECT_NEAR(clock.now(), 5 * p - 100, 1e-3);
}
