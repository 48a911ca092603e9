// The show. Without options it asks for the colour depth and window mode
// in the setup dialog; --windowed, --fullscreen and --bpp 16|32 skip the
// dialog, and missing choices take the dialog's defaults. --start SECONDS
// plays every step before that music time at once, update only, and then
// starts the clock and the music there. --render-size WxH|native sets the
// size of the picture the show draws (see openChosenRenderTarget). --vsync
// ties frames to the display's refresh; --stats prints a line at every
// part's hand-over and each part's live figures at the end. --gl chooses
// the drawing path (see glapi/glapi.h). --soak-report prints a line a
// minute for bench/soak.sh. The run itself is show/'s.
#include "show/show.h"

int main(int argc, char** argv) {
    answerHelpAndVersion(argc, argv, "plinthador", printShowUsage);
    ShowOptions options;
    const int chosen = parseShowOptions(argc, argv, options);
    if (chosen < 0) {
        printShowUsage(stderr);
        return 2;
    }
    // Started elsewhere, the show changes into its data folder. Without one
    // it stays, and the first missing file stops it with an "ERROR" box.
    findShowData();
    if (chosen == 0) {
        const int32_t setup = runSetupDialog();
        if (setup == SETUP_CANCELLED) return 0;
        if (setup != SETUP_RUN) return 1;
    }
    return runShow(options);
}
