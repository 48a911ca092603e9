// The show's command line. Without options it asks for the colour depth and
// window mode in the setup dialog; --windowed, --fullscreen and --bpp 16|32
// skip the dialog, and missing choices take the dialog's defaults.
#include "show/show.h"

#include "glapi/gl_path.h"

#include <cstring>

// The options are spelled out twice, in this text and in the comparisons of parseShowOptions, so a
// new option has to be added to both.
void printShowUsage(FILE* out) {
    std::fprintf(out, "usage: plinthador [--windowed | --fullscreen] [--bpp 16|32] [--start SECONDS]\n"
                      "                  [--render-size WxH|native|auto] [--vsync] [--stats] [--gl 1.1|es|core]\n"
                      "Without options a setup dialog asks. Escape ends the show.\n"
                      "  --gl 1.1|es|core  draw with OpenGL 1.1 (default), or through the fixed-function\n"
                      "                    back end on OpenGL ES 3.0 or a 3.3 core profile\n"
                      "  --render-size auto  the default size, made smaller (to half each way) while\n"
                      "                    frames are dropped and larger again when they are not\n"
                      "  --soak-report     (for bench/soak.sh) a line a minute of live play on stdout:\n"
                      "                    'soak MINUTE DRAWN_FPS MUSIC_MS WALL_MS', minute 0 the reference\n");
}

// Results are written as each argument is read: when a later one is bad, the earlier ones have
// already changed the globals and `options`. A repeated option takes its last value. With no
// arguments nothing is touched.
int parseShowOptions(int argc, char** argv, ShowOptions& options) {
    if (argc <= 1) return 0;
    // Set before the loop so that a lone choice is complete: --windowed gives a 32-bit window,
    // --bpp 16 a 16-bit full screen.
    colorBits = 32;
    windowFlags = WINDOW_FULLSCREEN;
    // Only the window mode and colour depth set this. "--start 10 --vsync" therefore returns 0,
    // and the dialog still asks.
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
            // The condition let through only "16" and "32", so the first character decides. The
            // ++i also steps over the value, which would otherwise be read as an option.
            colorBits = argv[++i][0] == '1' ? 16 : 32;
            chosen = 1;
        } else if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc &&
                   parseSeconds(argv[i + 1], options.startSeconds)) {
            // The condition has already parsed and stored the value; this only steps over it.
            i++;
        } else if (std::strcmp(argv[i], "--vsync") == 0) {
            options.vsync = true;
        } else if (std::strcmp(argv[i], "--stats") == 0) {
            options.stats = true;
            options.partLines = true;
        } else if (std::strcmp(argv[i], "--soak-report") == 0) {
            options.soakReport = true;
        } else if (std::strcmp(argv[i], "--render-size") == 0 && i + 1 < argc &&
                   parseRenderSize(argv[i + 1], options.renderSize)) {
            i++;
        } else if (std::strcmp(argv[i], "--gl") == 0 && i + 1 < argc &&
                   parseGlPath(argv[i + 1], glPathChoice)) {
            i++;
        } else {
            // Options with a missing or unreadable value end here as well as unknown ones: for
            // "--bpp 24", or "--start" as the last argument, the branch's condition fails and no
            // later one matches.
            return -1;
        }
    }
    return chosen;
}
