// Drawing the effects offscreen: geometry through GL feedback, pictures
// through read-back. The default camera at the origin looks along world -Y;
// its view matrix exchanges Y and Z, so world x goes right on the screen.
#include "effects/effects.h"
#include "render/render.h"

#include "image/image.h"
#include "platform/platform.h"
#include "test_effects_helpers.h"
#include "test_render_helpers.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace rendertest;
using namespace effectstest;

namespace {

class EffectsDraw : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        clearErrors();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
    // initRenderState and setupCamera send fog mode 0, which GL flags.
    static void clearErrors() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Colour and depth, so that depth-tested drawing shows.
    static void clearScreen(float grey = 0) {
        fillScreen(grey, grey, grey);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    static void placeCamera(const Mat4& localMatrix, float farPlane = 500) {
        defaultCamera.localMatrix = localMatrix;
        defaultCamera.farPlane = farPlane;
        setupCamera(&defaultCamera);
        clearErrors();
    }
};

uint32_t whiteTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    const std::vector<uint8_t> px(16 * 16 * 4, 255);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
}

GLint integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// Bounding box of the pixels brighter than `threshold` in any channel, and
// the brightest channel value among them.
struct LitArea {
    int x0 = 800, x1 = -1, y0 = 600, y1 = -1, count = 0, brightest = 0;
};
LitArea litArea(int threshold = 20) {
    std::vector<unsigned char> rgb(800 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    LitArea a;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const unsigned char* p = &rgb[size_t(y * 800 + x) * 3];
            const int m = std::max({p[0], p[1], p[2]});
            if (m <= threshold) continue;
            a.x0 = std::min(a.x0, x), a.x1 = std::max(a.x1, x);
            a.y0 = std::min(a.y0, y), a.y1 = std::max(a.y1, y);
            a.brightest = std::max(a.brightest, m);
            ++a.count;
        }
    return a;
}

} // namespace

// ---- Water surface ----------------------------------------------------------

TEST_F(EffectsDraw, WaterAndTunnelTakeBothFormsOfTheirImage) {
    writeTga("effects_sets/WAVES.TGA", 2, 2, 24, std::vector<Rgba>(4, Rgba{10, 200, 30, 255}));
    int32_t formats[2] = {GL_RGB, GL_LUMINANCE};
    ASSERT_EQ(loadTextureSets("effects_fixtures/effects_sets", formats, 2), 1);
    uint32_t rgb = 0, grey = 0;
    ASSERT_EQ(getTexture("waves.tga", &rgb, GL_RGB), 0);
    ASSERT_EQ(getTexture("waves.tga", &grey, GL_LUMINANCE), 0);
    ASSERT_NE(rgb, grey);
    WaterSurface water("waves.tga", 4, 4, 1, 0.95f, 0);
    Tunnel tunnel("WAVES.TGA", 4, 6, 100);
    EXPECT_EQ(water.material.textureRgb, rgb);
    EXPECT_EQ(water.material.textureLuminance, grey);
    EXPECT_EQ(tunnel.material.textureRgb, rgb);
    EXPECT_EQ(tunnel.material.textureLuminance, grey);
    freeTextureSets();
}

// Front faces point up the height axis: seen from above through the
// mirroring view the surface shows, seen from below it is culled.
TEST_F(EffectsDraw, WaterShowsFromAboveThroughTheMirroringCamera) {
    WaterSurface water("X", 40, 40, 1, 0.95f, 0);
    const struct {
        Mat4 camera;
        bool visible;
    } cases[] = {{translation(Vec3(0, 30, 0)), true},
                 {fromAxes(Vec3(1, 0, 0), Vec3(0, -1, 0), Vec3(0, 0, -1), Vec3(0, -30, 0)), false}};
    for (const auto& c : cases) {
        placeCamera(c.camera);
        clearScreen();
        water.draw(0, 0);
        const Rgb p = pixel(400, 300);
        if (c.visible) {
            EXPECT_NEAR(p.r, 51, 2); // diffuse (0.2, 0.2, 0.8), unlit, added to black
            EXPECT_NEAR(p.b, 204, 2);
            const LitArea a = litArea();
            EXPECT_EQ(a.count, 800 * 600); // 40 x 40 units fill the view from 30 up
        } else {
            EXPECT_EQ(p.b, 0);
        }
    }
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
}

// Coordinates and indices stay in their buffers; every draw sends the
// newest heights and normals again, whole.
TEST_F(EffectsDraw, WaterSendsItsHeightsWithEveryDraw) {
    placeCamera(translation(Vec3(0, 60, 0)));
    GLuint texture = whiteTexture();
    auto water = std::make_unique<WaterSurface>("X", 10, 10, 1, 0.95f, 0);
    water->material.textureRgb = texture; // feedback skips the texture stage without one
    BufferCallCount calls;
    float depth[2] = {0, 0};
    for (int frame = 0; frame < 2; ++frame) {
        water->heights[5 * 10 + 5] = frame == 0 ? 3.0f : -3.0f;
        const std::vector<FeedbackPrimitive> prims = capture([&] { water->draw(0, 0); });
        for (const FeedbackPrimitive& p : prims)
            for (const FeedbackVertex& v : p.vertices)
                if (std::fabs(v.s - 0.5f) < 1e-4f && std::fabs(v.t - 0.5f) < 1e-4f) depth[frame] = v.z;
        EXPECT_TRUE(noBufferBound());
    }
    EXPECT_LT(depth[0], depth[1]); // raised, then lowered
    EXPECT_EQ(calls.generated, 4);
    EXPECT_EQ(calls.specified, 2 + 2 * 2); // shape once, positions and normals per draw
    EXPECT_EQ(calls.patched, 0);
    water.reset();
    EXPECT_EQ(calls.deleted, 4);
    glDeleteTextures(1, &texture);
}

// Grid coordinates are scaled to span the image once; with texture
// generation the scaling first undoes the axis lengths of the modelview.
TEST_F(EffectsDraw, WaterTextureMatrixWithAndWithoutGeneration) {
    const struct {
        uint32_t texGen;
        float scale;
        float s0, s1;
    } cases[] = {{0, 1, 0.0f, 0.9f}, {0, 2, 0.0f, 0.9f}, {GL_OBJECT_LINEAR, 2, -5.0f / 20, 4.0f / 20}};
    placeCamera(translation(Vec3(0, 60, 0)));
    GLuint texture = whiteTexture();
    // Window depth of a point 57 units ahead (60 - 3), projection as set up.
    GLdouble model[16], projection[16], wx, wy, raisedDepth;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(0, 3, 0, model, projection, viewport, &wx, &wy, &raisedDepth);
    const GLint modelViewDepth = integer(GL_MODELVIEW_STACK_DEPTH);
    for (const auto& c : cases) {
        WaterSurface water("X", 10, 10, 1, 0.95f, c.texGen);
        water.material.textureRgb = texture; // feedback skips the texture stage without one
        water.heights[5 * 10 + 5] = 3;
        water.localMatrix = scaling(c.scale, c.scale, c.scale);
        const std::vector<FeedbackPrimitive> prims = capture([&] { water.draw(0, 0); });
        ASSERT_EQ(prims.size(), size_t(9 * 9 * 2)) << c.texGen;
        const Box b = boxOf(prims, 0, prims.size());
        if (c.texGen == 0 && c.scale == 1) {
            // Grid vertex (5, 5) sits at the object's origin, right under the
            // camera, and its raised height brings it nearer.
            int raised = 0;
            for (const FeedbackPrimitive& p : prims)
                for (const FeedbackVertex& v : p.vertices) {
                    if (std::fabs(v.s - 0.5f) > 1e-4f || std::fabs(v.t - 0.5f) > 1e-4f) continue;
                    EXPECT_NEAR(v.x, 400, 0.01f);
                    EXPECT_NEAR(v.y, 300, 0.01f);
                    EXPECT_NEAR(v.z, raisedDepth, 1e-6f);
                    ++raised;
                }
            EXPECT_EQ(raised, 6); // corner of six triangles
        }
        EXPECT_NEAR(b.s0, c.s0, 1e-5f) << c.texGen << " " << c.scale;
        EXPECT_NEAR(b.s1, c.s1, 1e-5f) << c.texGen << " " << c.scale;
        if (c.texGen == 0) {
            EXPECT_NEAR(b.t0, 0, 1e-5f);
            EXPECT_NEAR(b.t1, 0.9f, 1e-5f);
        }
        EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(integer(GL_TEXTURE_STACK_DEPTH), 1);
        EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), modelViewDepth);
    }
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDeleteTextures(1, &texture);
}

// ---- Tunnel -------------------------------------------------------------------

// Rings are recovered from feedback through an oblique orthographic view;
// both culling modes together give every triangle. The mean of a ring's
// vertices is its centre, since every rim angle appears equally often.
TEST_F(EffectsDraw, TunnelRingsSwayAndTextureRunsAlongTheTube) {
    const int rings = 8, segments = 30;
    const Mat4 view = product(product(scaling(0.1f, 0.1f, 0.1f), rotationAxisAngle(Vec3(1, 1, 0.3f), 0.9f)),
                              translation(Vec3(0, 0, -4)));
    const Mat4 back = orthoInverse(view);
    for (float time : {0.0f, 25.0f, 60.0f}) {
        Tunnel tunnel("X", rings, segments, 100);
        tunnel.localMatrix = translation(Vec3(5, 5, 5)); // ignored
        tunnel.add<Tunnel>("X", 2, 6, 100);              // never drawn
        tunnel.animate(time);
        currentCamera->viewMatrix = view;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        const GLint depth = integer(GL_MODELVIEW_STACK_DEPTH);

        std::vector<FeedbackPrimitive> prims;
        for (GLenum face : {GL_BACK, GL_FRONT}) {
            glCullFace(face);
            const std::vector<FeedbackPrimitive> part = capture([&] { tunnel.draw(0, 0); });
            prims.insert(prims.end(), part.begin(), part.end());
        }
        glCullFace(GL_BACK);
        // The ring's second turn repeats the first corner for corner and,
        // with equal depths passing, is all that shows: only it is sent.
        ASSERT_EQ(prims.size(), size_t(rings * segments)) << time;
        // A depth test that lets no equal depth pass needs both turns.
        glDepthFunc(GL_LESS);
        size_t sent = 0;
        for (GLenum face : {GL_BACK, GL_FRONT}) {
            glCullFace(face);
            sent += capture([&] { tunnel.draw(0, 0); }).size();
        }
        glCullFace(GL_BACK);
        glDepthFunc(GL_LEQUAL);
        EXPECT_EQ(sent, size_t(rings * segments * 2)) << time;

        GLfloat loaded[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(loaded[i], view.m[i]);
        EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depth);

        std::map<int, std::pair<Vec3, int>> centres;
        for (const FeedbackPrimitive& p : prims) {
            ASSERT_EQ(p.vertices.size(), 3u);
            std::vector<Vec3> points;
            for (const FeedbackVertex& v : p.vertices)
                points.push_back(transformPoint(back, Vec3(v.x / 400 - 1, v.y / 300 - 1, v.z * 2 - 1)));
            const int nearRing = int(std::lround(std::min({points[0].z, points[1].z, points[2].z})));
            for (size_t k = 0; k < 3; ++k) {
                const int ring = int(std::lround(points[k].z));
                ASSERT_NEAR(points[k].z, float(ring), 1e-3f);
                centres[ring].first += points[k];
                ++centres[ring].second;
                // The near ring of a quad carries the far t and the other way round.
                const float t = float(ring == nearRing ? nearRing + 1 : nearRing) / rings + tunnel.scroll;
                EXPECT_NEAR(p.vertices[k].t, t, 1e-4f) << time << " ring " << ring;
                EXPECT_GE(p.vertices[k].s, -1e-5f);
                EXPECT_LE(p.vertices[k].s, 2 + 1e-5f);
            }
        }
        ASSERT_EQ(centres.size(), size_t(rings + 1));
        for (const auto& [ring, sum] : centres) {
            const Vec3 centre = sum.first / float(sum.second);
            const float w = fastSin(float(ring) / 10);
            EXPECT_NEAR(centre.x, fastSin(tunnel.swayPhaseX) * w, 1e-3f) << time << " ring " << ring;
            EXPECT_NEAR(centre.y, fastCos(tunnel.swayPhaseY) * w, 1e-3f) << time << " ring " << ring;
        }
    }
}

// Sending only the second turn must leave the picture of both turns. A
// clamped gradient makes the turns look different (the second runs past the
// image's edge); a stencil test that changes nothing makes the tube send
// both.
TEST_F(EffectsDraw, TunnelSendsTheRepeatedTurnOnceWithTheSamePicture) {
    Tunnel tunnel("X", 80, 30, 100);
    uint32_t gradient = 0; // made through the engine, so that its record says it has no alpha
    createBlankTexture(&gradient, 64, 1, GL_RGB);
    std::vector<uint8_t> texels(64 * 3);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 4 / 3);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 64, 1, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    setTextureWrap(GL_CLAMP_TO_EDGE);
    tunnel.material.textureRgb = tunnel.material.textureLuminance = gradient;
    tunnel.animate(25);
    auto picture = [&](bool stencil) {
        placeCamera(lookAt(Vec3(0.2f, 0.1f, -1), Vec3(0.3f, 0, 1)), 1000);
        clearScreen();
        if (stencil) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_ALWAYS, 0, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        }
        tunnel.draw(0, 0);
        glDisable(GL_STENCIL_TEST);
        std::vector<uint8_t> rgb;
        readFrameRgb(0, 0, 800, 600, rgb);
        return rgb;
    };
    const std::vector<uint8_t> both = picture(true), once = picture(false);
    EXPECT_TRUE(both == once);
    EXPECT_NE(std::count(both.begin(), both.end(), both[0]), std::ptrdiff_t(both.size())); // not one flat colour

    deleteTexture(&gradient);
}

// Under the alpha test the turns may differ where the texture has alpha:
// the tube then sends both, and it must assume alpha in a texture that the
// texture record does not know.
TEST_F(EffectsDraw, TunnelSendsBothTurnsWhenItsTextureMayHaveAlpha) {
    uint32_t rgb = 0, rgba = 0, grey = 0, greyAlpha = 0, stranger = 0;
    createBlankTexture(&rgb, 4, 4, GL_RGB);
    createBlankTexture(&rgba, 4, 4, GL_RGBA);
    createBlankTexture(&grey, 4, 4, GL_LUMINANCE);
    createBlankTexture(&greyAlpha, 4, 4, GL_LUMINANCE_ALPHA);
    glGenTextures(1, &stranger);
    glBindTexture(GL_TEXTURE_2D, stranger);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    const struct {
        const char* what;
        uint32_t texture;
        size_t turns;
    } cases[] = {{"none", 0, 1},        {"RGB", rgb, 1},       {"RGBA", rgba, 2},
                 {"grey", grey, 1},     {"grey and alpha", greyAlpha, 2},
                 {"not in the record", stranger, 2}};
    // Seen obliquely from outside, orthographically: nothing is clipped.
    const int rings = 4, segments = 30;
    Tunnel tunnel("X", rings, segments, 100);
    currentCamera->viewMatrix =
        product(product(scaling(0.1f, 0.1f, 0.1f), rotationAxisAngle(Vec3(1, 1, 0.3f), 0.9f)),
                translation(Vec3(0, 0, -4)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ASSERT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tunnel.material.textureRgb = tunnel.material.textureLuminance = c.texture;
        size_t sent = 0;
        for (GLenum face : {GL_BACK, GL_FRONT}) {
            glCullFace(face);
            sent += capture([&] { tunnel.draw(0, 0); }).size();
        }
        glCullFace(GL_BACK);
        EXPECT_EQ(sent, size_t(rings * segments) * c.turns);
    }
    for (uint32_t* t : {&rgb, &rgba, &grey, &greyAlpha}) deleteTexture(t);
    glDeleteTextures(1, &stranger);
}

TEST_F(EffectsDraw, TunnelFillsTheViewFromACameraOnItsAxis) {
    Tunnel tunnel("X", 80, 30, 100);
    for (float time : {0.0f, 25.0f}) {
        placeCamera(lookAt(Vec3(0, 0, -1), Vec3(0, 0, 1)), 1000);
        clearScreen();
        tunnel.animate(time);
        tunnel.draw(0, 0);
        const LitArea a = litArea();
        EXPECT_EQ(a.count, 800 * 600) << time;
        EXPECT_NEAR(pixel(10, 10).r, 204, 2); // diffuse 0.8, untextured, unlit
    }
}

// ---- Particle sprites -------------------------------------------------------------

TEST_F(EffectsDraw, SpritesFaceTheCameraInEyeSpaceAndSkipClearSlots) {
    // Looking along world +x: the camera turned a quarter about z.
    const struct {
        Mat4 camera;
        Vec3 ahead;
    } cases[] = {{identity(), Vec3(0, -10, 0)},
                 {rotationAxisAngle(Vec3(0, 0, 1), 1.570796f), Vec3(10, 0, 0)}};
    for (const auto& c : cases) {
        placeCamera(c.camera);
        ParticleSystem s;
        s.setUp(4, Vec3(1, 1, 0), 0);
        const float alphas[4] = {1, 0, -0.5f, 0.01f};
        for (int i = 0; i < 4; ++i) {
            s.particles[size_t(i)].position = c.ahead;
            s.particles[size_t(i)].color = Color4(1, 1, 1, alphas[i]);
        }
        const std::vector<FeedbackPrimitive> prims = capture([&] { s.draw(); });
        ASSERT_EQ(prims.size(), 4u); // slots 0 and 3, two triangles each
        const Box b = boxOf(prims, 0, 2);
        // 2 units at distance 10 with a 45-degree field: 2 / (2 * 10 * tan 22.5) of 800.
        EXPECT_NEAR(b.x1 - b.x0, 193.1f, 0.5f);
        EXPECT_NEAR(b.y1 - b.y0, 193.1f, 0.5f);
        EXPECT_NEAR(b.cx(), 400, 0.5f);
        EXPECT_NEAR(b.cy(), 300, 0.5f);
        EXPECT_EQ(b.s0, 0.0f);
        EXPECT_EQ(b.t1, 1.0f);
    }
}

TEST_F(EffectsDraw, SpritesGlowAdditivelyThroughEverything) {
    placeCamera(identity());
    const uint32_t white = whiteTexture();
    ParticleSystem s;
    s.setUp(3, Vec3(1, 1, 0), white);
    for (int i = 0; i < 2; ++i) {
        s.particles[size_t(i)].position = Vec3(0, -10, 0);
        s.particles[size_t(i)].color = Color4(0.3f, 0.3f, 0.3f, 1);
    }
    s.particles[2].position = Vec3(4, -10, 0); // never set: invisible
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClearDepth(0); // every depth test would fail
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    const GLint depth = integer(GL_MODELVIEW_STACK_DEPTH);
    s.draw();
    EXPECT_NEAR(pixel(400, 300).r, 204, 2); // 0.2 + 0.3 + 0.3
    EXPECT_NEAR(pixel(400 + 193 * 2, 300).r, 51, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(uint32_t(integer(GL_TEXTURE_BINDING_2D)), white);
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), depth);

    ParticleImage empty;
    EXPECT_TRUE(capture([&] { empty.draw(); }).empty());
    GLuint t = white;
    glDeleteTextures(1, &t);
}

// ---- Exploding text -----------------------------------------------------------------

TEST_F(EffectsDraw, TextLineBurstsAndFades) {
    const uint32_t font = whiteTexture();
    ExplodingText line;
    line.fontTexture = font;
    line.origin = Vec3(30, 50, 0);
    line.setText("BURST THIS LINE");
    glDisable(GL_BLEND);

    auto frame = [&] {
        clearScreen();
        begin2DPercent();
        line.draw();
        end2D();
        return litArea();
    };
    const LitArea before = frame();
    EXPECT_EQ(before.brightest, 255);
    EXPECT_NEAR(before.y1 - before.y0 + 1, 30, 1); // 5 units of 600 lines
    EXPECT_EQ(uint32_t(integer(GL_TEXTURE_BINDING_2D)), font);

    for (int i = 0; i < 60; ++i)
        line.step();
    const LitArea after = frame();
    EXPECT_GT(after.y1 - after.y0, before.y1 - before.y0 + 10); // letters fly apart
    EXPECT_LT(after.x0, before.x0 - 50);                        // the line slides left
    EXPECT_GT(after.x1 - after.x0, before.x1 - before.x0 + 50); // and stretches
    EXPECT_LT(after.brightest, 200);                            // every channel fades
    GLuint t = font;
    glDeleteTextures(1, &t);
}
