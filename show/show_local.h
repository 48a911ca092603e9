// Shared by show/'s own files.
#pragma once

#include "show/show.h"

#include <chrono>

// "soak MINUTE DRAWN_FPS MUSIC_MS WALL_MS" on stdout (--soak-report, for
// bench/soak.sh): minute 0 one second into live play (the output has
// settled by then), then one line per minute of wall time after it.
// MUSIC_MS is the music position counted across the looping music's
// restarts; WALL_MS is the steady clock since minute 0. The music's drift
// is (MUSIC_MS - its minute-0 value) - WALL_MS. DRAWN_FPS: frames drawn per
// second since the previous line.
struct SoakReport {
    using Clock = std::chrono::steady_clock;
    double musicLengthMs = 0.0; // one pass of the music
    Clock::time_point liveStart, reference, lastLine;
    bool started = false;
    int32_t minute = -1;     // the last line printed
    int32_t framesDrawn = 0; // since the last line
    int32_t lastMusicMs = 0;
    int32_t restarts = 0;
};

// The live loop's afterStep with a SoakReport as `user`.
void soakAfterStep(void* user, int32_t step, bool drawn);
