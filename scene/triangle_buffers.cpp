// Indexed triangles in GL buffer objects, and the mesh cache built on them.
#include "scene/scene_local.h"

#include "platform/platform.h"

#include "glapi/glapi.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace {

// Replaces the buffer's whole store, so its size may change from call to call. The target is
// unbound again because a buffer left bound would make later gl*Pointer or glDrawElements calls
// elsewhere read their client addresses as offsets into it.
void specify(GLenum target, GLuint buffer, size_t bytes, const void* data, GLenum usage) {
    glBindBuffer(target, buffer);
    glBufferData(target, GLsizeiptr(bytes), data, usage);
    glBindBuffer(target, 0);
}

} // namespace

// The assignment begins with release(), so the members must already hold their empty values from
// the class when it runs.
TriangleBuffers::TriangleBuffers(TriangleBuffers&& other) noexcept { *this = std::move(other); }

TriangleBuffers& TriangleBuffers::operator=(TriangleBuffers&& other) noexcept {
    // Without this test a self-move would delete the buffers through release() and then keep only
    // zeros.
    if (this == &other) return *this;
    release();
    // The source is left with name 0, so its destructor finds nothing to delete and each buffer
    // keeps one owner.
    positionBuffer = std::exchange(other.positionBuffer, 0);
    normalBuffer = std::exchange(other.normalBuffer, 0);
    uvBuffer = std::exchange(other.uvBuffer, 0);
    indexBuffer = std::exchange(other.indexBuffer, 0);
    context = std::exchange(other.context, nullptr);
    vertexCount = std::exchange(other.vertexCount, 0);
    indexCount = std::exchange(other.indexCount, 0);
    lastVertex = std::exchange(other.lastVertex, 0);
    std::memcpy(lastNormal, other.lastNormal, sizeof lastNormal);
    std::memcpy(lastUv, other.lastUv, sizeof lastUv);
    return *this;
}

TriangleBuffers::~TriangleBuffers() { release(); }

// Call this before setVertices, which takes its sizes and last corner from the counts stored here.
// A call that changes the vertex count needs setVertices again, since the position and normal
// buffers still have the old size. Every index must be below `vertices`. No indices means no
// buffers at all.
void TriangleBuffers::setShape(const float* uvs, size_t vertices, const uint32_t* indices,
                               size_t indexTotal) {
    if (indexTotal == 0) {
        release();
        return;
    }
    // Buffer names mean something only in the context that made them. After a context change
    // release() forgets the old names without deleting them, and new ones are made below.
    if (positionBuffer != 0 && context != currentGlContext()) release();
    if (positionBuffer == 0) {
        GLuint names[4] = {0, 0, 0, 0};
        glGenBuffers(4, names);
        positionBuffer = names[0];
        normalBuffer = names[1];
        uvBuffer = names[2];
        indexBuffer = names[3];
        context = currentGlContext();
    }
    vertexCount = vertices;
    indexCount = indexTotal;
    // With indices 0 1 2 2 1 3 the last vertex is 3: lastUv copies uvs[6] and uvs[7], and
    // setVertices later copies normals[9] to normals[11] for draw() to restore.
    lastVertex = indices[indexTotal - 1];
    assert(lastVertex < vertexCount);
    std::memcpy(lastUv, &uvs[size_t(lastVertex) * 2], sizeof lastUv);
    specify(GL_ARRAY_BUFFER, uvBuffer, vertexCount * 2 * sizeof(float), uvs, GL_STATIC_DRAW);
    specify(GL_ELEMENT_ARRAY_BUFFER, indexBuffer, indexCount * sizeof(uint32_t), indices, GL_STATIC_DRAW);
}

// Both arrays must hold vertexCount * 3 floats. Before setShape, or after one with no indices,
// there are no buffers and the call does nothing.
void TriangleBuffers::setVertices(const float* positions, const float* normals, bool changesEveryFrame) {
    if (positionBuffer == 0) return;
    const GLenum usage = changesEveryFrame ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    const size_t bytes = vertexCount * 3 * sizeof(float);
    specify(GL_ARRAY_BUFFER, positionBuffer, bytes, positions, usage);
    specify(GL_ARRAY_BUFFER, normalBuffer, bytes, normals, usage);
    std::memcpy(lastNormal, &normals[size_t(lastVertex) * 3], sizeof lastNormal);
}

void TriangleBuffers::draw() const {
    if (indexCount == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    // The null pointer is an offset of 0 into the bound buffer. Each gl*Pointer call records the
    // buffer bound at that moment, so GL_ARRAY_BUFFER can be rebound for the next array and
    // unbound before the draw.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, uvBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The current normal and coordinates are those of the last corner, as
    // after the same corners sent one by one.
    glNormal3fv(lastNormal);
    glTexCoord2fv(lastUv);
}

// Deletes only while the owning context is current, because in another context the same numbers
// could name someone else's buffers. The fields are cleared either way, so a second call does
// nothing.
void TriangleBuffers::release() {
    if (positionBuffer != 0 && context == currentGlContext()) {
        const GLuint names[4] = {positionBuffer, normalBuffer, uvBuffer, indexBuffer};
        glDeleteBuffers(4, names);
    }
    positionBuffer = normalBuffer = uvBuffer = indexBuffer = 0;
    context = nullptr;
    vertexCount = indexCount = 0;
    lastVertex = 0;
}

// These members are defaulted here because destroying the cache needs the full MeshDrawCache type,
// which scene_local.h supplies.
MeshDrawCacheSlot::MeshDrawCacheSlot() = default;
MeshDrawCacheSlot::MeshDrawCacheSlot(const MeshDrawCacheSlot&) {}
MeshDrawCacheSlot& MeshDrawCacheSlot::operator=(const MeshDrawCacheSlot&) {
    // The target's own cache goes too, even on self-assignment; the next get() starts with nothing
    // built.
    release();
    return *this;
}
MeshDrawCacheSlot::MeshDrawCacheSlot(MeshDrawCacheSlot&&) noexcept = default;
MeshDrawCacheSlot& MeshDrawCacheSlot::operator=(MeshDrawCacheSlot&&) noexcept = default;
MeshDrawCacheSlot::~MeshDrawCacheSlot() = default;

void MeshDrawCacheSlot::release() { cache_.reset(); }

// A cache that get() has made but nobody has filled still counts as empty.
bool MeshDrawCacheSlot::empty() const {
    return !cache_ || (!cache_->smooth.built && !cache_->faceted.built);
}

MeshDrawCache& MeshDrawCacheSlot::get() {
    if (!cache_) cache_ = std::make_unique<MeshDrawCache>();
    return *cache_;
}
