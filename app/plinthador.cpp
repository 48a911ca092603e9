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

// The fast seek: every step before startSeconds runs on a stepped clock and
// is made late, so it updates and delivers its markers but draws nothing,
// except the last kSettleSteps: drawn as fast as they go, they put in place
// what parts set up by drawing (the intro's fade acts on the camera of the
// last frame drawn; trails and piled-up pictures build over frames). The
// fixed-step music moves one period before every step but the first (step n
// is at n periods) and once more at the end, for the first live step.
// Returns false when Escape ended the seek.
constexpr int32_t kSettleSteps = 45;

struct Seek {
    SteppedClock clock;
    int32_t steps = 0;
};

bool seekToStart() {
    Seek seek;
    seek.steps = int32_t(std::ceil(startSeconds * 30.0 - 1e-6));
    if (seek.steps <= 0) return true;
    LoopOptions options;
    options.maxSteps = seek.steps;
    options.user = &seek;
    options.beforeStep = [](void* user, int32_t step) {
        Seek& s = *static_cast<Seek*>(user);
        if (step > 0) advanceMusicFixedStep(framePeriod);
        if (step < s.steps - kSettleSteps) s.clock.advance(framePeriod);
    };
    if (runMainLoop(seek.clock, options) < seek.steps) return false;
    advanceMusicFixedStep(framePeriod);
    return true;
}

const char* partName(const DemoPart* part) {
    static const struct {
        const DemoPart* record;
        const char* name;
    } names[] = {
        {&introPart, "introPart"},         {&dataScenePart, "dataScenePart"},
        {&hiddenMessagePart, "hiddenMessagePart"}, {&portraitScenePart, "portraitScenePart"},
        {&flowersPart, "flowersPart"},     {&terminalScenePart, "terminalScenePart"},
        {&greetingsPart, "greetingsPart"},
    };
    for (const auto& n : names)
        if (n.record == part) return n.name;
    return "part";
}

// The live figures, one line per part in the order they played, then the
// whole run. "drawn/s" is frames drawn per second of the part's time;
// "cpu %" is CPU time over that time (100 is one core busy).
void printFigures(const LoopFigures& figures) {
    std::printf("%-18s %6s %6s %7s %7s %7s %6s\n", "part", "steps", "drawn", "skipped", "drawn/s", "cpu s",
                "cpu %");
    PartFigures total;
    for (int32_t i = 0; i <= figures.count; i++) {
        const bool last = i == figures.count;
        const PartFigures& f = last ? total : figures.parts[i];
        if (last && figures.count < 2) break;
        const double seconds = f.wallMs / 1000.0;
        std::printf("%-18s %6d %6d %7d %7.2f %7.2f %6.0f\n", last ? "all" : partName(f.part), f.steps,
                    f.framesDrawn, f.framesSkipped, seconds > 0.0 ? f.framesDrawn / seconds : 0.0,
                    f.cpuSeconds, seconds > 0.0 ? 100.0 * f.cpuSeconds / seconds : 0.0);
        total.steps += f.steps;
        total.framesDrawn += f.framesDrawn;
        total.framesSkipped += f.framesSkipped;
        total.wallMs += f.wallMs;
        total.cpuSeconds += f.cpuSeconds;
    }
    std::fflush(stdout);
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
    if (seekToStart()) {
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
    if (printStats) printFigures(figures);
    return failed ? 1 : 0;
}
