// The run: window, render target and clock; the parts loaded one per
// frame; the optional seek; the live loop; then unloading and closing.
// Module state lives in `run`; the part lines' hook in `partLines`, which
// outlives a run left standing in frame mode.
#include "show/show_local.h"

#include "glapi/glapi.h"
#include "music/music.h"
#include "parts/parts.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ShowRun {
    ShowOptions options;
    ShowStage stage = ShowStage::Ended;
    bool loaded = false;     // every part's load ran
    int32_t loadSteps = 0;   // loadStep calls so far
    int32_t firstLiveStep = 0; // the show's step that the live loop's step 0 is
    bool failed = false;     // `failure` ended the run; finishShow reports it
    std::string failure;     // also kept for showFailure once the run is over
    std::unique_ptr<MainLoop> loop;
    LoopFigures figures;
    SoakReport soak;
};
ShowRun run;

struct PartLines {
    StepHook chained = nullptr; // the show's own step hook (the music's markers)
    const DemoPart* lastPart = nullptr;
    int32_t steps = 0; // steps run since the hook was installed
};
PartLines partLines;

// The show's step hook, which hands over to the next part, followed by
// the part line.
void stepHookWithPartLine() {
    if (partLines.chained) partLines.chained();
    const int32_t step = partLines.steps++;
    if (currentPart == partLines.lastPart) return;
    partLines.lastPart = currentPart;
    std::printf("part %s %d %d\n", partName(currentPart), musicStreamTime(musicStream), step);
    std::fflush(stdout);
}

void installPartLines() {
    if (stepHook() != stepHookWithPartLine) partLines.chained = stepHook();
    partLines.lastPart = nullptr;
    partLines.steps = 0;
    setStepHook(stepHookWithPartLine);
}

void removePartLines() {
    if (stepHook() == stepHookWithPartLine) setStepHook(partLines.chained);
}

// Loading's share of one frame: the parts that load quickly share a
// frame instead of waiting for one each.
constexpr double kLoadBudgetMs = 50.0;

bool frameMode() { return run.options.frameSeconds >= 0.0; }

void fail(const char* message) {
    run.failed = true;
    run.failure = message;
    run.stage = ShowStage::Ended;
}

// Waits until the GPU has drawn what was sent: drivers queue the work
// (WebGL above all, where only a pixel read waits for it), so a seek's
// last frames would otherwise still be drawing while the music already
// plays.
void finishDrawing() {
    glFinish();
    std::vector<uint8_t> pixel;
    readFrameRgb(0, 0, 1, 1, pixel);
}

// LoopOptions::lateBy: a late step's position and markers are held at its
// own time (step n at n periods), where the music is past it.
void lateStepSeesItsOwnTime(void*, double lateMs) {
    if (lateMs <= 0.0) {
        setMusicTimeBehind(0);
        return;
    }
    const double ownMs = double(run.firstLiveStep + run.loop->steps()) * double(framePeriod);
    setMusicTimeBehind(int32_t(std::max(0.0, musicStreamTimeHeard(musicStream) - ownMs)));
}

void goLive() {
    const ShowOptions& o = run.options;
    if (o.partLines) installPartLines();
    if (frameMode()) {
        if (!drawShowFrameAt(o.frameSeconds)) {
            fail("the frame could not be drawn");
            return;
        }
        finishDrawing();
        run.stage = ShowStage::Still;
        return;
    }
    std::string musicError;
    if (o.soakReport && !readMusicLength("music.wav", &run.soak.musicLengthMs, &musicError))
        std::fprintf(stderr, "plinthador: --soak-report: %s\n", musicError.c_str());
    // Without a seek the music played on while the other parts loaded:
    // the steps due since it began run late, each with the music time of
    // its own step, so that the show starts in step with its music. After
    // a seek the music starts with the first live step.
    double behindMs = std::max(0, musicStreamTimeHeard(musicStream));
    const bool seek = musicFixedStep();
    if (seek) {
        behindMs = 0.0;
        const bool reached = seekShowTo(o.startSeconds);
        if (!reached) {
            // Escape during the seek.
            run.stage = ShowStage::Ended;
            return;
        }
        finishDrawing();
        endMusicFixedStep();
    }
    LoopOptions live;
    live.figures = &run.figures;
    live.behindMs = behindMs;
    // Late steps (a page that was hidden) see the music time of their own
    // step, as a capture's do.
    run.firstLiveStep = seek ? stepAtSeconds(o.startSeconds) : 0;
    live.lateBy = lateStepSeesItsOwnTime;
    if (o.soakReport) {
        live.afterStep = soakAfterStep;
        live.user = &run.soak;
    }
    run.loop = std::make_unique<MainLoop>(o.clock ? *o.clock : realClock(), live);
    run.stage = ShowStage::Live;
}

// The automatic render size's stretches of live play.
void followLoad() {
    LoopClock& clock = run.options.clock ? *run.options.clock : realClock();
    if (clock.now() - run.loop->load().sinceMs < kAutoSizeStretchMs) return;
    adaptRenderSize(run.loop->load());
    run.loop->restartLoad();
}

void loadStep() {
    // The loader's load runs alone (the splash shows after it); then loads
    // run until one ends kLoadBudgetMs after the call began.
    const double startMs = clockMilliseconds();
    LoadStep step = loadNextPart();
    while (step == LoadStep::More && run.loadSteps > 0 && clockMilliseconds() - startMs < kLoadBudgetMs)
        step = loadNextPart();
    run.loadSteps++;
    switch (step) {
    case LoadStep::More:
        return;
    case LoadStep::Failed:
        fail(loadFailureMessage() ? loadFailureMessage() : "a part failed to load");
        return;
    case LoadStep::Done:
        run.loaded = true;
        keepFrameMemory();
        goLive();
        return;
    }
}

} // namespace

std::string startPastMusicEnd(double seconds) {
    double lengthMs = 0.0;
    if (!(seconds > 0.0) || !readMusicLength("music.wav", &lengthMs, nullptr) || seconds * 1000.0 < lengthMs)
        return std::string();
    // The time as given, without trailing zeros; a value too long to read
    // in a message box is cut.
    char given[40];
    std::snprintf(given, sizeof given, "%.3f", seconds);
    std::string time = given;
    time.erase(time.find_last_not_of('0') + 1);
    if (time.back() == '.') time.pop_back();
    if (time.size() > 24) time = time.substr(0, 20) + "...";
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", lengthMs / 1000.0);
    return "Cannot start at " + time + " s: the music is " + length + " s long";
}

bool beginShow(const ShowOptions& options) {
    run.options = options;
    run.stage = ShowStage::Ended;
    run.loaded = false;
    run.loadSteps = 0;
    run.failed = false;
    run.failure = startPastMusicEnd(std::max(options.startSeconds, options.frameSeconds));
    if (!run.failure.empty()) {
        showErrorMessage(run.failure.c_str());
        return false;
    }
    run.loop.reset();
    run.figures = LoopFigures();
    run.soak = SoakReport();
    if (createWindow("OpenGL application", 800, 600, colorBits, windowFlags, demoKeyHandler) != 0) {
        platformQuit();
        return false;
    }
    if (options.vsync) setWindowVsync(true);
    if (!frameMode()) hideCursor();
    // The back end's paths always draw into a render target: there the
    // window does not keep its picture between frames.
    if (!openChosenRenderTarget("plinthador", options.renderSize, colorBits) &&
        currentGlPath() != GlPath::Legacy) {
        const char* api = options.drawingApi ? options.drawingApi : glPathRequest(currentGlPath());
        run.failure = std::string(api) + ": cannot draw offscreen: " + renderTargetFailure();
        closeWindow(run.failure.c_str());
        platformQuit();
        return false;
    }
    initClock();
    setUpdateRate(30);
    // Fixed-step music until the seek is done; in frame mode throughout.
    if (frameMode() || stepAtSeconds(options.startSeconds) > 0) setMusicFixedStep(true);
    beginLoadingParts();
    run.stage = ShowStage::Loading;
    return true;
}

ShowStage nextShowFrame() {
    switch (run.stage) {
    case ShowStage::Loading:
        loadStep();
        break;
    case ShowStage::Live:
        // Where the platform has no threads, the music is decoded from here.
        if (!platformHasThreads()) pumpMusicDecoding();
        if (runLoopFor(*run.loop, kShowFrameBudgetMs) == LoopPass::Ended) {
            run.stage = ShowStage::Ended;
            break;
        }
        followLoad();
        break;
    case ShowStage::Still:
    case ShowStage::Ended:
        break;
    }
    return run.stage;
}

int finishShow() {
    run.loop.reset(); // closes the figures' span
    removePartLines();
    unloadAllParts();
    soundShutdown(); // opened by the intro; closed by the greetings only when they loaded
    const bool failed = run.failed || windowClosedByFailure();
    closeRenderTarget();
    closeWindow(run.failed ? run.failure.c_str() : nullptr);
    platformQuit();
    if (run.options.stats && run.loaded && !frameMode()) printShowFigures(run.figures);
    run.stage = ShowStage::Ended;
    return failed ? 1 : 0;
}

const char* showFailure() { return run.failure.empty() ? nullptr : run.failure.c_str(); }

int runShow(const ShowOptions& options) {
    if (!beginShow(options)) return 1;
    for (;;) {
        const ShowStage stage = nextShowFrame();
        if (stage != ShowStage::Loading && stage != ShowStage::Live) break;
    }
    return finishShow();
}
