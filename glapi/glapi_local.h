// Shared by the table's own files, the back ends' legacy.cpp among them.
#pragma once

#include "glapi/glapi.h"

// The legacy path's functions: the linked entries as the back end's
// legacy.cpp defines them, the loaded ones from the last useGlPath (null
// before it, and where the driver lacks them).
extern GlApi legacyGl;

// The starting point of both tables where the driver links OpenGL 1.1 and
// GLU (glapi/desktop, glapi/windows): those entries as linked, the others
// null until useGlPath loads them. Constant-initialised where the linked
// functions' addresses are constants (ELF), so valid before any
// constructor runs. A back end's legacy.cpp defines GLAPI_NO_REMAP, then
//   GlApi legacyGl = PLINTH_GL_LINKED_TABLE;
//   GlApi glapi = PLINTH_GL_LINKED_TABLE;
#define PLINTH_GL_LINKED_ENTRY(ret, name, params, args) &::name,
#define PLINTH_GL_UNLOADED_ENTRY(ret, name, params, args) nullptr,
#define PLINTH_GL_LINKED_TABLE                                                                               \
    {                                                                                                        \
        PLINTH_GL_LINKED_FUNCTIONS(PLINTH_GL_LINKED_ENTRY)                                                   \
        PLINTH_GL_LOADED_FUNCTIONS(PLINTH_GL_UNLOADED_ENTRY)                                                 \
    }
