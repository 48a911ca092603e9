// The fixed-function back end: OpenGL 1.1 and the GLU calls the show makes,
// drawn with generated shaders on OpenGL ES 3.0 (WebGL 2) or a 3.3 core
// profile. It keeps the GL 1.1 state itself (matrix and attribute stacks,
// lights, materials, fog, texture generation, alpha test, the current
// vertex) and answers queries from it. The state that changes the shaders
// makes a program key; each key's program is generated once and cached.
// Immediate-mode vertices go through a streaming buffer. One context at a
// time, on the thread that started it.
#pragma once

#include "glapi/gl_table.h"

#include <cstdint>
#include <string>

enum class GlesFlavor {
    Es300,   // "#version 300 es"
    Core330, // "#version 330 core"
};

// Starts the back end on the current context and fills `api` with its
// functions. False, with the reason, when the driver lacks an entry point
// or a feature the back end needs.
bool startGles(GlesFlavor flavor, GlProcLoader load, GlApi& api, std::string* error);
// Deletes the programs, buffers and vertex arrays it made. Call with its
// context current; safe to call again.
void stopGles();

// Calls outside the implemented subset (a function with an argument the
// back end does not draw) seen since start. Each distinct call is also
// written once to stderr as "gles: unsupported FUNCTION(ARGUMENT)"; a debug
// build stops at the first.
int32_t glesUnsupportedCount();
// Programs generated since start: one per distinct key drawn or prepared.
int32_t glesProgramCount();

// Starts generating, compiling and linking the programs the show draws
// with (gles/show_programs.inc, recorded from a run of the whole show), so
// that no step waits for a compile when a part first draws; asks nothing of
// the driver, so one that compiles in the background is not waited for
// until a program's first draw. Nothing when the back end is not started
// (the OpenGL 1.1 path). Returns the number of programs started.
//
// After it, a program first needed at a draw writes "gles: program KEY
// drawn without being prepared" to stderr: the list is out of date. With
// PLINTH_GLES_PROGRAM_LIST=FILE in the environment, stopGles writes the
// keys drawn since start to FILE in the list's format.
int32_t glesPrepareShowPrograms();

// What the back end has sent to the driver since start: running totals,
// all zero before the first start.
struct GlesCounters {
    uint64_t calls = 0;           // every call into the driver
    uint64_t draws = 0;           // glDrawArrays and glDrawElements
    uint64_t programSwitches = 0; // glUseProgram
    uint64_t uniformBytes = 0;    // values given to glUniform*
    uint64_t bufferBytes = 0;     // data given to glBufferData (not its bare allocations),
                                  // glBufferSubData and written through mapped ranges
};
GlesCounters glesCounters();
