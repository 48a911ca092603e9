// Vertices: immediate mode through the stream buffer, client vertex arrays
// and buffer objects, and the calls that reach the framebuffer.
#include "gles/gles_local.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace gles {

namespace {

constexpr size_t kStreamBytes = size_t(4) << 20;      // vertex streams' storage
constexpr size_t kStreamIndexBytes = size_t(1) << 20; // the index stream's storage
// Without mapping (WebGL) the storage is this many times larger and written
// round and round: replacing it there would allocate and clear it again.
constexpr size_t kStreamRegions = 3;

bool canMap() { return driver.entry.MapBufferRange && driver.entry.UnmapBuffer; }

// One piece of data for writeStream; `at` is where it went.
struct StreamPiece {
    const void* data = nullptr;
    size_t bytes = 0;
    size_t at = 0;
};

std::vector<uint8_t> streamScratch; // the pieces of one write, packed, where buffers cannot be mapped

// Appends the pieces to the stream buffer bound to `target`, each at a
// multiple of `align` bytes, with one map (or one glBufferSubData) for them
// all, never waiting for the draws that read the earlier contents. Full,
// the storage is replaced where it can be mapped (the old one lives on
// until those draws are done) and written again from the start where it
// cannot: by then a whole storage of later draws lies between.
void writeStream(Stream& s, GLenum target, StreamPiece* pieces, int count, size_t align, size_t baseBytes) {
    size_t start = (s.offset + align - 1) / align * align;
    size_t end = start;
    for (int i = 0; i < count; ++i) {
        end = (end + align - 1) / align * align;
        pieces[i].at = end;
        end += pieces[i].bytes;
    }
    const size_t total = end - start;
    if (s.capacity == 0 || total > s.capacity || end > s.capacity) {
        if (s.capacity == 0 || total > s.capacity || canMap()) {
            s.capacity = std::max(s.capacity, std::max(total, baseBytes * (canMap() ? 1 : kStreamRegions)));
            driver.BufferData(target, GLsizeiptr(s.capacity), nullptr, GL_STREAM_DRAW);
        }
        for (int i = 0; i < count; ++i) pieces[i].at -= start;
        start = 0;
        end = total;
    }
    if (canMap()) {
        auto* p = static_cast<uint8_t*>(driver.MapBufferRange(
            target, GLintptr(start), GLsizeiptr(total),
            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
        if (p) {
            for (int i = 0; i < count; ++i) std::memcpy(p + (pieces[i].at - start), pieces[i].data, pieces[i].bytes);
            driver.UnmapBuffer(target);
        }
    } else if (count == 1) {
        driver.BufferSubData(target, GLintptr(start), GLsizeiptr(total), pieces[0].data);
    } else {
        streamScratch.assign(total, 0);
        for (int i = 0; i < count; ++i)
            std::memcpy(streamScratch.data() + (pieces[i].at - start), pieces[i].data, pieces[i].bytes);
        driver.BufferSubData(target, GLintptr(start), GLsizeiptr(total), streamScratch.data());
    }
    s.offset = end;
}

// Enables or disables an attribute array of clientArrays (bound).
void setClientAttribEnabled(GLuint location, bool on) {
    const uint32_t bit = 1u << location;
    if (bool(context.clientAttribsEnabled & bit) == on) return;
    if (on)
        driver.EnableVertexAttribArray(location);
    else
        driver.DisableVertexAttribArray(location);
    context.clientAttribsEnabled ^= bit;
}

// The value an attribute drawn without an array takes.
void setConstantAttrib(GLuint location, const float v[4]) {
    float* sent = context.constantAttrib[location];
    const uint32_t bit = 1u << location;
    if ((context.constantAttribSent & bit) && std::memcmp(sent, v, 4 * sizeof(float)) == 0) return;
    std::memcpy(sent, v, 4 * sizeof(float));
    context.constantAttribSent |= bit;
    driver.VertexAttrib4f(location, v[0], v[1], v[2], v[3]);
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
    if (context.inBegin) return raiseError(GL_INVALID_OPERATION);
    if (mode > GL_POLYGON) return raiseError(GL_INVALID_ENUM);
    context.inBegin = true;
    context.beginMode = mode;
}

} // namespace

// Draws the triangles kept from earlier glBegin/glEnd pairs, in one call.
void drawPending() {
    if (context.pendingVertices == 0) return;
    const size_t count = context.pendingVertices;
    context.pendingVertices = 0;
    bindDriverVertexArray(context.immediateArrays);
    bindDriverArrayBuffer(context.immediateStream.buffer);
    StreamPiece piece;
    piece.data = context.vertices.data();
    piece.bytes = count * sizeof(StreamVertex);
    writeStream(context.immediateStream, GL_ARRAY_BUFFER, &piece, 1, sizeof(StreamVertex), kStreamBytes);
    driver.DrawArrays(context.pendingMode, GLint(piece.at / sizeof(StreamVertex)), GLsizei(count));
    context.vertices.clear();
}

namespace {

void APIENTRY end() {
    if (!context.inBegin) return raiseError(GL_INVALID_OPERATION);
    context.inBegin = false;
    const size_t count = context.vertices.size() - context.pendingVertices;
    if (count == 0 || !drawableMode(context.beginMode, "glBegin")) {
        context.vertices.resize(context.pendingVertices);
        return;
    }
    // Nothing changed since the last pair (any other call draws what is
    // kept first), so separate triangles join the kept ones: one draw for
    // a run of glyphs or sprites, as GL's own immediate mode does.
    if (context.pendingVertices > 0 && (context.beginMode != GL_TRIANGLES || context.pendingMode != GL_TRIANGLES)) {
        std::vector<StreamVertex> tail(context.vertices.begin() + ptrdiff_t(context.pendingVertices), context.vertices.end());
        context.vertices.resize(context.pendingVertices);
        drawPending();
        context.vertices = std::move(tail);
    }
    if (context.pendingVertices == 0) prepareProgram();
    context.pendingMode = context.beginMode;
    context.pendingVertices = context.vertices.size();
    if (context.beginMode != GL_TRIANGLES) drawPending();
}

void vertex(float x, float y, float z) {
    if (!context.inBegin) return; // outside glBegin/glEnd GL leaves the result undefined
    StreamVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    std::memcpy(v.normal, context.normal, sizeof v.normal);
    std::memcpy(v.color, context.color, sizeof v.color);
    std::memcpy(v.texCoord, context.texCoord, sizeof v.texCoord);
    context.vertices.push_back(v);
}

void APIENTRY vertex2f(GLfloat x, GLfloat y) { vertex(x, y, 0); }
void APIENTRY vertex2i(GLint x, GLint y) { vertex(float(x), float(y), 0); }
void APIENTRY vertex3f(GLfloat x, GLfloat y, GLfloat z) { vertex(x, y, z); }
void APIENTRY vertex3fv(const GLfloat* v) { vertex(v[0], v[1], v[2]); }

void APIENTRY color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    context.color[0] = r;
    context.color[1] = g;
    context.color[2] = b;
    context.color[3] = a;
}
void APIENTRY color3f(GLfloat r, GLfloat g, GLfloat b) { color4f(r, g, b, 1); }

void APIENTRY normal3f(GLfloat x, GLfloat y, GLfloat z) {
    context.normal[0] = x;
    context.normal[1] = y;
    context.normal[2] = z;
}
void APIENTRY normal3fv(const GLfloat* v) { normal3f(v[0], v[1], v[2]); }

void APIENTRY texCoord2f(GLfloat s, GLfloat t) {
    context.texCoord[0] = s;
    context.texCoord[1] = t;
}
void APIENTRY texCoord2fv(const GLfloat* v) { texCoord2f(v[0], v[1]); }

// ---- Vertex arrays ---------------------------------------------------------------

ClientArray* clientArray(GLenum cap) {
    switch (cap) {
    case GL_VERTEX_ARRAY: return &context.vertexArray;
    case GL_NORMAL_ARRAY: return &context.normalArray;
    case GL_TEXTURE_COORD_ARRAY: return &context.texCoordArray;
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
    a.buffer = context.arrayBuffer;
}

void APIENTRY vertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(context.vertexArray, size, type, stride, p, "glVertexPointer");
}
void APIENTRY normalPointer(GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(context.normalArray, 3, type, stride, p, "glNormalPointer");
}
void APIENTRY texCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
    setArray(context.texCoordArray, size, type, stride, p, "glTexCoordPointer");
}

// The arrays of a draw whose vertices all come from buffer objects: what
// one cached vertex array object holds.
struct BufferArrays {
    struct Array {
        GLuint buffer = 0; // 0: the array is off
        GLint size = 0;
        GLsizei stride = 0;
        const void* pointer = nullptr; // an offset into the buffer
        bool operator==(const Array& o) const {
            return buffer == o.buffer && size == o.size && stride == o.stride && pointer == o.pointer;
        }
    };
    Array arrays[3]; // position, normal, texture coordinates
    GLuint elementBuffer = 0;
    int32_t colorSlot = -1; // the constant colour's slot in ColorSlots::buffer; -1: none
    bool operator==(const BufferArrays& o) const {
        return arrays[0] == o.arrays[0] && arrays[1] == o.arrays[1] && arrays[2] == o.arrays[2] &&
               elementBuffer == o.elementBuffer && colorSlot == o.colorSlot;
    }
    bool uses(GLuint buffer) const {
        return elementBuffer == buffer || arrays[0].buffer == buffer || arrays[1].buffer == buffer ||
               arrays[2].buffer == buffer;
    }
};

struct BufferArraysHash {
    size_t operator()(const BufferArrays& b) const {
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (const BufferArrays::Array& a : b.arrays) {
            mix(a.buffer);
            mix(uint64_t(a.size) << 32 | uint32_t(a.stride));
            mix(uint64_t(reinterpret_cast<uintptr_t>(a.pointer)));
        }
        mix(b.elementBuffer);
        mix(uint32_t(b.colorSlot));
        return size_t(h);
    }
};

// A vertex array object per set of buffer arrays drawn: made at the set's
// first draw, deleted with any of its buffers.
struct VertexArrayCache {
    std::unordered_map<BufferArrays, GLuint, BufferArraysHash> bySet;
};
VertexArrayCache vertexArrayCache;

void deleteVertexArray(GLuint array) {
    if (context.driverVertexArray == array) context.driverVertexArray = 0;
    driver.DeleteVertexArrays(1, &array);
}

// Deletes the cached vertex array objects `doomed` picks.
template <typename Pick> void deleteVertexArrays(Pick doomed) {
    auto& sets = vertexArrayCache.bySet;
    for (auto it = sets.begin(); it != sets.end();) {
        if (doomed(it->first)) {
            deleteVertexArray(it->second);
            it = sets.erase(it);
        } else {
            it = std::next(it);
        }
    }
}

// Constant colours of buffer-array draws, one vec4 per slot in a buffer
// that vertex array objects read with a divisor: a mesh drawn again in a
// colour seen before binds one object and sends no colour. A colour gets
// a slot when it is seen the second time, so that colours that change with
// every draw keep going as generic attribute values; when the slots run
// out, they are all given up with the objects that read them.
struct ColorKey {
    float rgba[4];
    bool operator==(const ColorKey& o) const { return std::memcmp(rgba, o.rgba, sizeof rgba) == 0; }
};
struct ColorKeyHash {
    size_t operator()(const ColorKey& c) const {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, c.rgba, 8);
        std::memcpy(&b, c.rgba + 2, 8);
        return size_t(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};
constexpr int32_t kColorSlots = 4096;
struct ColorSlots {
    GLuint buffer = 0;
    std::unordered_map<ColorKey, int32_t, ColorKeyHash> slotOf; // -1: seen once
    int32_t used = 0;
};
ColorSlots colorSlots;

// The colour's slot, or -1 while it has none.
int32_t colorSlot(const float rgba[4]) {
    ColorKey key;
    std::memcpy(key.rgba, rgba, sizeof key.rgba);
    auto found = colorSlots.slotOf.find(key);
    if (found == colorSlots.slotOf.end()) {
        if (colorSlots.slotOf.size() >= size_t(4 * kColorSlots)) {
            deleteVertexArrays([](const BufferArrays& set) { return set.colorSlot >= 0; });
            colorSlots.slotOf.clear();
            colorSlots.used = 0;
        }
        colorSlots.slotOf.emplace(key, -1);
        return -1;
    }
    if (found->second >= 0 || colorSlots.used == kColorSlots) return found->second;
    if (colorSlots.buffer == 0) {
        driver.GenBuffers(1, &colorSlots.buffer);
        bindDriverArrayBuffer(colorSlots.buffer);
        driver.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(kColorSlots * sizeof key.rgba), nullptr, GL_DYNAMIC_DRAW);
    }
    found->second = colorSlots.used++;
    bindDriverArrayBuffer(colorSlots.buffer);
    driver.BufferSubData(GL_ARRAY_BUFFER, GLintptr(found->second * GLintptr(sizeof key.rgba)), sizeof key.rgba,
                         key.rgba);
    return found->second;
}

constexpr GLuint kArrayLocations[3] = {ATTR_POSITION, ATTR_NORMAL, ATTR_TEXCOORD};

const ClientArray& drawnArray(int i) {
    return i == 0 ? context.vertexArray : i == 1 ? context.normalArray : context.texCoordArray;
}

bool arraysInBuffers() {
    for (int i = 0; i < 3; ++i)
        if (drawnArray(i).enabled && drawnArray(i).buffer == 0) return false;
    return true;
}

// Binds the cached vertex array object of the enabled arrays (all in
// buffer objects), `elementBuffer` and, when the program reads the colour
// and it has a slot, the current colour, making it at the first use.
// Returns whether the object holds the colour.
bool bindBufferArrays(GLuint elementBuffer) {
    BufferArrays set;
    for (int i = 0; i < 3; ++i) {
        const ClientArray& a = drawnArray(i);
        if (!a.enabled) continue;
        set.arrays[i].buffer = a.buffer;
        set.arrays[i].size = a.size;
        set.arrays[i].stride = a.stride;
        set.arrays[i].pointer = a.pointer;
    }
    set.elementBuffer = elementBuffer;
    if (attribsRead() & (1u << ATTR_COLOR)) set.colorSlot = colorSlot(context.color);
    auto found = vertexArrayCache.bySet.find(set);
    if (found != vertexArrayCache.bySet.end()) {
        bindDriverVertexArray(found->second);
        return set.colorSlot >= 0;
    }
    GLuint array = 0;
    driver.GenVertexArrays(1, &array);
    bindDriverVertexArray(array);
    for (int i = 0; i < 3; ++i) {
        const BufferArrays::Array& a = set.arrays[i];
        if (a.buffer == 0) continue;
        bindDriverArrayBuffer(a.buffer);
        driver.VertexAttribPointer(kArrayLocations[i], a.size, GL_FLOAT, GL_FALSE, a.stride, a.pointer);
        driver.EnableVertexAttribArray(kArrayLocations[i]);
    }
    if (set.colorSlot >= 0) {
        bindDriverArrayBuffer(colorSlots.buffer);
        driver.VertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, 0,
                                   reinterpret_cast<const void*>(size_t(set.colorSlot) * 4 * sizeof(float)));
        driver.VertexAttribDivisor(ATTR_COLOR, 1);
        driver.EnableVertexAttribArray(ATTR_COLOR);
    }
    if (elementBuffer != 0) driver.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    vertexArrayCache.bySet.emplace(set, array);
    return set.colorSlot >= 0;
}

// Binds clientArrays and points its attributes at the enabled arrays:
// buffer objects as they are, client memory holding vertices
// 0..vertexCount-1 copied into the client stream with one write.
void bindClientArrays(GLsizei vertexCount) {
    bindDriverVertexArray(context.clientArrays);
    StreamPiece pieces[3];
    int pieceOf[3] = {-1, -1, -1};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ClientArray& a = drawnArray(i);
        setClientAttribEnabled(kArrayLocations[i], a.enabled);
        if (!a.enabled) continue;
        if (a.buffer != 0) {
            bindDriverArrayBuffer(a.buffer);
            driver.VertexAttribPointer(kArrayLocations[i], a.size, a.type, GL_FALSE, a.stride, a.pointer);
            continue;
        }
        const size_t elementBytes = size_t(a.size) * sizeof(float);
        const size_t stride = a.stride ? size_t(a.stride) : elementBytes;
        pieces[count].data = a.pointer;
        pieces[count].bytes = vertexCount > 0 ? size_t(vertexCount - 1) * stride + elementBytes : 0;
        pieceOf[i] = count++;
    }
    if (count == 0) return;
    bindDriverArrayBuffer(context.clientStream.buffer);
    writeStream(context.clientStream, GL_ARRAY_BUFFER, pieces, count, 16, kStreamBytes);
    for (int i = 0; i < 3; ++i) {
        if (pieceOf[i] < 0) continue;
        const ClientArray& a = drawnArray(i);
        const GLsizei stride = a.stride ? a.stride : GLsizei(size_t(a.size) * sizeof(float));
        driver.VertexAttribPointer(kArrayLocations[i], a.size, a.type, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(pieces[pieceOf[i]].at));
    }
}

// The values of the attributes drawn without an array that the current
// program reads: the current normal and coordinates for arrays switched
// off, the current colour unless the vertex array object holds it.
void setAttribConstants(bool colorInArrays = false) {
    const uint32_t read = attribsRead();
    if (!context.normalArray.enabled && (read & (1u << ATTR_NORMAL))) {
        const float normal[4] = {context.normal[0], context.normal[1], context.normal[2], 1};
        setConstantAttrib(ATTR_NORMAL, normal);
    }
    if (!context.texCoordArray.enabled && (read & (1u << ATTR_TEXCOORD))) {
        const float tex[4] = {context.texCoord[0], context.texCoord[1], 0, 1};
        setConstantAttrib(ATTR_TEXCOORD, tex);
    }
    if ((read & (1u << ATTR_COLOR)) && !colorInArrays) setConstantAttrib(ATTR_COLOR, context.color);
}

void APIENTRY drawArrays(GLenum mode, GLint first, GLsizei count) {
    if (count <= 0 || !context.vertexArray.enabled || !drawableMode(mode, "glDrawArrays")) return;
    prepareProgram();
    bool colorInArrays = false;
    if (arraysInBuffers())
        colorInArrays = bindBufferArrays(0);
    else
        bindClientArrays(first + count);
    setAttribConstants(colorInArrays);
    driver.DrawArrays(mode, first, count);
}

size_t indexBytes(GLenum type) {
    return type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_BYTE ? 1 : 0;
}

uint32_t largestIndex(const void* indices, GLsizei count, size_t size) {
    uint32_t largest = 0;
    for (GLsizei i = 0; i < count; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(indices) + size_t(i) * size;
        uint32_t v = size == 4 ? *reinterpret_cast<const uint32_t*>(p)
                     : size == 2 ? *reinterpret_cast<const uint16_t*>(p)
                                 : *p;
        largest = std::max(largest, v);
    }
    return largest;
}

void APIENTRY drawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
    const size_t size = indexBytes(type);
    if (size == 0) return raiseError(GL_INVALID_ENUM);
    if (count <= 0 || !context.vertexArray.enabled || !drawableMode(mode, "glDrawElements")) return;
    if (context.elementBuffer != 0) {
        // Indices in a buffer: the arrays must be buffers too.
        if (!arraysInBuffers()) return unsupported("glDrawElements", GL_ELEMENT_ARRAY_BUFFER);
        prepareProgram();
        setAttribConstants(bindBufferArrays(context.elementBuffer));
        driver.DrawElements(mode, count, type, indices);
        return;
    }
    // Client indices: read for the largest only when client arrays are
    // copied up to it.
    prepareProgram();
    bindClientArrays(arraysInBuffers() ? 0 : GLsizei(largestIndex(indices, count, size)) + 1);
    setAttribConstants();
    StreamPiece piece;
    piece.data = indices;
    piece.bytes = size_t(count) * size;
    writeStream(context.indexStream, GL_ELEMENT_ARRAY_BUFFER, &piece, 1, 16, kStreamIndexBytes);
    driver.DrawElements(mode, count, type, reinterpret_cast<const void*>(piece.at));
}

// ---- Buffer objects --------------------------------------------------------------

void APIENTRY genBuffers(GLsizei n, GLuint* buffers) { driver.GenBuffers(n, buffers); }

void APIENTRY deleteBuffers(GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint b = buffers[i];
        if (b == 0) continue;
        if (context.arrayBuffer == b) context.arrayBuffer = 0;
        if (context.elementBuffer == b) context.elementBuffer = 0;
        if (context.driverArrayBuffer == b) context.driverArrayBuffer = 0;
        if (context.uploadElementBuffer == b) context.uploadElementBuffer = 0;
        for (ClientArray* a : {&context.vertexArray, &context.normalArray, &context.texCoordArray})
            if (a->buffer == b) a->buffer = 0;
        deleteVertexArrays([b](const BufferArrays& set) { return set.uses(b); });
    }
    driver.DeleteBuffers(n, buffers);
}

void APIENTRY bindBuffer(GLenum target, GLuint buffer) {
    if (target == GL_ARRAY_BUFFER)
        context.arrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        context.elementBuffer = buffer;
    else
        unsupported("glBindBuffer", target);
}

// Makes the driver's binding for `target` the engine's before a call on it.
bool syncBinding(GLenum target, const char* function) {
    if (target == GL_ARRAY_BUFFER) {
        bindDriverArrayBuffer(context.arrayBuffer);
        return true;
    }
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        // The element binding is a vertex array object's: uploadArrays
        // holds it for calls on the engine's buffers, so that no drawing
        // object's changes.
        bindDriverVertexArray(context.uploadArrays);
        if (context.uploadElementBuffer != context.elementBuffer) {
            driver.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.elementBuffer);
            context.uploadElementBuffer = context.elementBuffer;
        }
        return true;
    }
    unsupported(function, target);
    return false;
}

void APIENTRY bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (syncBinding(target, "glBufferData")) driver.BufferData(target, size, data, usage);
}

void APIENTRY bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    if (syncBinding(target, "glBufferSubData")) driver.BufferSubData(target, offset, size, data);
}

// ---- Framebuffer ---------------------------------------------------------------------

void APIENTRY clear(GLbitfield mask) {
    if (mask & GL_ACCUM_BUFFER_BIT) unsupported("glClear", GL_ACCUM_BUFFER_BIT);
    driver.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void APIENTRY finish() { driver.Finish(); }
void APIENTRY flush() { driver.Flush(); }

void APIENTRY readBuffer(GLenum mode) {
    // The window's one colour buffer is GL_BACK on ES.
    driver.ReadBuffer(mode == GL_FRONT ? GL_BACK : mode);
}

void APIENTRY genFramebuffers(GLsizei n, GLuint* f) { driver.GenFramebuffers(n, f); }
void APIENTRY deleteFramebuffers(GLsizei n, const GLuint* f) { driver.DeleteFramebuffers(n, f); }
void APIENTRY bindFramebuffer(GLenum target, GLuint f) { driver.BindFramebuffer(target, f); }
void APIENTRY framebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) {
    driver.FramebufferRenderbuffer(target, attachment, rbTarget, rb);
}
GLenum APIENTRY checkFramebufferStatus(GLenum target) { return driver.CheckFramebufferStatus(target); }
void APIENTRY genRenderbuffers(GLsizei n, GLuint* r) { driver.GenRenderbuffers(n, r); }
void APIENTRY deleteRenderbuffers(GLsizei n, const GLuint* r) { driver.DeleteRenderbuffers(n, r); }
void APIENTRY bindRenderbuffer(GLenum target, GLuint r) { driver.BindRenderbuffer(target, r); }
void APIENTRY renderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h) {
    driver.RenderbufferStorage(target, format, w, h);
}
void APIENTRY blitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                              GLbitfield mask, GLenum filter) {
    driver.BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

} // namespace

void bindDriverArrayBuffer(GLuint buffer) {
    if (context.driverArrayBuffer == buffer) return;
    driver.BindBuffer(GL_ARRAY_BUFFER, buffer);
    context.driverArrayBuffer = buffer;
}

void bindDriverVertexArray(GLuint array) {
    if (context.driverVertexArray == array) return;
    driver.BindVertexArray(array);
    context.driverVertexArray = array;
}

void createDrawObjects() {
    GLuint arrays[3] = {0, 0, 0};
    driver.GenVertexArrays(3, arrays);
    context.immediateArrays = arrays[0];
    context.clientArrays = arrays[1];
    context.uploadArrays = arrays[2];
    GLuint buffers[3] = {0, 0, 0};
    driver.GenBuffers(3, buffers);
    context.immediateStream.buffer = buffers[0];
    context.clientStream.buffer = buffers[1];
    context.indexStream.buffer = buffers[2];

    bindDriverVertexArray(context.immediateArrays);
    bindDriverArrayBuffer(context.immediateStream.buffer);
    const GLsizei stride = sizeof(StreamVertex);
    const struct {
        GLuint location;
        GLint size;
        size_t offset;
    } fields[4] = {{ATTR_POSITION, 3, offsetof(StreamVertex, position)},
                   {ATTR_NORMAL, 3, offsetof(StreamVertex, normal)},
                   {ATTR_COLOR, 4, offsetof(StreamVertex, color)},
                   {ATTR_TEXCOORD, 2, offsetof(StreamVertex, texCoord)}};
    for (const auto& f : fields) {
        driver.VertexAttribPointer(f.location, f.size, GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(f.offset));
        driver.EnableVertexAttribArray(f.location);
    }
    bindDriverVertexArray(context.clientArrays);
    driver.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.indexStream.buffer);
}

void releaseDrawObjects() {
    for (const auto& entry : vertexArrayCache.bySet) driver.DeleteVertexArrays(1, &entry.second);
    vertexArrayCache = VertexArrayCache();
    if (colorSlots.buffer != 0) driver.DeleteBuffers(1, &colorSlots.buffer);
    colorSlots = ColorSlots();
    bindDriverVertexArray(0);
    const GLuint arrays[3] = {context.immediateArrays, context.clientArrays, context.uploadArrays};
    driver.DeleteVertexArrays(3, arrays);
    const GLuint buffers[3] = {context.immediateStream.buffer, context.clientStream.buffer,
                               context.indexStream.buffer};
    driver.DeleteBuffers(3, buffers);
    context.immediateArrays = context.clientArrays = context.uploadArrays = 0;
    context.immediateStream = context.clientStream = context.indexStream = Stream();
}

void installPerVertexFunctions(GlApi& api) {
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
}

void installDrawFunctions(GlApi& api) {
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
