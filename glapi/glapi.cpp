// Choosing the drawing path: the one place where the table changes.
#include "glapi/glapi_local.h"

#include "gles/gles.h"

#include <cstring>

namespace {

struct PathState {
    GlPath path = GlPath::Legacy;
};
PathState pathState;

} // namespace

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
    releaseGlPath();
    if (path == GlPath::Legacy) return true;
    GlApi api = kLegacyGl;
    const GlesFlavor flavor = path == GlPath::Es ? GlesFlavor::Es300 : GlesFlavor::Core330;
    if (!startGles(flavor, load, api, error)) return false;
    glapi = api;
    pathState.path = path;
    return true;
}

void releaseGlPath() {
    if (pathState.path != GlPath::Legacy) stopGles();
    glapi = kLegacyGl;
    pathState.path = GlPath::Legacy;
}

GlPath currentGlPath() { return pathState.path; }
