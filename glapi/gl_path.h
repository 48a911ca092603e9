// The drawing path: which GL the GL table's calls reach, chosen at run
// time (--gl 1.1|es|core). Needs no GL header: what chooses a path but
// makes no GL call includes this alone.
#pragma once

// The drawing paths. Legacy is the default: the table starts out holding
// the driver's OpenGL 1.1 and GLU functions as linked, and useGlPath adds
// the driver's entries past 1.1.
enum class GlPath {
    Legacy, // OpenGL 1.1 on a compatibility context, called directly
    Es,     // the back end on an OpenGL ES 3.0 context (GLSL ES 3.00)
    Core,   // the back end on a 3.3 core-profile context (GLSL 3.30)
};

// "gl" option values: "1.1", "es", "core". False for anything else.
bool parseGlPath(const char* text, GlPath& out);
const char* glPathName(GlPath path); // "1.1", "es" or "core"

// What a context for the path must be asked for, in words for messages:
// "OpenGL 1.1 (compatibility profile)", "OpenGL ES 3.0", "OpenGL 3.3 core profile".
const char* glPathRequest(GlPath path);

GlPath currentGlPath();
