// The show. Without options it asks for the colour depth and window mode
// in the setup dialog; --windowed, --fullscreen and --bpp 16|32 skip the
// dialog, and missing choices take the dialog's defaults.
#include "framework/framework.h"
#include "music/music.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {
void printUsage() {
    std::fprintf(stderr, "usage: plinthador [--windowed | --fullscreen] [--bpp 16|32]\n"
                         "Without options a setup dialog asks. Escape ends the show.\n");
}

// Returns 1 when the options chose the setup (dialog skipped), 0 when
// there were none, -1 for a bad command line.
int parseOptions(int argc, char** argv) {
    if (argc <= 1) return 0;
    colorBits = 32;
    windowFlags = WINDOW_FULLSCREEN;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--windowed") == 0) {
            windowFlags = 0;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            windowFlags = WINDOW_FULLSCREEN;
        } else if (std::strcmp(argv[i], "--bpp") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "16") == 0 || std::strcmp(argv[i + 1], "32") == 0)) {
            colorBits = argv[++i][0] == '1' ? 16 : 32;
        } else {
            return -1;
        }
    }
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    int options = parseOptions(argc, argv);
    if (options < 0) {
        printUsage();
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
    hideCursor();
    initClock();
    setUpdateRate(30);

    if (loadAllParts() != 0) {
        // Something a part needs is missing: undo what was loaded, then the
        // "ERROR" box once the (possibly full-screen) window is gone.
        unloadAllParts();
        soundShutdown(); // opened by the intro; closed by the greetings only when they loaded
        closeWindow(loadFailureMessage());
        SDL_Quit();
        return 1;
    }
    runMainLoop(realClock());
    unloadAllParts();

    bool failed = windowClosedByFailure();
    closeWindow();
    SDL_Quit();
    return failed ? 1 : 0;
}
