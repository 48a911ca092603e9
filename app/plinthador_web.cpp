// The show in a web page. The page (app/web/page.js) downloads the data
// into the module's file system and calls plinthStart with the setup it
// asked for; from then on the browser's frame callback drives the show:
// the splash first, the parts' loads one per frame, the optional seek,
// then the 30 Hz steps. When the show ends (Escape, leaving full screen,
// the music's end, a failure) everything is unloaded and the page hears
// of it through plinth.onEnded. `frameSeconds` >= 0 draws only the frame
// at that time, as the capture tool does, without sound, and leaves it on
// the canvas (plinth.onFrameReady or onFrameFailed).
#include "framework/framework.h"
#include "music/music.h"
#include "parts/parts.h"
#include "platform/web/web.h"
#include "render/render.h"

#include "glapi/glapi.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frames of the page's callback: time moves on its own, and a step that is
// not yet due waits for a later callback instead of blocking the page.
struct PageClock final : LoopClock {
    double now() override { return clockMilliseconds(); }
    void waitUntil(double) override {}
    bool canWait() const override { return false; }
};

// Longest run of steps in one frame callback: a long catch-up (a tab that
// was hidden) spreads over several frames instead of freezing the page.
constexpr float kFrameBudgetMs = 50.0f;
// The music's decoding is pumped this often besides every frame, so that
// it goes on in a hidden tab, which gets no frame callbacks.
constexpr int kPumpIntervalMs = 100;

enum class Stage { Idle, Loading, Live };

struct WebShow {
    Stage stage = Stage::Idle;
    bool stats = false;
    double frameSeconds = -1.0;
    PageClock clock;
    std::unique_ptr<MainLoop> loop;
    LoopFigures figures;
    const DemoPart* lastPart = nullptr;
    int32_t firstLiveStep = 0; // steps the seek runs before the live loop
    int32_t stepsRun = 0;
    StepHook showHook = nullptr;
};
WebShow show;

EM_JS(void, pageEnded, (int status), {
    if (Module.plinth && Module.plinth.onEnded) setTimeout(() => Module.plinth.onEnded(status), 0);
});
EM_JS(void, pageFrameReady, (), {
    if (Module.plinth && Module.plinth.onFrameReady) setTimeout(() => Module.plinth.onFrameReady(), 0);
});
EM_JS(void, pageFrameFailed, (const char* reason), {
    const text = UTF8ToString(reason);
    if (Module.plinth && Module.plinth.onFrameFailed) setTimeout(() => Module.plinth.onFrameFailed(text), 0);
});
EM_JS(void, startPumping, (int intervalMs), {
    if (Module.plinthPumpTimer) clearInterval(Module.plinthPumpTimer);
    Module.plinthPumpTimer = setInterval(() => Module._plinthPump(), intervalMs);
});
EM_JS(void, stopPumping, (), {
    if (Module.plinthPumpTimer) clearInterval(Module.plinthPumpTimer);
    Module.plinthPumpTimer = 0;
});

// The show's step hook (the music's markers, which hand over to the next
// part), followed by the part line: printed as the hand-over happens, with
// the music time of that moment, before the new part's first frame.
void stepHookWithPartLine() {
    if (show.showHook) show.showHook();
    const int32_t step = show.stepsRun++;
    if (currentPart == show.lastPart) return;
    show.lastPart = currentPart;
    std::printf("part %s %d %d\n", partName(currentPart), musicStreamTime(musicStream), step);
    std::fflush(stdout);
}

// Ends the run: unloads, closes, tells the page. `failure`, when given, is
// reported in the "ERROR" box once the window is gone.
void finish(const char* failure) {
    emscripten_cancel_main_loop();
    stopPumping();
    const bool frameMode = show.frameSeconds >= 0.0;
    show.loop.reset();
    unloadAllParts();
    soundShutdown();
    const bool failed = failure || windowClosedByFailure();
    closeRenderTarget();
    closeWindow(failure);
    if (show.stats && !frameMode) printShowFigures(show.figures);
    show.stage = Stage::Idle;
    if (frameMode && failed) pageFrameFailed(failure ? failure : "the show stopped");
    pageEnded(failed ? 1 : 0);
}

// Waits for the browser's GPU side to draw what was sent: WebGL queues the
// work, so a seek's last frames would otherwise still be drawing while
// the music already plays. A pixel read returns only once they are drawn.
void finishDrawing() {
    glFinish();
    std::vector<uint8_t> pixel;
    readFrameRgb(0, 0, 1, 1, pixel);
}

void goLive() {
    show.showHook = stepHook();
    setStepHook(stepHookWithPartLine);
    if (show.frameSeconds >= 0.0) {
        if (!drawShowFrameAt(show.frameSeconds)) {
            finish("the frame could not be drawn");
            return;
        }
        finishDrawing();
        // The frame stays on the canvas; nothing more runs.
        emscripten_cancel_main_loop();
        show.stage = Stage::Idle;
        pageFrameReady();
        return;
    }
    if (musicFixedStep()) {
        const bool reached = seekShowTo(double(show.firstLiveStep) / 30.0);
        finishDrawing();
        endMusicFixedStep();
        if (!reached) {
            finish(nullptr);
            return;
        }
    }
    LoopOptions live;
    live.figures = &show.figures;
    show.loop = std::make_unique<MainLoop>(show.clock, live);
    startPumping(kPumpIntervalMs);
    show.stage = Stage::Live;
}

void frame(void*) {
    switch (show.stage) {
    case Stage::Loading:
        switch (loadNextPart()) {
        case LoadStep::More: return;
        case LoadStep::Failed: {
            const std::string message = loadFailureMessage() ? loadFailureMessage() : "a part failed to load";
            finish(message.c_str());
            return;
        }
        case LoadStep::Done:
            keepFrameMemory();
            goLive();
            return;
        }
        return;
    case Stage::Live:
        pumpMusicDecoding();
        if (runLoopFor(*show.loop, kFrameBudgetMs) == LoopPass::Ended) finish(nullptr);
        return;
    case Stage::Idle:
        emscripten_cancel_main_loop();
        return;
    }
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void plinthPump() {
    if (show.stage == Stage::Live) pumpMusicDecoding();
}

// bpp 16 or 32; windowed 0 or 1; startSeconds >= 0; stats 0 or 1;
// frameSeconds < 0 for the show, else the time of the one frame to draw.
// Returns 0 once the show is under way, 1 after a failure already shown.
EMSCRIPTEN_KEEPALIVE int plinthStart(int bpp, int windowed, double startSeconds, int stats, double frameSeconds) {
    if (show.stage != Stage::Idle) return 1;
    show = WebShow();
    show.stats = stats != 0;
    show.frameSeconds = std::isfinite(frameSeconds) && frameSeconds >= 0.0 ? frameSeconds : -1.0;
    const bool frameMode = show.frameSeconds >= 0.0;
    colorBits = bpp == 16 ? 16 : 32;
    windowFlags = windowed || frameMode ? 0 : WINDOW_FULLSCREEN;
    keepCanvasPictureNext(frameMode);
    if (createWindow("The Plinthador", 800, 600, colorBits, windowFlags, demoKeyHandler) != 0) {
        if (frameMode) pageFrameFailed("no WebGL 2 context");
        return 1;
    }
    if (!frameMode) hideCursor();
    if (!openChosenRenderTarget("plinthador", RenderSizeOption(), colorBits)) {
        const std::string message = std::string("WebGL 2: cannot draw offscreen: ") + renderTargetFailure();
        closeWindow(message.c_str());
        if (frameMode) pageFrameFailed(message.c_str());
        return 1;
    }
    initClock();
    setUpdateRate(30);
    const double start = std::isfinite(startSeconds) && startSeconds > 0.0 ? startSeconds : 0.0;
    show.firstLiveStep = frameMode ? 0 : stepAtSeconds(start);
    if (frameMode || show.firstLiveStep > 0) setMusicFixedStep(true);
    show.stage = Stage::Loading;
    // The loader's load and init show the splash; the page shows it once
    // this call returns, before the other parts load.
    beginLoadingParts();
    if (loadNextPart() == LoadStep::Failed) {
        const std::string message = loadFailureMessage() ? loadFailureMessage() : "a part failed to load";
        finish(message.c_str());
        return 1;
    }
    emscripten_set_main_loop_arg(frame, nullptr, 0, 0);
    return 0;
}

} // extern "C"
