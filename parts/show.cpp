// The show as the programs run it: seeking, a single frame, the names
// they print and the live figures.
#include "parts/parts.h"

#include "music/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The last steps of a seek are drawn as fast as they go: they put in place
// what parts set up by drawing (the intro's fade acts on the camera of the
// last frame drawn; trails and piled-up pictures build over frames).
constexpr int32_t kSettleSteps = 45;

struct Seek {
    SteppedClock clock;
    int32_t steps = 0;
};

} // namespace

bool seekShowTo(double seconds) {
    Seek seek;
    seek.steps = stepAtSeconds(seconds);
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


int32_t stepAtSeconds(double seconds) { return int32_t(std::ceil(seconds * 30.0 - 1e-6)); }

bool drawShowFrameAt(double seconds) {
    struct Frame {
        Seek seek;
        LiveFrameRate frameRate;
    } frame;
    frame.seek.steps = stepAtSeconds(seconds) + 1;
    LoopOptions options;
    options.maxSteps = frame.seek.steps;
    options.user = &frame;
    options.beforeStep = [](void* user, int32_t step) {
        Seek& s = static_cast<Frame*>(user)->seek;
        if (step > 0) advanceMusicFixedStep(framePeriod);
        if (step < s.steps - 1 - kSettleSteps) s.clock.advance(framePeriod);
    };
    options.afterStep = [](void* user, int32_t, bool) {
        framesPerSecond = static_cast<Frame*>(user)->frameRate.afterStep();
    };
    return runMainLoop(frame.seek.clock, options) == frame.seek.steps;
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

namespace {

void addFigures(PartFigures& total, const PartFigures& f) {
    total.steps += f.steps;
    total.framesDrawn += f.framesDrawn;
    total.framesSkipped += f.framesSkipped;
    // The worst part's start, not a sum.
    total.firstFramesSkipped = std::max(total.firstFramesSkipped, f.firstFramesSkipped);
    total.wallMs += f.wallMs;
    total.cpuSeconds += f.cpuSeconds;
    total.driverCalls += f.driverCalls;
    total.draws += f.draws;
    total.programSwitches += f.programSwitches;
    total.uniformBytes += f.uniformBytes;
    total.bufferBytes += f.bufferBytes;
}

// Calls row(name, figures) for each part in order, then for "all" when
// two parts or more played.
template <typename Row> void forEachFiguresRow(const LoopFigures& figures, Row row) {
    PartFigures total;
    for (int32_t i = 0; i < figures.count; i++) {
        row(partName(figures.parts[i].part), figures.parts[i]);
        addFigures(total, figures.parts[i]);
    }
    if (figures.count >= 2) row("all", total);
}

double perFrame(uint64_t amount, const PartFigures& f) {
    return f.framesDrawn > 0 ? double(amount) / f.framesDrawn : 0.0;
}

// What the GL ES back end sent to the driver per frame drawn, in the same
// rows: driver calls, draws, program switches, and the bytes given to
// glUniform* and to the buffers.
void printDriverFigures(const LoopFigures& figures) {
    std::printf("%-18s %11s %11s %14s %15s %14s\n", "part", "calls/frame", "draws/frame", "programs/frame",
                "uniform B/frame", "buffer B/frame");
    forEachFiguresRow(figures, [](const char* name, const PartFigures& f) {
        std::printf("%-18s %11.1f %11.1f %14.1f %15.0f %14.0f\n", name, perFrame(f.driverCalls, f),
                    perFrame(f.draws, f), perFrame(f.programSwitches, f), perFrame(f.uniformBytes, f),
                    perFrame(f.bufferBytes, f));
    });
}

} // namespace

// The second table only when the back end drew: its counters stay still
// on the OpenGL 1.1 path.
void printShowFigures(const LoopFigures& figures) {
    std::printf("%-18s %6s %6s %7s %7s %7s %6s %7s\n", "part", "steps", "drawn", "skipped", "drawn/s", "cpu s",
                "cpu %", "skip/10");
    forEachFiguresRow(figures, [](const char* name, const PartFigures& f) {
        const double seconds = f.wallMs / 1000.0;
        std::printf("%-18s %6d %6d %7d %7.2f %7.2f %6.0f %7d\n", name, f.steps, f.framesDrawn, f.framesSkipped,
                    seconds > 0.0 ? f.framesDrawn / seconds : 0.0, f.cpuSeconds,
                    seconds > 0.0 ? 100.0 * f.cpuSeconds / seconds : 0.0, f.firstFramesSkipped);
    });
    bool driverWork = false;
    forEachFiguresRow(figures, [&](const char*, const PartFigures& f) { driverWork |= f.driverCalls > 0; });
    if (driverWork) printDriverFigures(figures);
    std::fflush(stdout);
}
