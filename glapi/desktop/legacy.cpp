// The table's starting point: the driver's OpenGL and GLU functions,
// linked directly, so that the legacy path calls exactly what it always
// called. Constant-initialised: valid before any constructor runs.
#define GL_GLEXT_PROTOTYPES 1
#define GLAPI_NO_REMAP 1
#include "glapi/glapi_local.h"

#define PLINTH_GL_LINKED(ret, name, params, args) &::name,
const GlApi kLegacyGl = {PLINTH_GL_FUNCTIONS(PLINTH_GL_LINKED)};
GlApi glapi = {PLINTH_GL_FUNCTIONS(PLINTH_GL_LINKED)};
#undef PLINTH_GL_LINKED
