// Which GL context is current, for the owners of GL objects.
#include "render/render.h"

#include <SDL.h>

const void* currentGlContext() { return SDL_GL_GetCurrentContext(); }
