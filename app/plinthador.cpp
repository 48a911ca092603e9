// The show. Without options it asks for the colour depth and window mode
// in the setup dialog; --windowed, --fullscreen and --bpp 16|32 skip the
// dialog, and missing choices take the dialog's defaults. --start SECONDS
// plays every step before that music time at once, update only, and then
// starts the clock and the music there. --render-size WxH|native sets the
// size of the picture the show draws (see openChosenRenderTarget). --vsync
// ties frames to the display's refresh; --stats prints each part's live
// figures at the end. --gl chooses the drawing path (see glapi/glapi.h).
#include "framework/framework.h"
#include "glapi/glapi.h"
#include "music/music.h"
#include "parts/parts.h"
#include "render/render.h"

#include <SDL.h>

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
                      "                    back end on OpenGL ES 3.0 or a 3.3 core profile\n");
}

double startSeconds = 0.0; // --start: music time of the first live step
RenderSizeOption renderSize; // --render-size
bool vsync = false;          // --vsync
bool printStats = false;     // --stats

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
    if (seekShowTo(startSeconds)) {
        endMusicFixedStep();
        LoopOptions live;
        live.figures = &figures;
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
