/*
 * Reads SDL's clocks: differences of the counter divided by its frequency give seconds; the timer
 * counts milliseconds.
 */
#include "platform/platform.h"

#include <SDL.h>

int64_t counterFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
int64_t counterValue() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
uint32_t timerMilliseconds() { return SDL_GetTicks(); }
