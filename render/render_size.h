// The size the show's picture is drawn at: what --render-size asks for,
// the renderer's default, and the automatic size that follows the load.
#pragma once

#include "render/render.h"

#include <cstdint>

// What --render-size asked for.
struct RenderSizeOption {
    bool given = false;  // false: the renderer's default
    bool native = false; // "native": the window's drawable (the screen's size in full screen)
    // "auto" (or a program's default where it knows the renderer is slow
    // to fill pixels): the default's size, changed by adaptRenderSize.
    bool automatic = false;
    int32_t width = 0, height = 0;
};

// "WxH" (each 16 to 16384), "native" or "auto". False for anything else.
bool parseRenderSize(const char* text, RenderSizeOption& out);
// "WxH" alone, as for a capture size.
bool parseRenderSize(const char* text, int32_t& width, int32_t& height);
// True for Mesa's software renderers (llvmpipe, softpipe), by GL_RENDERER.
bool softwareRenderer();
// Opens the render target at the size chosen: the size given, the native
// size for native, and without a choice native on hardware GL and 800x600
// on a software renderer, where native would drop frames; automatic starts
// where the default would. The native size is the window's drawable unless
// given. Reports the choice in one line on stderr, "PROGRAM: rendering at
// WxH (why)". Returns false when the window is drawn into instead
// (reported too, with the reason).
bool openChosenRenderTarget(const char* program, const RenderSizeOption& option, int32_t colorBits,
                            int32_t nativeWidth = 0, int32_t nativeHeight = 0);

// The automatic size: level L draws at (10 - L) / 10 of the starting size
// each way, from level 0 (the starting size) to half of it.
constexpr int32_t kAutoSizeLevels = 6;
constexpr double kAutoSizeStretchMs = 1000.0; // live play between two decisions

struct StepLoad; // framework.h

struct AutoSize {
    int32_t level = 0;          // 0 .. kAutoSizeLevels - 1
    int32_t roomyStretches = 0; // stretches in a row with room to step up
};

// The decision after a stretch of live play (StepLoad, framework.h): one
// level down when more than 1 step in 20 was late; one level up after two
// stretches in a row without a late step and with room to spare at three
// steps in four or more; otherwise the same level. Returns the new level,
// also kept in state. No clock is read.
int32_t nextAutoSizeLevel(AutoSize& state, const StepLoad& load);
// The picture at a level for a starting size of fullWidth x fullHeight.
PixelRect autoSizeAt(int32_t fullWidth, int32_t fullHeight, int32_t level);
// With an automatic size open, called once per kAutoSizeStretchMs of live
// play with its load: resizes the render target when the level changes
// and reports the new size in a line on stderr, "PROGRAM: rendering at
// WxH (auto)". Nothing otherwise.
void adaptRenderSize(const StepLoad& load);
