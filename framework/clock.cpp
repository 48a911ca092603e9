/*
 * Turns a tick counter, or a millisecond timer as fallback, into milliseconds elapsed since
 * initClock, and paces the main loop with them. initClock must come first: it picks the source and
 * stores the start reading that clockMilliseconds subtracts, and RealClock builds on that result.
 */
#include "framework/framework.h"

namespace {
struct ClockState {
    int64_t frequency = 0;   // counter ticks per second
    double resolution = 0.0; // seconds per tick
    bool useCounter = false;
    int64_t counterStart = 0;
    uint32_t timerStart = 0; // milliseconds
};
ClockState clockState;

struct RealClock final : LoopClock {
    double now() override { return clockMilliseconds(); }
    void waitUntil(double targetMs) override {
        for (;;) {
            const double left = targetMs - clockMilliseconds();
            if (left <= 0.0) return;
            // With 33 ms left this sleeps 31, then the loop reads the clock again, so a sleep that
            // ends early does no harm.
            if (left > kSpinMilliseconds)
                sleepMicroseconds(static_cast<int64_t>((left - kSpinMilliseconds) * 1000.0));
        }
    }
};
RealClock theRealClock;
} // namespace

float framePeriod = 1000.0f / 30.0f;
float framesPerSecond = 0.0f;

void initClock() {
    clockState = ClockState();
    int64_t frequency = counterFrequency();
    if (frequency > 0) {
        clockState.frequency = frequency;
        clockState.counterStart = counterValue();
        clockState.useCounter = true;
        clockState.resolution = 1.0 / static_cast<double>(frequency);
    } else {
        clockState.useCounter = false;
        clockState.timerStart = timerMilliseconds();
        clockState.resolution = 0.001;
    }
}

// Before initClock the resolution is 0, so this returns 0 and a wait for a positive target never
// ends.
double clockMilliseconds() {
    if (clockState.useCounter) {
        // Subtracting as integers first keeps ticks exact even when the raw counter is huge.
        int64_t ticks = counterValue() - clockState.counterStart;
        return static_cast<double>(ticks) * clockState.resolution * 1000.0;
    }
    // Unsigned difference: still right across a wrap of the timer.
    uint32_t elapsed = timerMilliseconds() - clockState.timerStart;
    return static_cast<double>(elapsed) * clockState.resolution * 1000.0;
}

// The rate must be above zero; 50 steps per second gives a 20 ms period.
void setUpdateRate(float stepsPerSecond) { framePeriod = 1000.0f / stepsPerSecond; }

LoopClock& realClock() { return theRealClock; }
