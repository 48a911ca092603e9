// The browser has no OpenGL 1.1: the table starts empty, and the window
// points it at the back end (GlPath::Es) before anything draws.
#define GLAPI_NO_REMAP 1
#include "glapi/glapi_local.h"

GlApi legacyGl = {};
GlApi glapi = {};
