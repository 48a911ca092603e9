#include "platform/platform.h"

#include <SDL.h>

#include <cerrno>
#include <ctime>

int64_t counterFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
int64_t counterValue() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
uint32_t timerMilliseconds() { return SDL_GetTicks(); }

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) return;
    timespec left;
    left.tv_sec = static_cast<time_t>(microseconds / 1000000);
    left.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

double processCpuSeconds() {
    timespec used;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}
