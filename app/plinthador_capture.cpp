// plinthador-capture: renders the show frame by frame on a fixed clock into
// an MP4 (through ffmpeg, with the matching range of the music), PNG files,
// a contact sheet, or per-part render timings. This file holds the command
// line and the set-up; the jobs and the run are in plinthador_capture/.
//
// Step n is at n * framePeriod ms of music (1000/30 ms). The show draws
// into an offscreen picture of the --size asked for (the largest 4:3 one
// within it; black bars fill the rest of each output frame), read back
// after each step. Offscreen (useOffscreenDisplay). --gl chooses the
// drawing path (see glapi/gl_path.h).
#include "app/plinthador_capture/capture.h"

#include "glapi/gl_path.h"
#include "music/music.h"
#include "show/show.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

using namespace capture;

namespace fs = std::filesystem;

namespace {

// Takes the stream as a parameter because main sends the text to stderr after a rejected command
// line. The function itself is also handed to answerHelpAndVersion.
void printUsage(FILE* out) {
    std::fprintf(out, "usage: plinthador-capture [--from SECONDS] [--to SECONDS] [--size WxH] [--data DIR]\n"
                         "                          [--video FILE.mp4] [--frames DIR [--at SECONDS,...]]\n"
                         "                          [--contact-sheet FILE.png [--every SECONDS]]\n"
                         "                          [--bench [--plot FILE.png]] [--gl 1.1|es|core]\n"
                         "Plays the show frame by frame on a fixed clock, offscreen.\n"
                         "  --from, --to     the range to render (default: the whole music)\n"
                         "  --size WxH       the frames' size (default 800x600); the show is drawn at the\n"
                         "                   largest 4:3 size within it, black bars around\n"
                         "  --data DIR       where gfx.dat, sce.dat and music.wav are (default: found\n"
                         "                   as the show finds them)\n"
                         "  --video FILE     an MP4 with the music's matching range (needs ffmpeg)\n"
                         "  --frames DIR     PNG files DIR/frame-NNNNNN.png, numbered by step (n/30 s)\n"
                         "  --at S,S,...     with --frames: only the frames at these times, each drawn\n"
                         "                   after 1.5 s of drawing, in place of --from and --to\n"
                         "  --contact-sheet  thumbnails every --every seconds (default 10)\n"
                         "  --bench          per-part render times; --plot charts them\n"
                         "  --gl 1.1|es|core draw with OpenGL 1.1 (default), or through the fixed-function\n"
                         "                   back end on OpenGL ES 3.0 or a 3.3 core profile\n"
                         "It prints 'part NAME MUSIC_MS STEP' whenever the current part changes.\n"
                         "Each PNG and the MP4 take their names only once complete: a failed or stopped\n"
                         "(Ctrl-C) capture leaves no partial file, and a file it would replace unchanged.\n");
}

// ---- Command line -----------------------------------------------------------

// Returns false after naming the fault on stderr.
bool parseOptions(int argc, char** argv, Options& o) {
    // An option that takes a value moves i onto that value, so the loop's own i++ lands on the
    // next option. The first fault ends the parse, and main then prints the usage and returns 2.
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // hasValue is tested before argv[++i] is read, so an option at the end of the line never
        // reads past the arguments. arg is a copy taken before i moves, so the message still names
        // the option and not its value.
        auto seconds = [&](double& out) {
            if (!hasValue || !parseSeconds(argv[++i], out)) {
                std::fprintf(stderr, "plinthador-capture: %s needs a number of seconds, 0 or more\n",
                             arg.c_str());
                return false;
            }
            return true;
        };
        // An empty value is refused here because an empty string in Options means that the job or
        // folder was not asked for.
        auto text = [&](std::string& out) {
            if (!hasValue || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "plinthador-capture: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--from")
            ok = seconds(o.fromSeconds);
        else if (arg == "--to")
            ok = seconds(o.toSeconds);
        else if (arg == "--every")
            ok = seconds(o.everySeconds);
        else if (arg == "--data")
            ok = text(o.dataDir);
        else if (arg == "--video")
            ok = text(o.video);
        else if (arg == "--frames")
            ok = text(o.framesDir);
        else if (arg == "--at") {
            std::string list;
            ok = text(list);
            // A second --at replaces the first one's times instead of adding to them.
            o.atSeconds.clear();
            // The bound is <= so that the empty item after a trailing comma still reaches
            // parseSeconds. For "1,2.5" (5 characters) the items start at 0 and 2; the second
            // finds no comma, so start becomes 6 and the loop ends.
            for (size_t start = 0; ok && start <= list.size();) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                double t = 0;
                ok = parseSeconds(list.substr(start, comma - start).c_str(), t);
                o.atSeconds.push_back(t);
                start = comma + 1;
            }
            if (!ok) std::fprintf(stderr, "plinthador-capture: --at needs seconds, 0 or more, separated by commas\n");
        }
        else if (arg == "--contact-sheet")
            ok = text(o.contactSheet);
        else if (arg == "--plot")
            ok = text(o.plot);
        else if (arg == "--size") {
            int32_t w = 0, h = 0;
            // w and h become a FrameSize only once they have parsed. Its constructor also works
            // out the 4:3 picture, so width and height should not be assigned on their own.
            ok = hasValue && parseRenderSize(argv[++i], w, h);
            if (ok)
                o.size = FrameSize(w, h);
            else
                std::fprintf(stderr, "plinthador-capture: --size needs WIDTHxHEIGHT, each 16 to 16384\n");
        } else if (arg == "--gl") {
            // This choice goes straight into glPathChoice and not into Options, which puts it in
            // place before main opens the window.
            ok = hasValue && parseGlPath(argv[++i], glPathChoice);
            if (!ok) std::fprintf(stderr, "plinthador-capture: --gl takes 1.1, es or core\n");
        } else if (arg == "--bench")
            o.bench = true;
        else {
            std::fprintf(stderr, "plinthador-capture: unknown option %s\n", arg.c_str());
            ok = false;
        }
        if (!ok) return false;
    }
    // Checks that involve defaults or several options wait until the whole line is read, so
    // "--plot x.png --bench" is accepted in either order.
    if (o.everySeconds <= 0.0) {
        std::fprintf(stderr, "plinthador-capture: --every must be above 0\n");
        return false;
    }
    if (!o.plot.empty() && !o.bench) {
        std::fprintf(stderr, "plinthador-capture: --plot needs --bench\n");
        return false;
    }
    // The video is encoded as yuv420p, whose colour planes have half the width and half the height
    // of the picture, so both must divide by two.
    if (!o.video.empty() && (o.size.width % 2 != 0 || o.size.height % 2 != 0)) {
        std::fprintf(stderr, "plinthador-capture: --video needs an even width and height\n");
        return false;
    }
    if (!o.atSeconds.empty()) {
        // Only the other jobs are refused next to --at. A --from or --to given with it is
        // overwritten below.
        if (o.framesDir.empty() || !o.video.empty() || !o.contactSheet.empty() || o.bench) {
            std::fprintf(stderr, "plinthador-capture: --at goes with --frames alone\n");
            return false;
        }
        // Sorting makes front() and back() the ends of the range and gives Options the ascending
        // order it promises. It also lets main test only the last time against the music's length.
        std::sort(o.atSeconds.begin(), o.atSeconds.end());
        o.fromSeconds = o.atSeconds.front();
        o.toSeconds = o.atSeconds.back() + 0.02;
    }
    // A negative toSeconds stands for the end of the music, which is not known yet. That case is
    // checked in main, once both ends are step numbers.
    if (o.toSeconds >= 0.0 && o.toSeconds <= o.fromSeconds) {
        std::fprintf(stderr, "plinthador-capture: --to must be after --from\n");
        return false;
    }
    return true;
}

// ---- Files ------------------------------------------------------------------

// The working directory joined with a relative path, as given otherwise.
std::string absolutePath(const std::string& path) {
    // An empty path stays empty, so a job that was not asked for is not switched on by turning
    // into the working directory. If the lookup fails, the path comes back as given.
    if (path.empty()) return path;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? path : absolute.string();
}

// Opens each file instead of only looking for its name, so a file that exists but cannot be read
// counts as missing.
bool hasShowData(const std::string& dir) {
    for (const char* name : {"gfx.dat", "sce.dat", "music.wav"}) {
        FILE* file = std::fopen((dir + "/" + name).c_str(), "rb");
        if (!file) return false;
        std::fclose(file);
    }
    return true;
}

// The error_code overload reports failure through the result instead of throwing. After success,
// every relative path in the process resolves against the new folder.
bool changeDirectory(const std::string& dir) {
    std::error_code ec;
    fs::current_path(dir, ec);
    return !ec;
}

// Makes each missing folder of an absolute path in turn; an existing name
// is passed over (a file there fails later, when a frame is written).
bool makeDirectories(const std::string& path) {
    fs::path prefix;
    for (const fs::path& part : fs::path(path)) {
        // For /tmp/a/b the prefix grows through /, /tmp, /tmp/a and /tmp/a/b, so a parent is
        // always there before its child is made.
        prefix /= part;
        std::error_code ec;
        fs::create_directory(prefix, ec);
        if (ec && ec != std::errc::file_exists) {
            std::fprintf(stderr, "plinthador-capture: %s: %s\n", prefix.string().c_str(), ec.message().c_str());
            return false;
        }
    }
    return true;
}

// steady_clock does not jump when the system time is set, so the difference is a true duration.
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Returns the exit status so that main can write "return fail(...)". It does no teardown, so it
// suits only the steps before the window is created.
int fail(const char* message) {
    std::fprintf(stderr, "plinthador-capture: %s\n", message);
    return 1;
}

} // namespace

// The order matters: output paths are fixed before the working directory changes, the music's
// length is read after it, and the window opens only once the range is known to be valid. After
// loading starts there is no early return, so every outcome passes through the teardown at the
// end.
int main(int argc, char** argv) {
    // Taken before anything else, so the load time in the bench also covers the option checks and
    // opening the window.
    const auto started = std::chrono::steady_clock::now();
    answerHelpAndVersion(argc, argv, "plinthador-capture", printUsage);
    Options o;
    if (!parseOptions(argc, argv, o)) {
        printUsage(stderr);
        return 2;
    }
    // Must come before the change into the data folder. Otherwise "--video out.mp4" would be
    // written beside the show's data instead of where the command was given.
    for (std::string* path : {&o.video, &o.framesDir, &o.contactSheet, &o.plot})
        *path = absolutePath(*path);
    // Asked before the window and the parts exist, so a missing encoder is reported at once and
    // not after the whole load.
    if (!o.video.empty() && !videoEncoderAvailable()) return 1;
    if (!o.framesDir.empty() && !makeDirectories(o.framesDir)) return 1;
    if (!o.dataDir.empty()) {
        o.dataDir = absolutePath(o.dataDir);
        // The files are checked before the move, so a wrong folder is refused without leaving the
        // current one.
        if (!hasShowData(o.dataDir) || !changeDirectory(o.dataDir)) {
            std::fprintf(stderr, "plinthador-capture: %s does not hold gfx.dat, sce.dat and music.wav\n",
                         o.dataDir.c_str());
            return 1;
        }
    } else if (findShowData() == SHOW_DATA_NONE) {
        return fail("no gfx.dat, sce.dat and music.wav here or in the program's data folder; give --data DIR");
    }
    // By now the data folder is the working directory, whether --data or findShowData chose it, so
    // "." names it in both cases.
    o.dataDir = absolutePath(".");
    catchStopSignals();

    double musicMs = 0.0;
    std::string musicError;
    if (!readMusicLength("music.wav", &musicMs, &musicError)) return fail(musicError.c_str());
    // With --at the latest time is the one tested, because fromSeconds holds only the earliest and
    // would let a later one beyond the end through. An empty result means the start is within the
    // music.
    const std::string pastEnd = startPastMusicEnd(o.atSeconds.empty() ? o.fromSeconds : o.atSeconds.back());
    if (!pastEnd.empty()) return fail(pastEnd.c_str());
    const double toMs = o.toSeconds >= 0.0 ? o.toSeconds * 1000.0 : musicMs;
    const int32_t fromStep = stepAt(o.fromSeconds * 1000.0);
    const int32_t toStep = stepAt(toMs);
    // A short range can fall between two steps. With --from 1.01 and --to 1.03, 1010 ms and 1030
    // ms are 30.3 and 30.9 steps, so both round up to step 31 and nothing is left to render.
    if (fromStep >= toStep) return fail("the range holds no step");

    useOffscreenDisplay();
    if (createWindow("OpenGL application", kUnitsWidth, kUnitsHeight, 32, 0, demoKeyHandler) != 0) return 1;
    // A display nobody sees (the offscreen driver on Linux) is not presented to.
    const bool showFrames = !displayKeepsPicture();
    if (!openRenderTarget(o.size.width, o.size.height, 32, showFrames)) {
        // The back end's paths always draw into a render target: there the
        // window does not keep its picture between frames.
        if (currentGlPath() != GlPath::Legacy) {
            const std::string message = std::string(glPathRequest(currentGlPath())) +
                                        ": cannot draw offscreen: " + renderTargetFailure();
            closeWindow(message.c_str());
            platformQuit();
            return 1;
        }
        // Only the Legacy path gets here. If the requested size equals the window's, the run goes
        // on and draws into the window itself; any other size would need the missing target.
        std::fprintf(stderr, "plinthador-capture: cannot draw offscreen: %s\n", renderTargetFailure());
        // At the window's own size the window will do.
        if (o.size.width != kUnitsWidth || o.size.height != kUnitsHeight) {
            closeWindow();
            platformQuit();
            return 1;
        }
    }
    initClock();
    // Matches kStepMs: 30 updates a second are steps of 1000/30 ms, the spacing that fromStep and
    // toStep are counted in.
    setUpdateRate(30);
    setMusicFixedStep(true);
    const int32_t loaded = loadAllParts();
    if (loaded == 0) keepFrameMemory();
    const double loadMs = msSince(started);
    // Starts as a failure, so the two error branches below need only print their message and then
    // fall through to the teardown. Only run can replace it.
    int status = 1;
    if (loaded != 0)
        std::fprintf(stderr, "plinthador-capture: %s\n", loadFailureMessage());
    else if (!musicStream)
        std::fprintf(stderr, "plinthador-capture: %s\n", soundErrorText());
    else
        status = run(o, fromStep, toStep, loadMs);
    unloadAllParts();
    soundShutdown(); // the greetings close the music only when their load ran
    closeRenderTarget();
    closeWindow();
    platformQuit();
    // Looked at after the teardown, so a stopped capture still unloads its parts and closes its
    // window before the process ends.
    if (stopSignal != 0) {
        // Ends as the signal would have, for the shell that sent it.
        std::signal(stopSignal, SIG_DFL);
        // With the default action restored, a terminating signal ends the process in this call,
        // and the status below is not returned.
        std::raise(stopSignal);
    }
    return status;
}
