// Putting a frame on screen, and what was drawn into it. Here, below the
// renderer, because the main loop presents and scene drawing counts: the
// renderer reaches the window through the present hook (setPresentHook).
#pragma once

#include <cstdint>

// Per-frame draw counters, reset by presentFrame.
extern int32_t trianglesDrawn;
extern int32_t meshesDrawn;

// Swaps the buffers and resets the draw counters. Returns the swap's result
// (0, or -1 without a window).
int presentFrame();
