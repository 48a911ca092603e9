// Vertices: immediate mode through the stream buffer, client vertex arrays
// and buffer objects, and the calls that reach the framebuffer.
#define GLAPI_NO_REMAP 1
#include "gles/gles_local.h"

#include <algorithm>
#include <cstring>

namespace gles {

namespace {

constexpr size_t kStreamBytes = size_t(4) << 20;      // vertices, per buffer generation
constexpr size_t kStreamIndexBytes = size_t(1) << 20; // indices, per buffer generation

// Appends into `buffer` (bound to `target`) without waiting for draws that
// still read its earlier contents: when it is full, its storage is
// replaced and the old one lives on until those draws are done.
size_t streamInto(GLenum target, GLuint buffer, size_t& capacity, size_t& offset, const void* data, size_t bytes) {
    if (target == GL_ARRAY_BUFFER)
        bindDriverArrayBuffer(buffer);
    else
        bindDriverElementBuffer(buffer);
    // Starts aligned for any attribute type.
    offset = (offset + 15) & ~size_t(15);
    if (capacity == 0 || offset + bytes > capacity) {
        capacity = std::max(capacity, std::max(bytes, target == GL_ARRAY_BUFFER ? kStreamBytes : kStreamIndexBytes));
        es.BufferData(target, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    const size_t at = offset;
    if (es.entry.MapBufferRange && es.entry.UnmapBuffer) {
        void* p = es.MapBufferRange(target, GLintptr(at), GLsizeiptr(bytes),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        if (p) {
            std::memcpy(p, data, bytes);
            es.UnmapBuffer(target);
        }
    } else {
        es.BufferSubData(target, GLintptr(at), GLsizeiptr(bytes), data);
    }
    offset = at + bytes;
    return at;
}

void setAttribEnabled(GLuint location, bool on) {
    const uint32_t bit = 1u << location;
    if (bool(gs.attribsEnabled & bit) == on) return;
    if (on)
        es.EnableVertexAttribArray(location);
    else
        es.DisableVertexAttribArray(location);
    gs.attribsEnabled = on ? gs.attribsEnabled | bit : gs.attribsEnabled & ~bit;
}

bool drawableMode(GLenum mode, const char* function) {
    switch (mode) {
    case GL_POINTS:
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP:
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return true;
    default: unsupported(function, mode); return false;
    }
}

// ---- Immediate mode ----------------------------------------------------------

void APIENTRY begin(GLenum mode) {
    if (gs.inBegin) return raiseError(GL_INVALID_OPERATION);
    if (mode > GL_POLYGON) return raiseError(GL_INVALID_ENUM);
    gs.inBegin = true;
    gs.beginMode = mode;
}

} // namespace

// Draws the triangles kept from earlier glBegin/glEnd pairs, in one call.
void drawPending() {
    if (gs.pendingVertices == 0) return;
    const size_t count = gs.pendingVertices;
    gs.pendingVertices = 0;
    const size_t bytes = count * sizeof(StreamVertex);
    const size_t at = streamVertices(gs.vertices.data(), bytes);
    const GLsizei stride = sizeof(StreamVertex);
    const char* base = reinterpret_cast<const char*>(at);
    setAttribEnabled(ATTR_POSITION, true);
    setAttribEnabled(ATTR_NORMAL, true);
    setAttribEnabled(ATTR_COLOR, true);
    setAttribEnabled(ATTR_TEXCOORD, true);
    es.VertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(StreamVertex, position));
    es.VertexAttribPointer(ATTR_NORMAL, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(StreamVertex, normal));
    es.VertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(StreamVertex, color));
    es.VertexAttribPointer(ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(StreamVertex, texCoord));
    es.DrawArrays(gs.pendingMode, 0, GLsizei(count));
    gs.vertices.clear();
}

namespace {

void APIENTRY end() {
    if (!gs.inBegin) return raiseError(GL_INVALID_OPERATION);
    gs.inBegin = false;
    const size_t count = gs.vertices.size() - gs.pendingVertices;
    if (count == 0 || !drawableMode(gs.beginMode, "glBegin")) {
        gs.vertices.resize(gs.pendingVertices);
        return;
    }
    // Nothing changed since the last pair (any other call draws what is
    // kept first), so separate triangles join the kept ones: one draw for
    // a run of glyphs or sprites, as GL's own immediate mode does.
    if (gs.pendingVertices > 0 && (gs.beginMode != GL_TRIANGLES || gs.pendingMode != GL_TRIANGLES)) {
        std::vector<StreamVertex> tail(gs.vertices.begin() + ptrdiff_t(gs.pendingVertices), gs.vertices.end());
        gs.vertices.resize(gs.pendingVertices);
        drawPending();
        gs.vertices = std::move(tail);
    }
    if (gs.pendingVertices == 0) prepareProgram();
    gs.pendingMode = gs.beginMode;
    gs.pendingVertices = gs.vertices.size();
    if (gs.beginMode != GL_TRIANGLES) drawPending();
}

void vertex(float x, float y, float z) {
    if (!gs.inBegin) return; // outside glBegin/glEnd GL leaves the result undefined
    StreamVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    std::memcpy(v.normal, gs.normal, sizeof v.normal);
    std::memcpy(v.color, gs.color, sizeof v.color);
    std::memcpy(v.texCoord, gs.texCoord, sizeof v.texCoord);
    gs.vertices.push_back(v);
}

void APIENTRY vertex2f(GLfloat x, GLfloat y) { vertex(x, y, 0); }
void APIENTRY vertex2i(GLint x, GLint y) { vertex(float(x), float(y), 0); }
void APIENTRY vertex3f(GLfloat x, GLfloat y, GLfloat z) { vertex(x, y, z); }
void APIENTRY vertex3fv(const GLfloat* v) { vertex(v[0], v[1], v[2]); }

void APIENTRY color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    gs.color[0] = r;
    gs.color[1] = g;
    gs.color[2] = b;
    gs.color[3] = a;
}
void APIENTRY color3f(GLfloat r, GLfloat g, GLfloat b) { color4f(r, g, b, 1); }

void APIENTRY normal3f(GLfloat x, GLfloat y, GLfloat z) {
    gs.normal[0] = x;
    gs.normal[1] = y;
    gs.normal[2] = z;
}
void APIENTRY normal3fv(const GLfloat* v) { normal3f(v[0], v[1], v[2]); }

void APIENTRY texCoord2f(GLfloat s, GLfloat t) {
    gs.texCoord[0] = s;
    gs.texCoord[1] = t;
}
void APIENTRY texCoord2fv(const GLfloat* v) { texCoord2f(v[0], v[1]); }

// ---- Vertex arrays ---------------------------------------------------------------

ClientArray* clientArray(GLenum cap) {
    switch (cap) {
    case GL_VERTEX_ARRAY: return &gs.vertexArray;
    case GL_NORMAL_ARRAY: return &gs.normalArray;
    case GL_TEXTURE_COORD_ARRAY: return &gs.texCoordArray;
    default: return nullptr;
    }
}

void APIENTRY enableClientState(GLenum cap) {
    if (ClientArray* a = clientArray(cap))
        a->enabled = true;
    else
        unsupported("glEnableClientState", cap);
}

void APIENTRY disableClientState(GLenum cap) {
    if (ClientArray* a = clientArray(cap))
        a->enabled = false;
    else
        unsupported("glDisableClientState", cap);
}

void setArray(ClientArray& a, GLint size, GLenum type, GLsizei stride, const void* pointer, const char* function) {
    if (type != GL_FLOAT) unsupported(function, type);
    a.size = size;
    a.type = type;
    a.stride = stride;
    a.pointer = pointer;
    a.buffer = gs.arrayBuffer;
}

void APIENTRY vertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(gs.vertexArray, size, type, stride, p, "glVertexPointer");
}
void APIENTRY normalPointer(GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(gs.normalArray, 3, type, stride, p, "glNormalPointer");
}
void APIENTRY texCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(gs.texCoordArray, size, type, stride, p, "glTexCoordPointer");
}

// Points one attribute at its array, copying client memory holding
// vertices 0..count-1 into the stream buffer; or, with the array off, sets
// the attribute's constant value.
void bindArray(GLuint location, const ClientArray& a, GLsizei count, const float* constant) {
    if (!a.enabled) {
        setAttribEnabled(location, false);
        es.VertexAttrib4f(location, constant[0], constant[1], constant[2], constant[3]);
        return;
    }
    setAttribEnabled(location, true);
    const GLsizei elementBytes = GLsizei(a.size * sizeof(float));
    const GLsizei stride = a.stride ? a.stride : elementBytes;
    if (a.buffer != 0) {
        bindDriverArrayBuffer(a.buffer);
        es.VertexAttribPointer(location, a.size, a.type, GL_FALSE, a.stride, a.pointer);
        return;
    }
    const size_t bytes = count > 0 ? size_t(count - 1) * size_t(stride) + size_t(elementBytes) : 0;
    const size_t at = streamVertices(a.pointer, bytes);
    es.VertexAttribPointer(location, a.size, a.type, GL_FALSE, stride, reinterpret_cast<const void*>(at));
}

void bindArrays(GLsizei vertexCount) {
    const float normal[4] = {gs.normal[0], gs.normal[1], gs.normal[2], 1};
    const float tex[4] = {gs.texCoord[0], gs.texCoord[1], 0, 1};
    const float origin[4] = {0, 0, 0, 1};
    bindArray(ATTR_POSITION, gs.vertexArray, vertexCount, origin);
    bindArray(ATTR_NORMAL, gs.normalArray, vertexCount, normal);
    bindArray(ATTR_TEXCOORD, gs.texCoordArray, vertexCount, tex);
    setAttribEnabled(ATTR_COLOR, false);
    es.VertexAttrib4f(ATTR_COLOR, gs.color[0], gs.color[1], gs.color[2], gs.color[3]);
}

void APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
    if (count <= 0 || !gs.vertexArray.enabled || !drawableMode(mode, "glDrawArrays")) return;
    prepareProgram();
    bindArrays(first + count);
    es.DrawArrays(mode, first, count);
}

size_t indexBytes(GLenum type) {
    return type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_BYTE ? 1 : 0;
}

void APIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    const size_t size = indexBytes(type);
    if (size == 0) return raiseError(GL_INVALID_ENUM);
    if (count <= 0 || !gs.vertexArray.enabled || !drawableMode(mode, "glDrawElements")) return;
    prepareProgram();
    const void* offset = indices;
    GLsizei vertexCount = 0;
    if (gs.elementBuffer == 0) {
        // Client indices: the arrays they reach are copied up to the largest.
        uint32_t largest = 0;
        for (GLsizei i = 0; i < count; ++i) {
            const uint8_t* p = static_cast<const uint8_t*>(indices) + size_t(i) * size;
            uint32_t v = size == 4 ? *reinterpret_cast<const uint32_t*>(p)
                         : size == 2 ? *reinterpret_cast<const uint16_t*>(p)
                                     : *p;
            largest = std::max(largest, v);
        }
        vertexCount = GLsizei(largest) + 1;
        bindArrays(vertexCount);
        offset = reinterpret_cast<const void*>(streamIndices(indices, size_t(count) * size));
    } else {
        // Indices in a buffer: the arrays must be buffers too.
        if ((gs.vertexArray.buffer == 0) || (gs.normalArray.enabled && gs.normalArray.buffer == 0) ||
            (gs.texCoordArray.enabled && gs.texCoordArray.buffer == 0))
            return unsupported("glDrawElements", GL_ELEMENT_ARRAY_BUFFER);
        bindArrays(0);
        bindDriverElementBuffer(gs.elementBuffer);
    }
    es.DrawElements(mode, count, type, offset);
}

// ---- Buffer objects --------------------------------------------------------------

void APIENTRY genBuffers(GLsizei n, GLuint* buffers) { es.GenBuffers(n, buffers); }

void APIENTRY deleteBuffers(GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint b = buffers[i];
        if (b == 0) continue;
        if (gs.arrayBuffer == b) gs.arrayBuffer = 0;
        if (gs.elementBuffer == b) gs.elementBuffer = 0;
        if (gs.driverArrayBuffer == b) gs.driverArrayBuffer = 0;
        if (gs.driverElementBuffer == b) gs.driverElementBuffer = 0;
        for (ClientArray* a : {&gs.vertexArray, &gs.normalArray, &gs.texCoordArray})
            if (a->buffer == b) a->buffer = 0;
    }
    es.DeleteBuffers(n, buffers);
}

void APIENTRY bindBuffer(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER)
        gs.arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        gs.elementBuffer = buffer;
    else
        unsupported("glBindBuffer", target);
}

// Makes the driver's binding for `target` the engine's before a call on it.
bool syncBinding(GLenum target, const char* function) {
    if (target == GL_ARRAY_BUFFER) {
        bindDriverArrayBuffer(gs.arrayBuffer);
        return true;
    }
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        bindDriverElementBuffer(gs.elementBuffer);
        return true;
    }
    unsupported(function, target);
    return false;
}

void APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (syncBinding(target, "glBufferData")) es.BufferData(target, size, data, usage);
}

void APIENTRY bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    if (syncBinding(target, "glBufferSubData")) es.BufferSubData(target, offset, size, data);
}

// ---- Framebuffer ---------------------------------------------------------------------

void APIENTRY clear(GLbitfield mask) {
    if (mask & GL_ACCUM_BUFFER_BIT) unsupported("glClear", GL_ACCUM_BUFFER_BIT);
    es.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void APIENTRY finish() { es.Finish(); }
void APIENTRY flush() { es.Flush(); }

void APIENTRY readBuffer(GLenum mode) {
    // The window's one colour buffer is GL_BACK on ES.
    es.ReadBuffer(mode == GL_FRONT ? GL_BACK : mode);
}

void APIENTRY genFramebuffers(GLsizei n, GLuint* f) { es.GenFramebuffers(n, f); }
void APIENTRY deleteFramebuffers(GLsizei n, const GLuint* f) { es.DeleteFramebuffers(n, f); }
void APIENTRY bindFramebuffer(GLenum target, GLuint f) { es.BindFramebuffer(target, f); }
void APIENTRY framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) {
    es.FramebufferRenderbuffer(target, attachment, rbTarget, rb);
}
GLenum APIENTRY checkFramebufferStatus(GLenum target) { return es.CheckFramebufferStatus(target); }
void APIENTRY genRenderbuffers(GLsizei n, GLuint* r) { es.GenRenderbuffers(n, r); }
void APIENTRY deleteRenderbuffers(GLsizei n, const GLuint* r) { es.DeleteRenderbuffers(n, r); }
void APIENTRY bindRenderbuffer(GLenum target, GLuint r) { es.BindRenderbuffer(target, r); }
void APIENTRY renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    es.RenderbufferStorage(target, format, w, h);
}
void APIENTRY blitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                              GLbitfield mask, GLenum filter) {
    es.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

} // namespace

void bindDriverArrayBuffer(GLuint buffer) {
    if (gs.driverArrayBuffer == buffer) return;
    es.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gs.driverArrayBuffer = buffer;
}

void bindDriverElementBuffer(GLuint buffer) {
    if (gs.driverElementBuffer == buffer) return;
    es.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gs.driverElementBuffer = buffer;
}

size_t streamVertices(const void* data, size_t bytes) {
    if (gs.streamBuffer == 0) es.GenBuffers(1, &gs.streamBuffer);
    return streamInto(GL_ARRAY_BUFFER, gs.streamBuffer, gs.streamCapacity, gs.streamOffset, data, bytes);
}

size_t streamIndices(const void* data, size_t bytes) {
    if (gs.streamIndexBuffer == 0) es.GenBuffers(1, &gs.streamIndexBuffer);
    return streamInto(GL_ELEMENT_ARRAY_BUFFER, gs.streamIndexBuffer, gs.streamIndexCapacity, gs.streamIndexOffset,
                      data, bytes);
}

void releaseStreams() {
    const GLuint buffers[2] = {gs.streamBuffer, gs.streamIndexBuffer};
    es.DeleteBuffers(2, buffers);
    gs.streamBuffer = gs.streamIndexBuffer = 0;
    gs.streamCapacity = gs.streamIndexCapacity = 0;
}

void installDrawFunctions(GlApi& api) {
    api.glBegin = begin;
    api.glEnd = end;
    api.glVertex2f = vertex2f;
    api.glVertex2i = vertex2i;
    api.glVertex3f = vertex3f;
    api.glVertex3fv = vertex3fv;
    api.glColor3f = color3f;
    api.glColor4f = color4f;
    api.glNormal3f = normal3f;
    api.glNormal3fv = normal3fv;
    api.glTexCoord2f = texCoord2f;
    api.glTexCoord2fv = texCoord2fv;
    api.glEnableClientState = enableClientState;
    api.glDisableClientState = disableClientState;
    api.glVertexPointer = vertexPointer;
    api.glNormalPointer = normalPointer;
    api.glTexCoordPointer = texCoordPointer;
    api.glDrawArrays = drawArrays;
    api.glDrawElements = drawElements;
    api.glGenBuffers = genBuffers;
    api.glDeleteBuffers = deleteBuffers;
    api.glBindBuffer = bindBuffer;
    api.glBufferData = bufferData;
    api.glBufferSubData = bufferSubData;
    api.glClear = clear;
    api.glFinish = finish;
    api.glFlush = flush;
    api.glReadBuffer = readBuffer;
    api.glGenFramebuffers = genFramebuffers;
    api.glDeleteFramebuffers = deleteFramebuffers;
    api.glBindFramebuffer = bindFramebuffer;
    api.glFramebufferRenderbuffer = framebufferRenderbuffer;
    api.glCheckFramebufferStatus = checkFramebufferStatus;
    api.glGenRenderbuffers = genRenderbuffers;
    api.glDeleteRenderbuffers = deleteRenderbuffers;
    api.glBindRenderbuffer = bindRenderbuffer;
    api.glRenderbufferStorage = renderbufferStorage;
    api.glBlitFramebuffer = blitFramebuffer;
}

} // namespace gles
