// The table's starting point: opengl32.dll's OpenGL 1.1 and glu32.dll's
// functions, linked directly, so that the legacy path calls exactly what
// it always called; the rest is loaded by name (useGlPath). The addresses
// come from the import table, so the tables are filled during static
// initialisation, before main.
#define GLAPI_NO_REMAP 1
#include "glapi/glapi_local.h"

GlApi legacyGl = PLINTH_GL_LINKED_TABLE;
GlApi glapi = PLINTH_GL_LINKED_TABLE;
