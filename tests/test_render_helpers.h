// Shared pieces of the drawing tests: one hidden 800x600 GL context per
// process, pixel and depth read-back, GL feedback capture of the vertices a
// call sends, and small meshes built in memory.
#pragma once

#include "gl_context.h"
#include "framework/framework.h"
#include "framework/present.h"
#include "render/render.h"

// The entry-point table itself, for BufferCallCount; the tests' own GL calls
// keep going to the driver directly.
#define GLAPI_NO_REMAP 1
#include "glapi/glapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace rendertest {

inline TestGlContext& context() {
    static TestGlContext ctx(800, 600);
    return ctx;
}

// Makes sure the context exists and every test starts from the start-up
// state with empty counters.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context().ok()) << SDL_GetError();
        initRenderState();
        trianglesDrawn = 0;
        meshesDrawn = 0;
    }
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb pixel(int x, int y) {
    unsigned char p[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

inline float depthAt(int x, int y) {
    float d = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

inline void fillScreen(float r, float g, float b) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Centre of the pixels in the window whose red channel is above `threshold`;
// count receives their number.
inline void brightCentroid(float& cx, float& cy, int& count, int threshold = 40) {
    std::vector<unsigned char> rgb(800 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    double sx = 0, sy = 0;
    count = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (rgb[size_t(y * 800 + x) * 3] > threshold) {
                sx += x;
                sy += y;
                ++count;
            }
    cx = count ? float(sx / count) : -1;
    cy = count ? float(sy / count) : -1;
}

// One vertex of the feedback buffer: window coordinates and texture
// coordinates.
struct FeedbackVertex {
    float x, y, z;
    float s, t;
};

struct FeedbackPrimitive {
    GLenum token; // GL_POLYGON_TOKEN, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN, GL_POINT_TOKEN
    std::vector<FeedbackVertex> vertices;
};

// Runs `draw` in feedback mode and returns what reached the rasteriser,
// after transformation, culling and clipping.
inline std::vector<FeedbackPrimitive> capture(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<FeedbackPrimitive> out;
    const int vertexFloats = 3 + 4 + 4; // xyz, RGBA, strq
    auto vertexAt = [&](GLint i) {
        return FeedbackVertex{buffer[size_t(i)], buffer[size_t(i) + 1], buffer[size_t(i) + 2], buffer[size_t(i) + 7],
                              buffer[size_t(i) + 8]};
    };
    for (GLint i = 0; i < n;) {
        const GLenum token = GLenum(buffer[size_t(i++)]);
        FeedbackPrimitive p{token, {}};
        int count = 0;
        if (token == GL_POLYGON_TOKEN)
            count = int(buffer[size_t(i++)]);
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
            count = 1;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
            continue;
        }
        for (int k = 0; k < count; ++k, i += vertexFloats) p.vertices.push_back(vertexAt(i));
        out.push_back(p);
    }
    return out;
}

// Bounding box of a group of primitives (window x, y and texture s, t).
struct Box {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    float s0 = 1e9f, s1 = -1e9f, t0 = 1e9f, t1 = -1e9f;
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
};

inline Box boxOf(const std::vector<FeedbackPrimitive>& prims, size_t first, size_t count) {
    Box b;
    for (size_t i = first; i < first + count && i < prims.size(); ++i)
        for (const FeedbackVertex& v : prims[i].vertices) {
            b.x0 = std::min(b.x0, v.x), b.x1 = std::max(b.x1, v.x);
            b.y0 = std::min(b.y0, v.y), b.y1 = std::max(b.y1, v.y);
            b.s0 = std::min(b.s0, v.s), b.s1 = std::max(b.s1, v.s);
            b.t0 = std::min(b.t0, v.t), b.t1 = std::max(b.t1, v.t);
        }
    return b;
}

// Counts the buffer-object calls that go through the GL table while it
// lives, passing each on to the function it replaced.
struct BufferCallCount {
    static inline int generated = 0; // buffer names made
    static inline int deleted = 0;   // buffer names deleted
    static inline int specified = 0; // glBufferData calls
    static inline int patched = 0;   // glBufferSubData calls
    static inline GlApi saved;

    BufferCallCount() {
        saved = glapi;
        generated = deleted = specified = patched = 0;
        glapi.glGenBuffers = [](GLsizei n, GLuint* names) {
            generated += n;
            saved.glGenBuffers(n, names);
        };
        glapi.glDeleteBuffers = [](GLsizei n, const GLuint* names) {
            deleted += n;
            saved.glDeleteBuffers(n, names);
        };
        glapi.glBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            ++specified;
            saved.glBufferData(target, size, data, usage);
        };
        glapi.glBufferSubData = [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
            ++patched;
            saved.glBufferSubData(target, offset, size, data);
        };
    }
    ~BufferCallCount() { glapi = saved; }
    BufferCallCount(const BufferCallCount&) = delete;
    BufferCallCount& operator=(const BufferCallCount&) = delete;
};

// True when no buffer object is bound where vertex arrays would take it.
inline bool noBufferBound() {
    GLint array = -1, elements = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    return array == 0 && elements == 0;
}

// A cube of half size h around the origin, wound so that every face is
// clockwise seen from outside (its normal cross(c - a, b - a) points out).
inline MeshData cubeMesh(float h = 1) {
    MeshData m;
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : normals) {
        // u x v = n
        const Vec3 u = std::fabs(n.x) > 0 ? Vec3(0, n.x, 0) : std::fabs(n.y) > 0 ? Vec3(0, 0, n.y) : Vec3(n.z, 0, 0);
        const Vec3 v = cross(n, u);
        const int base = m.vertexCount();
        const Vec3 c = n * h;
        m.positions.push_back(c - u * h - v * h);
        m.positions.push_back(c + u * h - v * h);
        m.positions.push_back(c + u * h + v * h);
        m.positions.push_back(c - u * h + v * h);
        Face f1, f2;
        f1.a = base, f1.b = base + 3, f1.c = base + 2;
        f2.a = base, f2.b = base + 2, f2.c = base + 1;
        m.faces.push_back(f1);
        m.faces.push_back(f2);
    }
    m.computeNormals();
    return m;
}

inline Material flatMaterial(float r, float g, float b, float opacity = 1) {
    Material m;
    m.flags = MAT_FACETED;
    m.ambient = m.diffuse = Color4(r, g, b, 1);
    m.specular = m.emission = Color4(0, 0, 0, 1);
    m.setOpacity(opacity);
    return m;
}

} // namespace rendertest
