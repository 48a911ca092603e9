// The clock: CLOCK_MONOTONIC in nanoseconds, which never goes back and
// does not jump with the time of day.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

namespace {
int64_t monotonicNanoseconds() {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    // The seconds are widened before the multiplication, so the product is formed in 64 bits
    // whatever the width of time_t.
    return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
}
} // namespace

int64_t counterFrequency() { return 1000000000; }
int64_t counterValue() { return monotonicNanoseconds(); }
uint32_t timerMilliseconds() { return uint32_t(monotonicNanoseconds() / 1000000); }

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) return;
    timespec left;
    left.tv_sec = static_cast<time_t>(microseconds / 1000000);
    // The remainder stays below one second, as nanosleep requires: 2500000 gives 2 s and 500000000
    // ns.
    left.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000L;
    // nanosleep writes the unslept time back into left, so an interrupted sleep resumes with the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

double processCpuSeconds() {
    timespec used;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) return 0.0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}
