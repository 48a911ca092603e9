// The GL table's layout: one function pointer per entry point of the list
// (gl_entries.h), with GL's types and constants. What fills a table (the
// back ends) includes this; what calls GL through the table includes
// glapi.h.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "glapi/gl_entries.h"

struct GlApi {
#define PLINTH_GL_MEMBER(ret, name, params, args) ret(APIENTRY* name) params;
    PLINTH_GL_FUNCTIONS(PLINTH_GL_MEMBER)
#undef PLINTH_GL_MEMBER
};

// Loads a driver entry point by name for the context current on this
// thread (the platform layer's glProcAddress); null when the driver lacks it.
using GlProcLoader = void* (*)(const char* name);
