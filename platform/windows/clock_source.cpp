// The clock on Windows: QueryPerformanceCounter, sleeps on a waitable timer.
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002 // Windows 10 1803 and later
#endif

namespace {

int64_t queryFrequency() {
    LARGE_INTEGER frequency;
    return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

// A thread's own timer for sleepMicroseconds: a high-resolution one where
// the system has them, else a plain one with the system's timer resolution
// raised to 1 ms for the rest of the process.
struct SleepTimer {
    HANDLE handle = nullptr;
    SleepTimer() {
        handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (handle) return;
        static const bool finerTicks = timeBeginPeriod(1) == TIMERR_NOERROR;
        (void)finerTicks;
        handle = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }
    ~SleepTimer() {
        if (handle) CloseHandle(handle);
    }
    SleepTimer(const SleepTimer&) = delete;
    SleepTimer& operator=(const SleepTimer&) = delete;
};

} // namespace

int64_t counterFrequency() {
    static const int64_t frequency = queryFrequency();
    return frequency;
}

int64_t counterValue() {
    LARGE_INTEGER value;
    return QueryPerformanceCounter(&value) ? value.QuadPart : 0;
}

uint32_t timerMilliseconds() {
    const int64_t frequency = counterFrequency();
    if (frequency <= 0) return GetTickCount();
    const int64_t ticks = counterValue();
    // Whole seconds and the rest apart, so that the product cannot overflow.
    const int64_t ms = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    return static_cast<uint32_t>(ms);
}

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) return;
    const int64_t frequency = counterFrequency();
    if (frequency <= 0) {
        Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
        return;
    }
    thread_local SleepTimer timer;
    const int64_t deadline = counterValue() + microseconds * frequency / 1000000;
    // A timer may fire a little early: it is set again for what is left.
    for (int64_t left = microseconds; left > 0;) {
        if (timer.handle) {
            LARGE_INTEGER due;
            due.QuadPart = -left * 10; // relative, in 100 ns units
            if (!SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE) ||
                WaitForSingleObject(timer.handle, INFINITE) != WAIT_OBJECT_0)
                Sleep(static_cast<DWORD>((left + 999) / 1000));
        } else {
            Sleep(static_cast<DWORD>((left + 999) / 1000));
        }
        left = (deadline - counterValue()) * 1000000 / frequency;
    }
}

double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto seconds = [](const FILETIME& t) {
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7; // 100 ns units
    };
    return seconds(kernel) + seconds(user);
}
