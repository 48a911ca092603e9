// The soak report's lines, printed from the live loop's afterStep.
#include "show/show_local.h"

#include "music/music.h"

#include <cstdio>

namespace {

double msBetween(SoakReport::Clock::time_point from, SoakReport::Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

void soakAfterStep(void* user, int32_t, bool drawn) {
    SoakReport& r = *static_cast<SoakReport*>(user);
    const auto now = SoakReport::Clock::now();
    if (!r.started) {
        r.started = true;
        r.liveStart = now;
    }
    // The position goes back only when the looping music restarts.
    const int32_t musicMs = musicStreamTime(musicStream);
    if (musicMs < r.lastMusicMs) r.restarts++;
    r.lastMusicMs = musicMs;
    if (drawn) r.framesDrawn++;
    // Each deadline counts from the reference, not from the previous line, so a late line does not
    // push back those after it: after minute 0 the next is due at 60000 ms, then at 120000 ms.
    const bool due = r.minute < 0 ? msBetween(r.liveStart, now) >= 1000.0
                                  : msBetween(r.reference, now) >= (r.minute + 1) * 60000.0;
    if (!due) return;
    if (r.minute < 0) r.reference = now;
    const double lineMs = msBetween(r.lastLine, now);
    // The first line has no earlier one to measure from, so it reports 0.00. After that, 3000
    // frames drawn over 60000 ms give 50.00.
    const double fps = r.minute < 0 || lineMs <= 0.0 ? 0.0 : r.framesDrawn * 1000.0 / lineMs;
    r.minute++;
    std::printf("soak %d %.2f %.0f %.0f\n", r.minute, fps, r.restarts * r.musicLengthMs + musicMs,
                msBetween(r.reference, now));
    std::fflush(stdout);
    r.lastLine = now;
    r.framesDrawn = 0;
}
