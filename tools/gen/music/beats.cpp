// Beat check: replays the show's bass-band peak picking over the rendered
// samples, one reading per 1/30 s step, from a 1024-point spectrum of the
// frames just played.
#include "tools/gen/music/dsp.h"

#include <cmath>

namespace musicgen {

// Measures how well the beats detected in interleaved stereo samples line up with the kick grid
// between fromSec and toSec. Each step sums the low-bin magnitudes of the latest 1024 frames into
// one level, and a level higher than both its neighbours counts as a beat. Beats above half the
// running maximum are strong, and those are matched to the nearest kick. offsetMs shifts the
// reading times against the grid.
BeatReport analyseBeats(const std::vector<int16_t>& interleaved, double fromSec, double toSec,
                        bool hannWindow, double offsetMs) {
    constexpr int N = 1024;
    // Bins of 20..200 Hz: int(20 * 1024 / 44100) to int(200 * 1024 / 44100 + 1), end exclusive.
    const int firstBin = int(20.0f * N / 44100.0f);
    // The range runs from int(0.46) = 0 to int(5.64) = 5, so five bins, 0 to 4, are summed.
    const int endBin = int(200.0f * N / 44100.0f + 1.0f);
    const int bins = endBin - firstBin;

    std::vector<double> window(N, 1.0), cosTable(size_t(bins) * N), sinTable(size_t(bins) * N);
    for (int n = 0; n < N; ++n) {
        if (hannWindow) window[n] = 0.5 - 0.5 * std::cos(TWO_PI * n / N); // periodic
        for (int b = 0; b < bins; ++b) {
            double angle = TWO_PI * double(firstBin + b) * n / N;
            cosTable[size_t(b) * N + n] = std::cos(angle) * window[n];
            sinTable[size_t(b) * N + n] = std::sin(angle) * window[n];
        }
    }

    const int64_t frames = int64_t(interleaved.size() / 2);
    BeatReport report;
    report.kicks = int((toSec - fromSec) / BEAT_SECONDS + 0.5);
    std::vector<bool> kickHit(size_t(report.kicks) + 1, false);
    float history[3] = {0, 0, 0};
    float peak = 0;
    std::vector<double> mono(N);
    for (int step = 0;; ++step) {
        double t = fromSec + step / 30.0 + offsetMs / 1000.0;
        if (t >= toSec) break;
        int64_t end = frameAt(t);
        // A window not wholly inside the samples is skipped and leaves history untouched, so it
        // adds no false dip.
        if (end < N || end > frames) continue;
        for (int n = 0; n < N; ++n) {
            size_t i = size_t(end - N + n) * 2;
            mono[n] = (interleaved[i] + interleaved[i + 1]) / 65536.0;
        }
        double sum = 0;
        for (int b = 0; b < bins; ++b) {
            double re = 0, im = 0;
            const double* c = &cosTable[size_t(b) * N];
            const double* s = &sinTable[size_t(b) * N];
            for (int n = 0; n < N; ++n) {
                re += mono[n] * c[n];
                im -= mono[n] * s[n];
            }
            sum += std::sqrt(re * re + im * im) / (N / 2);
        }
        float level = float(sum * 100.0 / bins);
        ++report.steps;
        if (level > peak) peak = level;
        history[0] = history[1];
        history[1] = history[2];
        history[2] = level;
        if (!(history[1] > history[0] && history[1] > history[2])) continue;
        ++report.beats;
        if (history[1] <= peak * 0.5f) continue;
        ++report.strongBeats;
        // A peak shows only once the following level has dropped, so it belongs to the previous
        // step.
        double peakTime = t - 1.0 / 30.0;
        int kick = int(std::floor((peakTime - fromSec) / BEAT_SECONDS + 0.5));
        double distance = peakTime - (fromSec + kick * BEAT_SECONDS);
        // kickHit lets each kick count once, even if two strong beats fall within 0.1 s of it.
        if (kick >= 0 && kick <= report.kicks && std::fabs(distance) < 0.1 && !kickHit[size_t(kick)]) {
            kickHit[size_t(kick)] = true;
            ++report.beatsOnKicks;
        }
    }
    return report;
}

} // namespace musicgen
