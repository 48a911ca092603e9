// The show. Without options it asks for the colour depth and window mode
// in the setup dialog; --windowed, --fullscreen and --bpp 16|32 skip the
// dialog, and missing choices take the dialog's defaults. --start SECONDS
// plays every step before that music time at once, update only, and then
// starts the clock and the music there. --render-size WxH|native sets the
// size of the picture the show draws (see openChosenRenderTarget). --vsync
// ties frames to the display's refresh; --stats prints each part's live
// figures at the end. --gl chooses the drawing path (see glapi/glapi.h).
// --soak-report prints a line a minute for bench/soak.sh (SoakReport).
#include "framework/framework.h"
#include "glapi/glapi.h"
#include "music/music.h"
#include "parts/parts.h"
#include "render/render.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
void printUsage(FILE* out) {
    std::fprintf(out, "usage: plinthador [--windowed | --fullscreen] [--bpp 16|32] [--start SECONDS]\n"
                      "                  [--render-size WxH|native] [--vsync] [--stats] [--gl 1.1|es|core]\n"
                      "Without options a setup dialog asks. Escape ends the show.\n"
                      "  --gl 1.1|es|core  draw with OpenGL 1.1 (default), or through the fixed-function\n"
                      "                    back end on OpenGL ES 3.0 or a 3.3 core profile\n"
                      "  --soak-report     (for bench/soak.sh) a line a minute of live play on stdout:\n"
                      "                    'soak MINUTE DRAWN_FPS MUSIC_MS WALL_MS', minute 0 the reference\n");
}

double startSeconds = 0.0; // --start: music time of the first live step
RenderSizeOption renderSize; // --render-size
bool vsync = false;          // --vsync
bool printStats = false;     // --stats
bool soakReport = false;     // --soak-report

// "soak MINUTE DRAWN_FPS MUSIC_MS WALL_MS" on stdout: minute 0 one second
// into live play (the output has settled by then), then one line per
// minute of wall time after it. MUSIC_MS is the music position counted
// across the looping music's restarts; WALL_MS is the steady clock since
// minute 0. The music's drift is (MUSIC_MS - its minute-0 value) - WALL_MS.
// DRAWN_FPS: frames drawn per second since the previous line.
struct SoakReport {
    using Clock = std::chrono::steady_clock;
    double musicLengthMs = 0.0; // one pass of the music
    Clock::time_point liveStart, reference, lastLine;
    bool started = false;
    int32_t minute = -1;     // the last line printed
    int32_t framesDrawn = 0; // since the last line
    int32_t lastMusicMs = 0;
    int32_t restarts = 0;
};

double msBetween(SoakReport::Clock::time_point from, SoakReport::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void soakAfterStep(void* user, int32_t, bool drawn) {
    SoakReport& r = *static_cast<SoakReport*>(user);
    const auto now = SoakReport::Clock::now();
    if (!r.started) {
        r.started = true;
        r.liveStart = now;
    }
    // The position goes back only when the looping music restarts.
    const int32_t musicMs = musicStreamTime(musicStream);
    if (musicMs < r.lastMusicMs) r.restarts++;
    r.lastMusicMs = musicMs;
    if (drawn) r.framesDrawn++;
    const bool due = r.minute < 0 ? msBetween(r.liveStart, now) >= 1000.0
                                  : msBetween(r.reference, now) >= (r.minute + 1) * 60000.0;
    if (!due) return;
    if (r.minute < 0) r.reference = now;
    const double lineMs = msBetween(r.lastLine, now);
    const double fps = r.minute < 0 || lineMs <= 0.0 ? 0.0 : r.framesDrawn * 1000.0 / lineMs;
    r.minute++;
    std::printf("soak %d %.2f %.0f %.0f\n", r.minute, fps, r.restarts * r.musicLengthMs + musicMs,
                msBetween(r.reference, now));
    std::fflush(stdout);
    r.lastLine = now;
    r.framesDrawn = 0;
}

bool parseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0.0;
}

// Returns 1 when the options chose the setup (dialog skipped), 0 when
// there were none (--start alone chooses nothing), -1 for a bad command line.
int parseOptions(int argc, char** argv) {
    if (argc <= 1) return 0;
    colorBits = 32;
    windowFlags = WINDOW_FULLSCREEN;
    int chosen = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--windowed") == 0) {
            windowFlags = 0;
            chosen = 1;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            windowFlags = WINDOW_FULLSCREEN;
            chosen = 1;
        } else if (std::strcmp(argv[i], "--bpp") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "16") == 0 || std::strcmp(argv[i + 1], "32") == 0)) {
            colorBits = argv[++i][0] == '1' ? 16 : 32;
            chosen = 1;
        } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc &&
                   parseSeconds(argv[i + 1], startSeconds)) {
            i++;
        } else if (std::strcmp(argv[i], "--vsync") == 0) {
            vsync = true;
        } else if (std::strcmp(argv[i], "--stats") == 0) {
            printStats = true;
        } else if (std::strcmp(argv[i], "--soak-report") == 0) {
            soakReport = true;
        } else if (std::strcmp(argv[i], "--render-size") == 0 && i + 1 < argc &&
                   parseRenderSize(argv[i + 1], renderSize)) {
            i++;
        } else if (std::strcmp(argv[i], "--gl") == 0 && i + 1 < argc &&
                   parseGlPath(argv[i + 1], glPathChoice)) {
            i++;
        } else {
            return -1;
        }
    }
    return chosen;
}

} // namespace

int main(int argc, char** argv) {
    answerHelpAndVersion(argc, argv, "plinthador", printUsage);
    int options = parseOptions(argc, argv);
    if (options < 0) {
        printUsage(stderr);
        return 2;
    }
    // Started elsewhere, the show changes into its data folder. Without one
    // it stays, and the first missing file stops it with an "ERROR" box.
    findShowData();
    if (options == 0) {
        int32_t setup = runSetupDialog();
        if (setup == SETUP_CANCELLED) return 0;
        if (setup != SETUP_RUN) return 1;
    }
    if (createWindow("OpenGL application", 800, 600, colorBits, windowFlags, demoKeyHandler) != 0) return 1;
    if (vsync) setWindowVsync(true);
    hideCursor();
    // The back end's paths always draw into a render target: there the
    // window does not keep its picture between frames.
    if (!openChosenRenderTarget("plinthador", renderSize, colorBits) && currentGlPath() != GlPath::Legacy) {
        const std::string message =
            std::string(glPathRequest(currentGlPath())) + ": cannot draw offscreen: " + renderTargetFailure();
        closeWindow(message.c_str());
        SDL_Quit();
        return 1;
    }
    initClock();
    setUpdateRate(30);

    if (startSeconds > 0.0) setMusicFixedStep(true); // until the seek is done
    if (loadAllParts() != 0) {
        // Something a part needs is missing: undo what was loaded, then the
        // "ERROR" box once the (possibly full-screen) window is gone.
        unloadAllParts();
        soundShutdown(); // opened by the intro; closed by the greetings only when they loaded
        closeRenderTarget();
        closeWindow(loadFailureMessage());
        SDL_Quit();
        return 1;
    }
    keepFrameMemory();
    LoopFigures figures;
    SoakReport soak;
    std::string musicError;
    if (soakReport && !readMusicLength("music.wav", &soak.musicLengthMs, &musicError))
        std::fprintf(stderr, "plinthador: --soak-report: %s\n", musicError.c_str());
    if (seekShowTo(startSeconds)) {
        endMusicFixedStep();
        LoopOptions live;
        live.figures = &figures;
        if (soakReport) {
            live.afterStep = soakAfterStep;
            live.user = &soak;
        }
        runMainLoop(realClock(), live);
    }
    unloadAllParts();

    bool failed = windowClosedByFailure();
    closeRenderTarget();
    closeWindow();
    SDL_Quit();
    if (printStats) printShowFigures(figures);
    return failed ? 1 : 0;
}
