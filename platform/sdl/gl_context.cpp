// The current GL context and its surface, as SDL knows them.
#include "platform/platform.h"

#include <SDL.h>

#include <cstring>

// Nothing is cached: SDL is asked on each call, so a context switch shows at the next one.
void* glProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

const void* currentGlContext() { return SDL_GL_GetCurrentContext(); }

// Without a current window the size is 0 by 0; an empty side also gives false.
bool currentDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    width = w;
    height = h;
    return w > 0 && h > 0;
}

bool displayKeepsPicture() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver is null until SDL's video starts, and strcmp must not get null.
    return driver && std::strcmp(driver, "offscreen") == 0;
}
