// Starting and stopping the back end: the driver's entry points, the
// state reset to GL's initial values, and the table filled.
#include "gles/gles_local.h"

#include <cstring>

namespace gles {
DriverFunctions driver;
}

using namespace gles;

namespace {

bool loadFunctions(GlProcLoader load, std::string* error) {
    DriverFunctions f;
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
    driver = f;
    return true;
}

// Every entry point draws the kept immediate-mode triangles first: it may
// change what they would look like, or read what they draw. The per-vertex
// ones are installed afterwards, unwrapped (installPerVertexFunctions).
#define PLINTH_GL_OUTER(ret, name, params, args)                                                      \
    ret(APIENTRY* inner_##name) params = nullptr;                                                    \
    ret APIENTRY outer_##name params {                                                               \
        drawPending();                                                                               \
        return inner_##name args;                                                                    \
    }
PLINTH_GL_FUNCTIONS(PLINTH_GL_OUTER)
#undef PLINTH_GL_OUTER

void wrapEntryPoints(GlApi& api) {
#define PLINTH_GL_WRAP(ret, name, params, args) \
    inner_##name = api.name;                    \
    api.name = outer_##name;
    PLINTH_GL_FUNCTIONS(PLINTH_GL_WRAP)
#undef PLINTH_GL_WRAP
}

} // namespace

bool startGles(GlesFlavor flavor, GlProcLoader load, GlApi& api, std::string* error) {
    if (!load || !loadFunctions(load, error)) return false;
    const char* version = reinterpret_cast<const char*>(driver.GetString(GL_VERSION));
    if (!version) {
        if (error) *error = "the driver reports no version";
        return false;
    }
    context.flavor = flavor;
    // GL 1.1's version string starts with the version; the framebuffer
    // objects passed through make this a 3.0 for the engine's checks.
    context.versionString = std::string("3.0 fixed function on ") + version;
    resetState();
    createDrawObjects();
    driver.GetIntegerv(GL_VIEWPORT, context.attrib.viewport);
    driver.GetIntegerv(GL_SCISSOR_BOX, context.attrib.scissor);
    // GL 1.1 starts with the unpack and pack alignment at 4, as ES does.
    driver.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    driver.PixelStorei(GL_PACK_ALIGNMENT, 4);
    installStateFunctions(api);
    installDrawFunctions(api);
    installTextureFunctions(api);
    wrapEntryPoints(api);
    installPerVertexFunctions(api);
    return true;
}

void stopGles() {
    if (!driver.entry.DeleteVertexArrays) return;
    drawPending();
    releasePrograms();
    releaseDrawObjects();
    driver = DriverFunctions();
}

int32_t glesProgramCount() { return programCount(); }

GlesCounters glesCounters() { return context.counters; }

namespace gles {

void DriverFunctions::BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++context.counters.calls;
    if (data) context.counters.bufferBytes += uint64_t(size);
    entry.BufferData(target, size, data, usage);
}

void DriverFunctions::BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++context.counters.calls;
    context.counters.bufferBytes += uint64_t(size);
    entry.BufferSubData(target, offset, size, data);
}

void DriverFunctions::DrawArrays(GLenum mode, GLint first, GLsizei count) {
    ++context.counters.calls;
    ++context.counters.draws;
    entry.DrawArrays(mode, first, count);
}

void DriverFunctions::DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    ++context.counters.calls;
    ++context.counters.draws;
    entry.DrawElements(mode, count, type, indices);
}

// The whole range counts as written when it is mapped for writing.
void* DriverFunctions::MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
    ++context.counters.calls;
    if (access & GL_MAP_WRITE_BIT) context.counters.bufferBytes += uint64_t(length);
    return entry.MapBufferRange(target, offset, length, access);
}

void DriverFunctions::Uniform1i(GLint location, GLint v0) {
    ++context.counters.calls;
    context.counters.uniformBytes += sizeof v0;
    entry.Uniform1i(location, v0);
}

void DriverFunctions::Uniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    ++context.counters.calls;
    context.counters.uniformBytes += uint64_t(count) * 4 * sizeof(GLfloat);
    entry.Uniform4fv(location, count, value);
}

void DriverFunctions::UseProgram(GLuint program) {
    ++context.counters.calls;
    ++context.counters.programSwitches;
    entry.UseProgram(program);
}

} // namespace gles
