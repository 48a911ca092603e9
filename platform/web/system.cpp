// The rest of the platform in the browser: the page's clock, the files the
// page put in the module's file system, and what a page has no use for.
#include "platform/platform.h"

#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstdio>

// The page asks its own form before the module starts.
int32_t runSetupDialog() { return SETUP_RUN; }

// The page owns what the module uses; the canvas is the only window.
void platformQuit() {}
void useOffscreenDisplay() {}

// The screen's size in CSS pixels.
bool desktopSize(int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    emscripten_get_screen_size(&w, &h);
    const bool known = w > 0 && h > 0;
    width = known ? w : 0;
    height = known ? h : 0;
    return known;
}

// emscripten_get_now: milliseconds with microsecond resolution.
int64_t counterFrequency() { return 1000000; }
int64_t counterValue() { return int64_t(emscripten_get_now() * 1000.0); }
uint32_t timerMilliseconds() { return uint32_t(int64_t(emscripten_get_now())); }

// A page cannot block: the frame loop never waits (its clock says so), and
// nothing else sleeps.
void sleepMicroseconds(int64_t) {}

// A page cannot read its processor time; the figures show 0.
double processCpuSeconds() { return 0.0; }

// Memory grows in the module's own heap; nothing to tune.
void keepFrameMemory() {}

bool writePng(const char* path, int, int, const uint8_t*, bool) {
    std::fprintf(stderr, "Cannot write \"%s\": the browser build writes no PNG files\n", path ? path : "");
    return false;
}

int createTempFileBeside(const char*, std::string&) {
    errno = ENOSYS;
    return -1;
}

// The page writes gfx.dat, sce.dat and music.wav into the working folder.
int32_t findShowData() { return SHOW_DATA_HERE; }
int32_t findShowData(const char*, const char*) { return SHOW_DATA_HERE; }
