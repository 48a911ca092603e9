// The run: plays the show on the fixed-step clock and the fixed-step music
// layer, so that every step updates once and, inside the range, draws once,
// with no waiting. Before the range the steps only update (markers are
// still delivered): a fast seek. Each drawn frame in the range goes to the
// jobs the options ask for.
#include "app/plinthador_capture/capture.h"

#include "music/music.h"
#include "parts/parts.h"

#include "glapi/glapi.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time every thread of the process has used so far, the driver's
// included, in ms.
double processCpuMs() { return processCpuSeconds() * 1e3; }

// A bar with an ETA on stdout, only when stdout is a terminal. Work is
// counted in drawn steps (see kSeekWork).
class Progress {
  public:
    explicit Progress(double totalWork) : total_(totalWork), shown_(stdoutIsTerminal()) {}
    void advance(double work, double musicSeconds) {
        done_ += work;
        if (!shown_ || msSince(last_) < 250.0) return;
        last_ = Clock::now();
        const double fraction = total_ > 0 ? std::min(1.0, done_ / total_) : 1.0;
        const double elapsed = msSince(start_) / 1000.0;
        const double eta = fraction > 0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        char bar[41];
        const int filled = int(fraction * 40);
        for (int i = 0; i < 40; i++)
            bar[i] = i < filled ? '#' : '.';
        bar[40] = '\0';
        std::printf("\r[%s] %3d%%  music %s  ETA %s ", bar, int(fraction * 100),
                    clockText(musicSeconds, false).c_str(), clockText(eta, false).c_str());
        std::fflush(stdout);
        visible_ = true;
    }
    void clear() {
        if (!visible_) return;
        std::printf("\r\033[K");
        std::fflush(stdout);
        visible_ = false;
    }

  private:
    double total_;
    double done_ = 0;
    bool shown_;
    bool visible_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = Clock::now() - std::chrono::seconds(1);
};

// Steps drawn, but not output, before the range and before each lone
// thumbnail. Some of what a part shows is set up by drawing: the intro's
// fade acts on the camera of the last frame drawn, trails build up over
// frames, and the hidden message piles its pictures up. A real run draws
// all along; 1.5 s of drawing brings that state close to it.
constexpr int32_t kSettleSteps = 45;
constexpr double kSeekWork = 0.01; // an update-only step costs about a hundredth of a drawn one

struct Capture {
    const Options& options;
    int32_t fromStep = 0;
    int32_t toStep = 0; // exclusive
    bool drawAll = false;
    bool tenths = false;             // contact sheet labels show tenths of seconds
    std::vector<int32_t> sheetSteps; // ascending
    size_t nextSheet = 0;

    SteppedClock clock;
    Progress progress{0};
    LiveFrameRate frameRate;
    VideoSink video;
    std::vector<Thumbnail> thumbs;
    std::vector<Timing> timings;
    std::vector<uint8_t> frame, scratch;
    Clock::time_point stepStart;
    double stepMainCpu = 0, stepAllCpu = 0;
    double firstFrameMs = -1.0;
    const DemoPart* lastPart = nullptr;
    bool failed = false;

    Capture(const Options& o, int32_t from, int32_t to) : options(o), fromStep(from), toStep(to) {}

    bool shouldDraw(int32_t step) const {
        if (step < fromStep - kSettleSteps) return false;
        if (drawAll) return true;
        for (size_t i = nextSheet; i < sheetSteps.size() && sheetSteps[i] - kSettleSteps <= step; i++)
            if (step <= sheetSteps[i]) return true;
        return false;
    }
};

void beforeStep(void* user, int32_t step) {
    Capture& c = *static_cast<Capture*>(user);
    // Step 0 is at music time 0: the music has not moved since playback began.
    if (step > 0) advanceMusicFixedStep(framePeriod);
    if (!c.shouldDraw(step)) {
        // One period behind the schedule: the loop updates, delivers the
        // markers and skips drawing.
        c.clock.advance(framePeriod);
        return;
    }
    c.stepStart = Clock::now();
    if (!c.options.bench) return;
    c.stepMainCpu = threadCpuMs();
    c.stepAllCpu = processCpuMs();
}

// The jobs' share of a drawn frame in the range.
void outputFrame(Capture& c, int32_t step) {
    const Options& o = c.options;
    glFinish();
    const double ms = msSince(c.stepStart);
    if (c.firstFrameMs < 0) c.firstFrameMs = ms;
    if (o.bench)
        c.timings.push_back(
            {step, partIndex(currentPart), ms, threadCpuMs() - c.stepMainCpu, processCpuMs() - c.stepAllCpu});

    const bool sample = c.nextSheet < c.sheetSteps.size() && c.sheetSteps[c.nextSheet] == step;
    if (o.video.empty() && o.framesDir.empty() && !sample) return;
    readFrame(o.size, c.frame, c.scratch);
    if (!o.video.empty() && !c.video.write(c.frame)) c.failed = true;
    const bool framesHere = o.atSeconds.empty() || sample;
    if (!o.framesDir.empty() && framesHere && !writeFramePng(o.framesDir, step, o.size, c.frame)) c.failed = true;
    if (sample && !o.atSeconds.empty()) {
        c.nextSheet++;
    } else if (sample) {
        const int p = partIndex(currentPart);
        const std::string label =
            clockText(step * kStepMs / 1000.0, c.tenths) + "  " + (p >= 0 ? kParts[p].label : "");
        c.thumbs.push_back(makeThumbnail(o.size, c.frame, label));
        c.nextSheet++;
    }
}

void afterStep(void* user, int32_t step, bool drawn) {
    Capture& c = *static_cast<Capture*>(user);
    if (drawn && step >= c.fromStep) outputFrame(c, step);
    framesPerSecond = c.frameRate.afterStep();
    if (currentPart != c.lastPart) {
        c.lastPart = currentPart;
        const int p = partIndex(currentPart);
        c.progress.clear();
        std::printf("part %s %d %d\n", p >= 0 ? kParts[p].name : "unknown", musicStreamTime(musicStream),
                    step);
        std::fflush(stdout);
    }
    c.progress.advance(drawn ? 1.0 : kSeekWork, (step + 1) * kStepMs / 1000.0);
    if (stopSignal != 0 && !c.failed) {
        c.progress.clear();
        std::fprintf(stderr, "plinthador-capture: stopped by signal %d (%s)\n", int(stopSignal),
                     signalName(stopSignal));
        c.failed = true;
    }
    // Stop at once after a failed output rather than render the rest.
    if (c.failed) postQuitMessage();
}

} // namespace

volatile std::sig_atomic_t stopSignal = 0;

int run(const Options& o, int32_t fromStep, int32_t toStep, double loadMs) {
    Capture c(o, fromStep, toStep);
    c.drawAll = !o.video.empty() || (!o.framesDir.empty() && o.atSeconds.empty()) || o.bench;
    for (double s : o.atSeconds) {
        const int32_t step = stepAt(s * 1000.0);
        if (c.sheetSteps.empty() || step > c.sheetSteps.back()) c.sheetSteps.push_back(step);
    }
    c.tenths = std::fmod(o.everySeconds, 1.0) != 0.0 || std::fmod(o.fromSeconds, 1.0) != 0.0;
    if (!o.contactSheet.empty()) {
        for (double s = o.fromSeconds; stepAt(s * 1000.0) < toStep; s += o.everySeconds) {
            const int32_t step = stepAt(s * 1000.0);
            if (c.sheetSteps.empty() || step > c.sheetSteps.back()) c.sheetSteps.push_back(step);
        }
    }
    double work = 0;
    for (int32_t step = 0; step < toStep; step++)
        work += c.shouldDraw(step) ? 1.0 : kSeekWork;
    c.progress = Progress(work);

    if (!o.video.empty() && !c.video.open(o.video, o.size, o.dataDir + "/music.wav", fromStep * kStepMs / 1000.0,
                                         (toStep - fromStep) * kStepMs / 1000.0))
        return 1;
    LoopOptions loop;
    loop.maxSteps = toStep;
    loop.beforeStep = beforeStep;
    loop.afterStep = afterStep;
    loop.user = &c;
    const int32_t ran = runMainLoop(c.clock, loop);
    c.progress.clear();
    int status = c.failed || ran < toStep ? 1 : 0;
    if (!o.video.empty() && !c.video.finish(status == 0)) status = 1;
    if (status == 0 && !o.contactSheet.empty() && !writeContactSheet(o.contactSheet, c.thumbs)) status = 1;
    if (status == 0 && o.bench) {
        printBench(c.timings, o.size, loadMs, c.firstFrameMs);
        if (!o.plot.empty() && !writePlot(o.plot, c.timings)) status = 1;
    }
    return status;
}

} // namespace capture
