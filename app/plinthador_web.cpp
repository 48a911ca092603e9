// The show in a web page. The page (app/web/page.js) downloads the data
// into the module's file system and calls plinthStart with the setup it
// asked for; from then on the browser's frame callback drives the show's
// stages (show/show.h): the splash first, the parts' loads one per frame,
// the optional seek, then the 30 Hz steps. When the show ends (Escape,
// leaving full screen, the music's end, a failure) everything is unloaded
// and the page hears of it through plinth.onEnded. `frameSeconds` >= 0
// draws only the frame at that time, as the capture tool does, without
// sound, and leaves it on the canvas (plinth.onFrameReady or
// onFrameFailed). The console shows a "part" line at every hand-over.
// When the music's download falls behind, the show waits for it. The
// page asks for the automatic render size where WebGL draws in software.
#include "platform/web/web.h"
#include "show/show.h"

#include "music/music.h"

#include <emscripten/emscripten.h>

#include <cmath>

namespace {

// Frames of the page's callback: time moves on its own, and a step that is
// not yet due waits for a later callback instead of blocking the page.
// It leaves out the time the show stood waiting for its music.
struct PageClock final : LoopClock {
    double waitedMs = 0.0;
    double now() override { return clockMilliseconds() - waitedMs; }
    void waitUntil(double) override {}
    bool canWait() const override { return false; }
};

// The music's decoding is pumped this often besides every frame, so that
// it goes on in a hidden tab, which gets no frame callbacks.
constexpr int kPumpIntervalMs = 100;

struct WebShow {
    bool running = false; // between plinthStart and the end, or a frame left standing
    bool pumping = false;
    bool frameMode = false;
    double waitSinceMs = -1.0; // page clock when the music began to wait for its download; < 0: not waiting
    PageClock clock;
};
WebShow page;

EM_JS(void, pageMusicWaiting, (int waiting), {
    if (Module.plinth && Module.plinth.onMusicWaiting) Module.plinth.onMusicWaiting(!!waiting);
});

// While the live show's music waits for its download, the show stands
// still: no step runs and the clock leaves the time out, so that the steps
// take up where they stopped when the sound comes back. The page says why.
bool waitingForMusic() {
    const bool waiting = page.pumping && musicWaitsForData();
    if (waiting == (page.waitSinceMs >= 0.0)) return waiting;
    const double now = clockMilliseconds();
    if (waiting) {
        page.waitSinceMs = now;
    } else {
        page.clock.waitedMs += now - page.waitSinceMs;
        page.waitSinceMs = -1.0;
    }
    pageMusicWaiting(waiting ? 1 : 0);
    return waiting;
}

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

// Ends the run: unloads, closes (a failure goes to the "ERROR" box once
// the window is gone), tells the page.
void finish() {
    emscripten_cancel_main_loop();
    stopPumping();
    page.pumping = false;
    const int status = finishShow();
    page.running = false;
    if (page.frameMode && status != 0) pageFrameFailed(showFailure() ? showFailure() : "the show stopped");
    pageEnded(status);
}

void frame(void*) {
    if (waitingForMusic()) {
        // Messages still count, as the main loop takes them: Escape ends the show.
        WindowMessage message;
        while (peekMessage(message)) {
            if (message.kind == MSG_QUIT) {
                finish();
                return;
            }
            dispatchMessage(message);
        }
        return;
    }
    switch (nextShowFrame()) {
    case ShowStage::Loading:
        return;
    case ShowStage::Live:
        if (!page.pumping) {
            startPumping(kPumpIntervalMs);
            page.pumping = true;
        }
        return;
    case ShowStage::Still:
        // The frame stays on the canvas; nothing more runs.
        emscripten_cancel_main_loop();
        page.running = false;
        pageFrameReady();
        return;
    case ShowStage::Ended:
        finish();
        return;
    }
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void plinthPump() {
    if (page.pumping) pumpMusicDecoding();
}

// bpp 16 or 32; windowed 0 or 1; startSeconds >= 0; stats 0 or 1;
// frameSeconds < 0 for the show, else the time of the one frame to draw;
// renderSize as --render-size takes it ("WxH", "native" or "auto"), or ""
// for the default. Returns 0 once the show is under way, 1 after a
// failure already shown.
EMSCRIPTEN_KEEPALIVE int plinthStart(int bpp, int windowed, double startSeconds, int stats, double frameSeconds,
                                     const char* renderSize) {
    if (page.running) return 1;
    ShowOptions options;
    if (renderSize && *renderSize && !parseRenderSize(renderSize, options.renderSize)) {
        showErrorMessage("render-size must be WxH (16 to 16384 each), native or auto.");
        return 1;
    }
    options.startSeconds = std::isfinite(startSeconds) && startSeconds > 0.0 ? startSeconds : 0.0;
    options.stats = stats != 0;
    options.partLines = true;
    options.frameSeconds = std::isfinite(frameSeconds) && frameSeconds >= 0.0 ? frameSeconds : -1.0;
    options.clock = &page.clock;
    options.drawingApi = "WebGL 2";
    page.frameMode = options.frameSeconds >= 0.0;
    colorBits = bpp == 16 ? 16 : 32;
    windowFlags = windowed || page.frameMode ? 0 : WINDOW_FULLSCREEN;
    keepCanvasPictureNext(page.frameMode);
    if (!beginShow(options)) {
        if (page.frameMode) pageFrameFailed(showFailure() ? showFailure() : "no WebGL 2 context");
        return 1;
    }
    page.running = true;
    // The loader's load and init show the splash; the page shows it once
    // this call returns, before the other parts load.
    if (nextShowFrame() == ShowStage::Ended) {
        finish();
        return 1;
    }
    emscripten_set_main_loop_arg(frame, nullptr, 0, 0);
    return 0;
}

} // extern "C"
