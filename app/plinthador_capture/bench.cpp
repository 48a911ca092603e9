// The bench: per-part render times as a table, and as a chart over the show.
#include "app/plinthador_capture/capture.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <cmath>

namespace capture {

namespace {

constexpr int kAllParts = -2; // a row over every part; -1 is an unknown record

struct Stats {
    size_t count = 0;
    double median = 0, p95 = 0, p99 = 0, worst = 0;
};

// Nearest-rank percentiles.
Stats statsOf(std::vector<double> ms) {
    Stats s;
    s.count = ms.size();
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    // No interpolation: the result is always a time that was measured. With 10 values, p50 is
    // ceil(5) = 5, index 4, and p95 is ceil(9.5) = 10, index 9. The lower bound of 1 keeps the
    // index from going below 0.
    auto rank = [&](double p) {
        return ms[size_t(std::max(1.0, std::ceil(p / 100.0 * double(ms.size())))) - 1];
    };
    s.median = rank(50);
    s.p95 = rank(95);
    s.p99 = rank(99);
    s.worst = ms.back();
    return s;
}

void printRow(const char* name, const std::vector<Timing>& timings, int part) {
    std::vector<double> wall, mainCpu, allCpu;
    for (const Timing& t : timings) {
        // Timings with part -1 match no part's row and show up only in the row over everything, so
        // the parts' frame counts can add up to less than that row's.
        if (part != kAllParts && t.part != part) continue;
        wall.push_back(t.ms);
        mainCpu.push_back(t.mainCpuMs);
        allCpu.push_back(t.allCpuMs);
    }
    // A part with no frame in the range gets no row at all.
    if (wall.empty()) return;
    // The ratio column divides p99 by the step length: a p99 of 20 ms prints 0.60, and anything
    // above 1.00 is longer than a step lasts.
    const Stats s = statsOf(wall);
    std::printf("%-18s %7zu %8.2f %8.2f %8.2f %8.2f %9.2f %9.2f %8.2f\n", name, s.count, s.median, s.p95, s.p99,
                s.worst, s.p99 / kStepMs, statsOf(mainCpu).median, statsOf(allCpu).median);
}

} // namespace

// Needs the GL context still current, because it asks the driver for the renderer's name. The size
// printed is the picture's, since the black bars are not rendered.
void printBench(const std::vector<Timing>& timings, const FrameSize& size, double loadMs, double firstFrameMs) {
    std::printf("bench: %zu frames at %dx%d with gl %s on %s\n", timings.size(), size.picture.width,
                size.picture.height, glPathName(currentGlPath()),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("render time per frame (update + draw + glFinish), ms; budget %.1f ms\n", kStepMs);
    std::printf("CPU time per frame, median ms: of the drawing thread (cpu main), of all threads (cpu all)\n");
    std::printf("%-18s %7s %8s %8s %8s %8s %9s %9s %8s\n", "part", "frames", "median", "p95", "p99", "worst",
                "p99/33.3", "cpu main", "cpu all");
    for (int p = 0; p < kPartCount; p++)
        printRow(kParts[p].name, timings, p);
    printRow("all", timings, kAllParts);
    std::printf("load to the first frame: %.0f ms (loading %.0f ms, first frame %.1f ms)\n",
                loadMs + firstFrameMs, loadMs, firstFrameMs);
}

// Render time over the show: per pixel column the range (light) and the
// mean (dark) of its steps; bands and names for the parts; the 16.7 and
// 33.3 ms lines.
bool writePlot(const std::string& path, const std::vector<Timing>& timings) {
    if (timings.empty()) {
        std::fprintf(stderr, "plinthador-capture: %s: no frame was drawn\n", path.c_str());
        return false;
    }
    const int left = 40, right = 10, top = 22, bottom = 24;
    const int plotWidth = 1200, plotHeight = 360;
    Picture chart(left + plotWidth + right, top + plotHeight + bottom, {250, 250, 250});
    double worst = 0;
    for (const Timing& t : timings)
        worst = std::max(worst, t.ms);
    // The scale ends on a multiple of ten between 50 and 200: a worst time of 73.2 ms gives 80.
    // Longer times are clipped to the top row by rowOf.
    const double yMax = std::min(200.0, std::max(50.0, std::ceil(worst / 10.0) * 10.0));
    // Relies on the timings being in ascending step order. The count includes both ends, which
    // keeps the last step's column below plotWidth.
    const int32_t firstStep = timings.front().step;
    const int32_t steps = timings.back().step - firstStep + 1;
    // With 900 steps, the step 450 after the first lands at 450 * 1200 / 900 = column 600. The
    // product is taken in 64 bits so that a long range cannot overflow it.
    auto columnOf = [&](int32_t step) { return int(int64_t(step - firstStep) * plotWidth / steps); };
    // Rows grow downwards, so 0 ms is the bottom row, 22 + 360 - 1 = 381, and yMax is the top row,
    // 22.
    auto rowOf = [&](double ms) {
        return top + plotHeight - 1 - int(std::min(ms, yMax) / yMax * (plotHeight - 1));
    };

    const Rgb bands[2] = {{236, 240, 246}, {246, 240, 232}};
    size_t runStart = 0;
    int band = 0;
    // Runs one index past the end so that the last part's band is closed too; its right edge is
    // then the plot's edge.
    for (size_t i = 1; i <= timings.size(); i++) {
        if (i < timings.size() && timings[i].part == timings[runStart].part) continue;
        const int x0 = left + columnOf(timings[runStart].step);
        const int x1 = i < timings.size() ? left + columnOf(timings[i].step) : left + plotWidth;
        chart.fillRect(x0, top, x1, top + plotHeight, bands[band ^= 1]);
        const int p = timings[runStart].part;
        const std::string label = p >= 0 ? kParts[p].label : "?";
        // A name wider than its band is left out, so that it does not run into the next one.
        if (textWidth(label) < x1 - x0 - 2) chart.text(x0 + 2, top - 10, label, {60, 60, 90});
        runStart = i;
    }
    for (double ms = 10; ms < yMax; ms += 10) {
        chart.fillRect(left, rowOf(ms), left + plotWidth, rowOf(ms) + 1, {215, 215, 215});
        const std::string label = std::to_string(int(ms));
        chart.text(left - 4 - textWidth(label), rowOf(ms) - 3, label, {90, 90, 90});
    }
    // yMax is never below 50, so both budget lines always fall inside the plot.
    chart.fillRect(left, rowOf(kStepMs / 2), left + plotWidth, rowOf(kStepMs / 2) + 1, {40, 160, 60});
    chart.fillRect(left, rowOf(kStepMs), left + plotWidth, rowOf(kStepMs) + 1, {210, 40, 40});

    // The starting values lie outside any real time, so a column's first timing replaces both.
    // Columns that no step falls into keep them and are skipped by their zero count.
    std::vector<double> low(plotWidth, 1e9), high(plotWidth, -1), sum(plotWidth, 0);
    std::vector<int> count(plotWidth, 0);
    for (const Timing& t : timings) {
        const int x = columnOf(t.step);
        low[size_t(x)] = std::min(low[size_t(x)], t.ms);
        high[size_t(x)] = std::max(high[size_t(x)], t.ms);
        sum[size_t(x)] += t.ms;
        count[size_t(x)]++;
    }
    for (int x = 0; x < plotWidth; x++) {
        if (!count[size_t(x)]) continue;
        // The extra row keeps a column with a single timing one pixel high instead of empty.
        chart.fillRect(left + x, rowOf(high[size_t(x)]), left + x + 1, rowOf(low[size_t(x)]) + 1,
                       {150, 170, 220});
        const int y = rowOf(sum[size_t(x)] / count[size_t(x)]);
        chart.fillRect(left + x, y - 1, left + x + 1, y + 1, {20, 40, 120});
    }
    // Time axis: a tick every 30 s of music.
    const double firstSeconds = firstStep * kStepMs / 1000.0;
    const double lastSeconds = (firstStep + steps) * kStepMs / 1000.0;
    // Starts at the first multiple of 30 s inside the range: a capture from 45 s gets its first
    // tick at 60 s.
    for (double s = std::ceil(firstSeconds / 30.0) * 30.0; s < lastSeconds; s += 30.0) {
        const int x = left + columnOf(stepAt(s * 1000.0));
        chart.fillRect(x, top + plotHeight, x + 1, top + plotHeight + 4, {90, 90, 90});
        chart.text(x - 10, top + plotHeight + 7, clockText(s, false), {90, 90, 90});
    }
    chart.text(2, 4, "MS", {90, 90, 90});
    return chart.write(path);
}

} // namespace capture
