// The OpenGL entry points the engine and the programs call, reached
// through one table so that the drawing path is chosen at run time: the
// driver's OpenGL 1.1 (compatibility profile) as it is, or the fixed-function
// back end over OpenGL ES 3.0 / a 3.3 core profile (gles/). Every file that
// calls GL includes this header instead of the system's GL headers (it
// brings GL's types and constants); the calls keep their GL names, which
// gl_remap.h, written by the build from the list in gl_entries.h, sends
// through the table. Everything runs on the thread whose context is
// current. What only chooses a path includes gl_path.h alone.
#pragma once

// GLU's header comes before the remap, which would rename its declarations.
#include <GL/glu.h>

#include "glapi/gl_path.h"
#include "glapi/gl_table.h"

#include <string>

// The table every GL call goes through.
extern GlApi glapi;

// Loads the table's entries past OpenGL 1.1 (PLINTH_GL_LOADED_FUNCTIONS)
// through `load`, then points the table at the path's functions. Call
// right after making a context of the path's kind current, before any
// other GL call (createWindow does so; the back end compiles nothing yet,
// but loads the driver's entry points and makes its buffers). False, with
// the reason in `error` (may be null), when the driver lacks what the path
// needs; the table is then left on the legacy path.
bool useGlPath(GlPath path, GlProcLoader load, std::string* error);
// Releases what the back end made; the table goes back to the legacy
// path. Call while the context is still current. Safe to call again.
void releaseGlPath();

// The table's own files that fill it with the driver's functions (the back
// ends' legacy.cpp) define GLAPI_NO_REMAP: there the names stay the
// driver's own.
#ifndef GLAPI_NO_REMAP
#include "glapi/gl_remap.h"
#endif
