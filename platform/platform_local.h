// Shared by the platform layer's own files, whatever the back end.
#pragma once

#include "platform/platform.h"

// ---- Silent sink -------------------------------------------------------------

// The audio output where no device opens: a thread of its own that calls
// `fill` bufferFrames at a time at real-time pace, timed by the steady
// clock, and drops the result: call k is made k * bufferFrames / rate
// seconds after the start. One sink at a time; fill runs only on the
// sink's thread.
void startSilentSink(int32_t rate, int32_t bufferFrames, AudioFill fill, void* user);
// Stops the thread (no fill runs once it returns). Safe to call again.
void stopSilentSink();
