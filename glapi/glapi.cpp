// Choosing the drawing path: the one place where the table changes.
#define GLAPI_NO_REMAP 1
#include "glapi/glapi_local.h"

#include "gles/gles.h"

#include <cassert>
#include <cstring>

namespace {

// Keeps the record of which drawing path is live and swaps the whole `glapi` table to match it. A
// switch first tears down the old path, then reloads the entries past 1.1 into `legacyGl`, and for
// Es or Core lets the back end fill a copy of that table. `path` leaves Legacy only once startGles
// has succeeded, so it also tells whether there is a back end to stop.
struct PathState {
    GlPath path = GlPath::Legacy;
};
PathState pathState;

// Fills the legacy table's entries past OpenGL 1.1 from the current
// context's driver. False, naming the first one missing, when the driver
// lacks a buffer object function, which every path draws meshes with.
bool loadPastGl11(GlProcLoader load, std::string* error) {
// Assigns each loaded entry, null results included, so no pointer from an earlier load survives.
#define PLINTH_GL_LOAD(ret, name, params, args)                                                              \
    legacyGl.name = reinterpret_cast<ret(APIENTRY*) params>(load(#name));
    PLINTH_GL_LOADED_FUNCTIONS(PLINTH_GL_LOAD)
#undef PLINTH_GL_LOAD
#define PLINTH_GL_REQUIRE(ret, name, params, args)                                                           \
    if (!legacyGl.name) {                                                                                    \
        if (error) *error = "the driver lacks " #name;                                                       \
        return false;                                                                                        \
    }
    PLINTH_GL_BUFFER_FUNCTIONS(PLINTH_GL_REQUIRE)
#undef PLINTH_GL_REQUIRE
    return true;
}

} // namespace

// Matches exactly, case included: "ES" gives false. `out` is written only on success.
bool parseGlPath(const char* text, GlPath& out) {
    if (!text) return false;
    if (std::strcmp(text, "1.1") == 0)
        out = GlPath::Legacy;
    else if (std::strcmp(text, "es") == 0)
        out = GlPath::Es;
    else if (std::strcmp(text, "core") == 0)
        out = GlPath::Core;
    else
        return false;
    return true;
}

const char* glPathName(GlPath path) {
    switch (path) {
    case GlPath::Es: return "es";
    case GlPath::Core: return "core";
    default: return "1.1";
    }
}

const char* glPathRequest(GlPath path) {
    switch (path) {
    case GlPath::Es: return "OpenGL ES 3.0";
    case GlPath::Core: return "OpenGL 3.3 core profile";
    default: return "OpenGL 1.1 (compatibility profile)";
    }
}

bool useGlPath(GlPath path, GlProcLoader load, std::string* error) {
    assert(load);
    // Must come first: startGles overwrites the driver functions and object names that stopGles
    // needs to delete the old objects.
    releaseGlPath();
    const bool loaded = loadPastGl11(load, error);
    glapi = legacyGl;
    if (!loaded || path == GlPath::Legacy) return loaded;
    // The back end edits a copy, so `glapi` stays on the legacy functions if startGles fails.
    GlApi api = legacyGl;
    const GlesFlavor flavor = path == GlPath::Es ? GlesFlavor::Es300 : GlesFlavor::Core330;
    if (!startGles(flavor, load, api, error)) return false;
    glapi = api;
    pathState.path = path;
    return true;
}

void releaseGlPath() {
    // A second call finds Legacy here and skips stopGles.
    if (pathState.path != GlPath::Legacy) stopGles();
    glapi = legacyGl;
    pathState.path = GlPath::Legacy;
}

GlPath currentGlPath() { return pathState.path; }
