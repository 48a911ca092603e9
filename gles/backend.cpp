// Starting and stopping the back end: the driver's entry points, the
// state reset to GL's initial values, and the table filled.
#define GLAPI_NO_REMAP 1
#include "gles/gles_local.h"

#include <cstring>

namespace gles {
EsFunctions es;
}

using namespace gles;

namespace {

bool loadFunctions(GlProcLoader load, std::string* error) {
    EsFunctions f;
    std::string missing;
#define PLINTH_ES_LOAD(ret, name, params)                                                \
    f.entry.name = reinterpret_cast<ret(APIENTRY*) params>(load("gl" #name));                  \
    if (!f.entry.name && std::strcmp(#name, "MapBufferRange") != 0 && std::strcmp(#name, "UnmapBuffer") != 0) \
        missing += missing.empty() ? "gl" #name : ", gl" #name;
    PLINTH_ES_FUNCTIONS(PLINTH_ES_LOAD)
#undef PLINTH_ES_LOAD
    if (!missing.empty()) {
        if (error) *error = "the driver lacks " + missing;
        return false;
    }
    es = f;
    return true;
}

// Every entry point but the per-vertex ones and glBegin/glEnd draws the
// kept immediate-mode triangles first: it may change what they would look
// like, or read what they draw.
#define PLINTH_GL_OUTER(ret, name, params, args)                                                      \
    ret(APIENTRY* inner_##name) params = nullptr;                                                    \
    ret APIENTRY outer_##name params {                                                               \
        drawPending();                                                                               \
        return inner_##name args;                                                                    \
    }
PLINTH_GL_FUNCTIONS(PLINTH_GL_OUTER)
#undef PLINTH_GL_OUTER

bool perVertex(const char* name) {
    static const char* const names[] = {"glBegin",     "glEnd",     "glVertex2f",   "glVertex2i",
                                        "glVertex3f",  "glVertex3fv", "glColor3f",  "glColor4f",
                                        "glNormal3f",  "glNormal3fv", "glTexCoord2f", "glTexCoord2fv"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

void wrapEntryPoints(GlApi& api) {
#define PLINTH_GL_WRAP(ret, name, params, args) \
    if (!perVertex(#name)) {                    \
        inner_##name = api.name;                \
        api.name = outer_##name;                \
    }
    PLINTH_GL_FUNCTIONS(PLINTH_GL_WRAP)
#undef PLINTH_GL_WRAP
}

} // namespace

bool startGles(GlesFlavor flavor, GlProcLoader load, GlApi& api, std::string* error) {
    if (!load || !loadFunctions(load, error)) return false;
    const char* version = reinterpret_cast<const char*>(es.GetString(GL_VERSION));
    if (!version) {
        if (error) *error = "the driver reports no version";
        return false;
    }
    gs.flavor = flavor;
    // GL 1.1's version string starts with the version; the framebuffer
    // objects passed through make this a 3.0 for the engine's checks.
    gs.versionString = std::string("3.0 fixed function on ") + version;
    resetState();
    es.GenVertexArrays(1, &gs.vertexArrayObject);
    es.BindVertexArray(gs.vertexArrayObject);
    es.GetIntegerv(GL_VIEWPORT, gs.server.viewport);
    es.GetIntegerv(GL_SCISSOR_BOX, gs.server.scissor);
    // GL 1.1 starts with the unpack and pack alignment at 4, as ES does.
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    es.PixelStorei(GL_PACK_ALIGNMENT, 4);
    installStateFunctions(api);
    installDrawFunctions(api);
    installTextureFunctions(api);
    wrapEntryPoints(api);
    return true;
}

void stopGles() {
    if (!es.entry.DeleteVertexArrays) return;
    drawPending();
    releasePrograms();
    releaseStreams();
    es.BindVertexArray(0);
    es.DeleteVertexArrays(1, &gs.vertexArrayObject);
    gs.vertexArrayObject = 0;
    es = EsFunctions();
}

int32_t glesProgramCount() { return programCount(); }

GlesCounters glesCounters() { return gs.counters; }

namespace gles {

void EsFunctions::BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++gs.counters.calls;
    if (data) gs.counters.bufferBytes += uint64_t(size);
    entry.BufferData(target, size, data, usage);
}

void EsFunctions::BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++gs.counters.calls;
    gs.counters.bufferBytes += uint64_t(size);
    entry.BufferSubData(target, offset, size, data);
}

void EsFunctions::DrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++gs.counters.calls;
    ++gs.counters.draws;
    entry.DrawArrays(mode, first, count);
}

void EsFunctions::DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++gs.counters.calls;
    ++gs.counters.draws;
    entry.DrawElements(mode, count, type, indices);
}

// The whole range counts as written when it is mapped for writing.
void* EsFunctions::MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    ++gs.counters.calls;
    if (access & GL_MAP_WRITE_BIT) gs.counters.bufferBytes += uint64_t(length);
    return entry.MapBufferRange(target, offset, length, access);
}

void EsFunctions::Uniform1i(GLint location, GLint v0) {
    ++gs.counters.calls;
    gs.counters.uniformBytes += sizeof v0;
    entry.Uniform1i(location, v0);
}

void EsFunctions::Uniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    ++gs.counters.calls;
    gs.counters.uniformBytes += uint64_t(count) * 4 * sizeof(GLfloat);
    entry.Uniform4fv(location, count, value);
}

void EsFunctions::UseProgram(GLuint program) {
    ++gs.counters.calls;
    ++gs.counters.programSwitches;
    entry.UseProgram(program);
}

} // namespace gles
