// A hidden 800x600 OpenGL compatibility context for tests that draw and
// read pixels back, with the GL table's entries past OpenGL 1.1 loaded for
// it (the engine calls them through the table). Runs headless with
// SDL_VIDEODRIVER=offscreen. The tests that use it call GL directly: the
// table's header comes in without its remapping.
#pragma once

#include <SDL.h>
#include <SDL_opengl.h>

#define GLAPI_NO_REMAP 1
#include "glapi/glapi.h"

#include <cstdlib>

struct TestGlContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    TestGlContext(int width = 800, int height = 600) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context) return;
        SDL_GL_MakeCurrent(window, context);
        // Once per process: the entry points do not depend on the context
        // here, and a test's own wrappers in the table (BufferCallCount)
        // stay in place when it makes a second context.
        static const bool loaded =
            useGlPath(GlPath::Legacy, [](const char* name) { return SDL_GL_GetProcAddress(name); }, nullptr);
        (void)loaded;
    }
    ~TestGlContext() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return context != nullptr; }
};
