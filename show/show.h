// The show's life cycle, written once for every program that plays it:
// its command line, then the run in stages (begin, one call per frame,
// finish) that the blocking desktop run and the browser's frame callback
// both drive.
#pragma once

#include "framework/framework.h"
#include "render/render_size.h"

#include <cstdio>
#include <string>

struct ShowOptions {
    double startSeconds = 0.0;   // --start: music time of the first live step, 0 or more
    RenderSizeOption renderSize; // --render-size
    bool vsync = false;          // --vsync
    bool stats = false;          // --stats: the live figures at the end of a show that loaded
    // "part NAME MUSIC_MS STEP" on stdout, flushed, at every hand-over (and
    // for the first part): printed as it happens, with the music time of
    // that moment, before the new part's first frame. STEP counts the
    // seek's steps too. --stats turns it on.
    bool partLines = false;
    bool soakReport = false; // --soak-report: see show/soak_report.cpp
    // >= 0: draws only the frame at this time, as the capture tool does
    // (drawShowFrameAt), on fixed-step music without sound, and leaves it
    // in the picture (ShowStage::Still). < 0: the live show.
    double frameSeconds = -1.0;
    // The live loop's clock; null: realClock(). The browser's cannot wait:
    // a step not yet due is left for a later frame.
    LoopClock* clock = nullptr;
    // How a failure to draw offscreen names the drawing API; null:
    // glPathRequest of the path in use.
    const char* drawingApi = nullptr;
};

// ---- Command line ------------------------------------------------------------

// The usage text: stdout for --help, stderr with a bad command line.
void printShowUsage(FILE* out);
// Reads --windowed, --fullscreen, --bpp 16|32 (into colorBits and
// windowFlags), --gl (glPathChoice), --start, --render-size, --vsync,
// --stats and --soak-report. Returns 1 when they chose the setup (the
// dialog is skipped; missing choices take its defaults), 0 when there were
// none (--start alone chooses nothing), -1 for a bad command line: the
// program then prints the usage on stderr and exits with status 2.
int parseShowOptions(int argc, char** argv, ShowOptions& options);

// Empty when `seconds` of music time lie before the end of music.wav in
// the working folder, or when the file cannot be read (the music's own
// load names that failure); else the message that refuses a start (or a
// frame) there, with the music's length: no step is left to show.
std::string startPastMusicEnd(double seconds);

// ---- The run -------------------------------------------------------------------

// Longest run of live steps in one nextShowFrame, in loop clock time: a
// long catch-up (a browser tab that was hidden) spreads over several
// frames instead of freezing the page.
constexpr float kShowFrameBudgetMs = 50.0f;

// Where the run is after a nextShowFrame.
enum class ShowStage {
    Loading, // parts are loading, one per call
    Live,    // the live loop runs
    Still,   // frame mode: the frame is drawn and stays; nothing more runs
    Ended,   // Escape, the music's end, or a failure: call finishShow
};

// Opens the window ("OpenGL application", 800x600, colorBits, windowFlags)
// and the render target, starts the clock, and begins loading the parts.
// False after a failure that has been reported and cleaned up (the program
// exits with status 1).
bool beginShow(const ShowOptions& options);
// One frame's share of the run. Loading: the next part's load (the first
// call runs the loader's load and init, which show the splash); after the
// last one, the optional seek to startSeconds (or the frame of frame mode),
// and the live loop is made. Live: steps for up to kShowFrameBudgetMs.
ShowStage nextShowFrame();
// Unloads the parts, closes the sound, the render target and the window
// (showing a failure in the "ERROR" box once the window is gone),
// platformQuit, and prints the figures asked for. Returns the exit status:
// 1 after a failure, else 0.
int finishShow();
// The failure that ended the last run, as shown in the "ERROR" box; null
// when there was none, or when the window could not be made (the platform
// layer reported why).
const char* showFailure();

// beginShow, nextShowFrame until the show ends, finishShow. Returns the
// exit status.
int runShow(const ShowOptions& options);
