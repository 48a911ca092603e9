// The table's starting point: libGL's OpenGL 1.1 and libGLU's functions,
// linked directly, so that the legacy path calls exactly what it always
// called; the rest is loaded by name (useGlPath).
#define GLAPI_NO_REMAP 1
#include "glapi/glapi_local.h"

GlApi legacyGl = PLINTH_GL_LINKED_TABLE;
GlApi glapi = PLINTH_GL_LINKED_TABLE;
