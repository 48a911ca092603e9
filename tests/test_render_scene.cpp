// Scene drawing: camera projection and view, culling, passes, lights,
// materials, wireframe and skinning, checked through GL state, feedback and
// pixels. The default camera sits at the origin looking along world -Y with
// +Z up, so world x goes right and world z goes up on the screen.
#include "test_render_helpers.h"
#include "framework/present.h"

#include "image/image.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace rendertest;

// Counts the program's C++ allocations, so that a test can show a frame's
// drawing makes none. AddressSanitizer brings its own operator new family,
// which the GL driver's allocations then mix with ours, so the count is off
// under it.
namespace {
std::atomic<long> allocationCount{0};
}

#ifndef __SANITIZE_ADDRESS__

__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

class SceneDraw : public GlTest {};

// A scene whose mesh array holds one cube and whose material array the
// test fills before pointing objects at it.
struct CubeScene {
    Scene root;
    CubeScene(std::vector<Material> materials = {}) {
        root.materials = std::move(materials);
        root.meshes.push_back(cubeMesh());
    }
    MeshObject* addCube(SceneObject* parent, const Vec3& at, int material = -1, const Vec3& scale = Vec3(1, 1, 1)) {
        MeshObject* m = parent->add<MeshObject>(material >= 0 ? &root.materials[size_t(material)] : nullptr,
                                                &root.meshes[0]);
        m->localMatrix = product(translation(at), scaling(scale));
        m->computeBounds();
        return m;
    }
};

int drawnMeshes(SceneObject& root, int pass) {
    meshesDrawn = 0;
    root.draw(pass, 0);
    return meshesDrawn;
}

} // namespace

// ---- Camera -----------------------------------------------------------------

TEST_F(SceneDraw, CameraExtentsFollowFovNearViewportAndAspect) {
    struct Case {
        const char* what;
        float fov, nearPlane;
        int viewportWidth, viewportHeight;
        float aspect;
        float xExt, yExt;
    } cases[] = {
        {"default camera, whole window", 45, 0.25f, 0, 0, 0, 0.1035532f, 0.0776649f},
        {"fov 90, whole window", 90, 1, 0, 0, 0, 1, 0.75f},
        {"square viewport", 90, 1, 512, 512, 0, 1, 1},
        {"aspect overrides the viewport", 90, 1, 512, 512, 0.75f, 1, 0.75f},
        {"aspect with the whole window", 90, 1, 0, 0, 0.5f, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderSettings s;
        s.viewportWidth = c.viewportWidth;
        s.viewportHeight = c.viewportHeight;
        s.aspectRatio = c.aspect;
        applyRenderSettings(s);
        Camera cam(c.fov, c.nearPlane, 100);
        setupCamera(&cam);
        GLfloat p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        EXPECT_NEAR(c.nearPlane / p[0], c.xExt, 2e-7);
        EXPECT_NEAR(c.nearPlane / p[5], c.yExt, 2e-7);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.viewportWidth ? c.viewportWidth : 800);
        EXPECT_EQ(viewport[3], c.viewportHeight ? c.viewportHeight : 600);
        EXPECT_EQ(currentCamera, &cam);
        initRenderState(); // forget cam before it goes
    }
}

TEST_F(SceneDraw, ViewMatrixLooksAlongMinusYWithZUp) {
    Camera cam;
    // Turned a quarter about world Z: the camera's -Y now points along +X.
    cam.localMatrix = product(translation(Vec3(1, 2, 3)), rotationAxisAngle(Vec3(0, 0, 1), 1.570796f));
    setupCamera(&cam);
    const Mat4 world = cam.worldMatrix();
    const Vec3 eye = transformPoint(cam.viewMatrix, world.axis(3));
    const Vec3 ahead = transformPoint(cam.viewMatrix, world.axis(3) - world.axis(1) * 5);
    const Vec3 up = transformPoint(cam.viewMatrix, world.axis(3) + world.axis(2));
    const Vec3 right = transformPoint(cam.viewMatrix, world.axis(3) + world.axis(0));
    EXPECT_NEAR(length(eye), 0, 1e-5);
    EXPECT_NEAR(ahead.z, -5, 1e-5);
    EXPECT_NEAR(up.y, 1, 1e-5);
    EXPECT_NEAR(right.x, 1, 1e-5);
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(mv[i], cam.viewMatrix.m[i]) << i;

    // The planes hold a point ahead and reject one behind.
    auto inside = [&](const Vec3& p) {
        for (const Vec4& plane : cam.frustumPlanes)
            if (dot(plane.xyz(), p) - plane.w < 0) return false;
        return true;
    };
    EXPECT_TRUE(inside(Vec3(0, 0, -10)));
    EXPECT_FALSE(inside(Vec3(0, 0, 10)));
    EXPECT_FALSE(inside(Vec3(0, 0, -0.1f))); // nearer than the near plane
    EXPECT_FALSE(inside(Vec3(0, 0, -600)));  // beyond the far plane
    EXPECT_FALSE(inside(Vec3(10, 0, -10)));  // outside the side planes
    EXPECT_FALSE(inside(Vec3(-10, 0, -10)));
    EXPECT_FALSE(inside(Vec3(0, 10, -10)));
    EXPECT_FALSE(inside(Vec3(0, -10, -10)));

    // Anything but a camera is ignored.
    SceneObject plain;
    setupCamera(&plain);
    EXPECT_EQ(currentCamera, &cam);
    initRenderState();
}

// ---- Culling, winding and passes --------------------------------------------

TEST_F(SceneDraw, MeshesOutsideTheFrustumAreCulled) {
    struct Case {
        const char* what;
        Vec3 at;
        int drawn;
    } cases[] = {
        {"ahead", {0, -10, 0}, 1},
        {"behind the camera", {0, 10, 0}, 0},
        {"around the camera, straddling the near plane", {0, 0, 0}, 1},
        {"beyond the far plane", {0, -600, 0}, 0},
        {"straddling the far plane", {0, -500, 0}, 1},
        {"far to the left", {-50, -10, 0}, 0},
        {"straddling the left edge", {-4.5f, -10, 0}, 1},
        {"above the top", {0, -10, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CubeScene scene;
        scene.addCube(&scene.root, c.at);
        trianglesDrawn = 0;
        EXPECT_EQ(drawnMeshes(scene.root, 0), c.drawn);
        EXPECT_EQ(trianglesDrawn, c.drawn * 12);
    }
}

TEST_F(SceneDraw, MirroredObjectShowsTheSameFacesAsItsTwin) {
    CubeScene scene({flatMaterial(1, 1, 1)});
    scene.addCube(&scene.root, Vec3(-2, -10, 0), 0);
    scene.addCube(&scene.root, Vec3(2, -10, 0), 0, Vec3(-1, 1, 1)); // mirrored in x
    clearView(defaultRenderSettings);
    EXPECT_EQ(drawnMeshes(scene.root, 0), 2);
    GLint cullMode = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    EXPECT_EQ(cullMode, GL_BACK);
    // Both centres show the near face (y = -9), not the far one.
    const float left = depthAt(400 - 193, 300), right = depthAt(400 + 193, 300);
    EXPECT_LT(left, 1.0f);
    EXPECT_FLOAT_EQ(left, right);
    // The near face of a cube centred 10 ahead lies 9 ahead: compare with
    // the depth the projection gives that distance.
    const float n = 0.25f, f = 500, z = 9;
    const float expected = (f + n) / (f - n) * 0.5f - f * n / ((f - n) * z) + 0.5f;
    EXPECT_NEAR(left, expected, 1e-5);
}

TEST_F(SceneDraw, PassesSplitOpaqueAndTransparentMeshes) {
    CubeScene scene({flatMaterial(1, 0, 0), flatMaterial(0, 1, 0, 0.5f)});
    MeshObject* plain = scene.addCube(&scene.root, Vec3(0, -10, 0));       // no material: opaque
    MeshObject* glass = scene.addCube(plain, Vec3(0, -5, 0), 1);           // child, transparent
    scene.addCube(glass, Vec3(0, -5, 0), 0);                               // grandchild, opaque
    // Opaque: the plain mesh and the grandchild under the transparent one.
    EXPECT_EQ(drawnMeshes(scene.root, 0), 2);
    EXPECT_EQ(drawnMeshes(scene.root, 1), 1);
    EXPECT_EQ(drawnMeshes(scene.root, 2), 0);
    EXPECT_EQ(drawnMeshes(scene.root, -1), 0);
    // The transparent pass leaves the depth buffer alone and blends.
    drawnMeshes(scene.root, 1);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_FALSE(depthWrites);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // FLAG_DRAW cleared hides the object and everything below it.
    plain->flags &= ~FLAG_DRAW;
    EXPECT_EQ(drawnMeshes(scene.root, 0), 0);
    EXPECT_EQ(drawnMeshes(scene.root, 1), 0);
}

TEST_F(SceneDraw, MeshWithoutMaterialUsesTheDefaultMaterial) {
    CubeScene scene({flatMaterial(1, 0, 0)});
    scene.addCube(&scene.root, Vec3(0, -10, 0));
    applyMaterial(&scene.root.materials[0]);
    drawnMeshes(scene.root, 0);
    EXPECT_EQ(currentMaterial, &defaultMaterial);
    GLfloat diffuse[4];
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(diffuse[1], 0.8f);
}

// ---- Materials --------------------------------------------------------------

TEST_F(SceneDraw, ApplyMaterialSetsFacesBlendingTexturesAndGeneration) {
    Material m = flatMaterial(0.5f, 0.25f, 1, 0.5f);
    m.flags |= MAT_TWO_SIDED;
    m.textureRgb = 11; // names need not exist to be bound in compatibility GL
    m.textureLuminance = 12;
    m.texGenMode = GL_SPHERE_MAP;
    m.shininess = 7;
    defaultCamera.colorFactor = Vec3(0.5f, 0.5f, 0.5f);
    applyMaterial(&m);
    EXPECT_EQ(currentMaterial, &m);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint mode = 0, bound = 0;
    glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 11);
    GLfloat back[4], colour[4], shininess = 0;
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back); // two-sided: both faces
    EXPECT_FLOAT_EQ(back[0], 0.25f);
    EXPECT_FLOAT_EQ(back[3], 0.5f);
    glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(shininess, 7);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.5f);

    defaultCamera.colorMode = GL_LUMINANCE;
    m.flags = MAT_FACETED;
    m.texGenMode = 0;
    applyMaterial(&m);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 12);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    applyMaterial(nullptr);
    EXPECT_EQ(currentMaterial, &defaultMaterial);
}

TEST_F(SceneDraw, GeneratedTextureCoordinatesSpanTheBox) {
    Material m = flatMaterial(1, 1, 1);
    m.texGenMode = GL_OBJECT_LINEAR; // s = object x, t = object y
    CubeScene scene({m});
    scene.addCube(&scene.root, Vec3(0, -10, 0), 0);
    // Texture coordinates reach feedback only with a complete texture bound.
    uint32_t tex = 0;
    createBlankTexture(&tex, 4, 4, GL_RGB);
    scene.root.materials[0].textureRgb = tex;
    const auto prims = capture([&] { scene.root.draw(0, 0); });
    ASSERT_FALSE(prims.empty());
    // Box (2, 2, 2): s = object x / length(2, 2, 2).
    const Box b = boxOf(prims, 0, prims.size());
    EXPECT_NEAR(b.s1, 1 / std::sqrt(12.0f), 1e-5);
    EXPECT_NEAR(b.s0, -1 / std::sqrt(12.0f), 1e-5);
    GLint mode = 0, depth = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(depth, 1);
    deleteTexture(&tex);
}

TEST_F(SceneDraw, WireframeIsOneConnectedStrip) {
    Material wire = flatMaterial(1, 1, 1);
    wire.flags |= MAT_WIREFRAME;
    CubeScene scene({wire});
    scene.addCube(&scene.root, Vec3(0, -10, 0), 0);
    trianglesDrawn = 0;
    const auto prims = capture([&] { scene.root.draw(0, 0); });
    EXPECT_EQ(trianglesDrawn, 12);
    // One strip through the 36 corners: 35 segments, each starting where
    // the one before ended.
    ASSERT_EQ(prims.size(), 12u * 3 - 1);
    for (size_t i = 0; i < prims.size(); ++i) {
        ASSERT_TRUE(prims[i].token == GL_LINE_TOKEN || prims[i].token == GL_LINE_RESET_TOKEN);
        if (i == 0) continue;
        EXPECT_NEAR(prims[i].vertices[0].x, prims[i - 1].vertices[1].x, 1e-3) << i;
        EXPECT_NEAR(prims[i].vertices[0].y, prims[i - 1].vertices[1].y, 1e-3) << i;
    }
}

namespace {

// The sending order meshes have always had: every face's corners one by
// one, the face normal before a faceted face's corners.
void sendCornersOneByOne(const MeshData& mesh, bool faceted) {
    glBegin(GL_TRIANGLES);
    for (const Face& f : mesh.faces) {
        const int corners[3] = {f.a, f.b, f.c};
        const float* uvs[3] = {f.uvA, f.uvB, f.uvC};
        if (faceted) glNormal3f(f.normal.x, f.normal.y, f.normal.z);
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = mesh.positions[size_t(corners[k])];
            glTexCoord2f(uvs[k][0], uvs[k][1]);
            if (!faceted) glNormal3fv(&mesh.normals[size_t(corners[k])].x);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
}

// A four-sided pyramid whose sides share the apex and base corners. Each
// side maps the image differently, so shared vertices meet with different
// texture coordinates; two sides give the apex the same ones.
MeshData pyramidMesh() {
    MeshData m;
    m.positions = {{0, 0, 1.2f}, {-1, -1, -0.5f}, {1, -1, -0.5f}, {1, 1, -0.5f}, {-1, 1, -0.5f}};
    const int sides[4][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (int i = 0; i < 4; ++i) {
        Face f;
        f.a = 0, f.b = sides[i][1], f.c = sides[i][0];
        const float apexU = i < 2 ? 0.5f : 0.25f * float(i);
        f.uvA[0] = apexU, f.uvA[1] = 1;
        f.uvB[0] = 0.1f * float(i), f.uvB[1] = 0;
        f.uvC[0] = 1 - 0.1f * float(i), f.uvC[1] = 0.05f;
        m.faces.push_back(f);
    }
    m.computeNormals();
    return m;
}

} // namespace

TEST_F(SceneDraw, MeshesReachTheRasteriserAsCornersSentOneByOne) {
    Scene root;
    Light* light = root.add<Light>(1.0f, Color4(0.1f, 0.1f, 0.1f, 1), Color4(1, 0.8f, 0.6f, 1),
                                   Color4(1, 1, 1, 1), 0, 180.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    light->localMatrix = rotationAxisAngle(Vec3(1, 0, 1), 0.7f);
    registerLights(&root);
    setupCamera(&defaultCamera);
    setupLights();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    uint32_t tex = 0;
    std::vector<uint8_t> checker(16 * 16 * 3);
    for (size_t i = 0; i < checker.size(); ++i)
        checker[i] = uint8_t(((i / 3 + i / 48) & 1) * 200 + i % 3 * 20);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, checker.data());

    MeshData withBadFace = cubeMesh();
    Face bad = withBadFace.faces[0];
    bad.c = withBadFace.vertexCount(); // skipped, not sent
    withBadFace.faces.insert(withBadFace.faces.begin() + 3, bad);
    const struct Case {
        const char* what;
        MeshData mesh;
        int flags;
        int triangles;
    } cases[] = {
        {"smooth, shared corners with different coordinates", pyramidMesh(), 0, 4},
        {"faceted, shared corners", pyramidMesh(), MAT_FACETED, 4},
        {"a face beyond the vertices is skipped", withBadFace, MAT_FACETED, 12},
    };
    const Mat4 place = product(translation(Vec3(0, -6, 0)), rotationAxisAngle(Vec3(1, 0.3f, 0.5f), 2.1f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Material material = flatMaterial(0.9f, 0.7f, 0.5f);
        material.flags = c.flags;
        material.specular = Color4(0.6f, 0.6f, 0.6f, 1);
        material.shininess = 12;
        applyMaterial(&material);
        glBindTexture(GL_TEXTURE_2D, tex);
        glEnable(GL_TEXTURE_2D);
        glLoadMatrixf(product(defaultCamera.viewMatrix, place).data());

        MeshData reference = c.mesh;
        reference.faces.erase(std::remove_if(reference.faces.begin(), reference.faces.end(),
                                             [&](const Face& f) { return f.c >= reference.vertexCount(); }),
                              reference.faces.end());
        auto frame = [](const std::function<void()>& draw, GLfloat normal[4], GLfloat uv[4]) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            draw();
            glGetFloatv(GL_CURRENT_NORMAL, normal);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, uv);
            std::vector<uint8_t> rgb(800 * 600 * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            return rgb;
        };
        GLfloat normalA[4] = {}, normalB[4] = {}, uvA[4] = {}, uvB[4] = {};
        const auto expected =
            frame([&] { sendCornersOneByOne(reference, c.flags & MAT_FACETED); }, normalA, uvA);
        trianglesDrawn = 0;
        const auto drawn = frame([&] { drawMeshData(c.mesh); }, normalB, uvB);
        EXPECT_EQ(trianglesDrawn, c.triangles);
        EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint8_t v) { return v > 0; }), 3000);
        EXPECT_TRUE(expected == drawn) << "the pictures differ";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(normalA[i], normalB[i]) << "current normal " << i;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(uvA[i], uvB[i]) << "current coordinates " << i;

        // Lit colours and coordinates per corner, exactly.
        const auto sent = capture([&] { sendCornersOneByOne(reference, c.flags & MAT_FACETED); });
        const auto arrays = capture([&] { drawMeshData(c.mesh); });
        ASSERT_EQ(sent.size(), arrays.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            ASSERT_EQ(sent[i].vertices.size(), arrays[i].vertices.size());
            for (size_t k = 0; k < sent[i].vertices.size(); ++k)
                EXPECT_EQ(std::memcmp(&sent[i].vertices[k], &arrays[i].vertices[k], sizeof(FeedbackVertex)),
                          0)
                    << "primitive " << i << " corner " << k;
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDeleteTextures(1, &tex);
    clearLightSlots();
}

// Built at the first draw with each normal kind, drawn from then on without
// sending anything again, and deleted with the mesh.
TEST_F(SceneDraw, MeshBuffersAreMadeOncePerNormalKindAndGoWithTheMesh) {
    Material smooth = flatMaterial(1, 1, 1);
    smooth.flags = 0;
    auto scene = std::make_unique<CubeScene>(std::vector<Material>{flatMaterial(1, 1, 1), smooth});
    MeshObject* cube = scene->addCube(&scene->root, Vec3(0, -10, 0), 0);
    BufferCallCount calls;
    for (int frame = 0; frame < 3; ++frame) {
        trianglesDrawn = 0;
        scene->root.draw(0, 0);
        EXPECT_EQ(trianglesDrawn, 12);
    }
    EXPECT_EQ(calls.generated, 4); // positions, normals, coordinates, indices
    EXPECT_EQ(calls.specified, 4);
    EXPECT_TRUE(noBufferBound());
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    cube->material = &scene->root.materials[1];
    scene->root.draw(0, 0);
    cube->material = &scene->root.materials[0];
    scene->root.draw(0, 0);
    EXPECT_EQ(calls.generated, 8);
    EXPECT_EQ(calls.specified, 8);

    // A copy builds its own; a mesh assigned to drops what it had.
    const MeshData copy = scene->root.meshes[0];
    EXPECT_TRUE(copy.drawCache.empty());
    MeshData other = cubeMesh(2);
    drawMeshData(other);
    EXPECT_EQ(calls.generated, 12);
    other = copy;
    EXPECT_EQ(calls.deleted, 4);

    scene.reset();
    EXPECT_EQ(calls.deleted, 12);
    EXPECT_EQ(calls.patched, 0);
}

// Buffers belong to the context that made them: another context builds its
// own, and releasing calls no GL where that context is not current.
TEST_F(SceneDraw, MeshBuffersStayWithTheirContext) {
    MeshData mesh = cubeMesh();
    BufferCallCount calls;
    drawMeshData(mesh);
    EXPECT_EQ(calls.generated, 4);
    {
        TestGlContext other(64, 64);
        ASSERT_TRUE(other.ok()) << SDL_GetError();
        drawMeshData(mesh);
        EXPECT_EQ(calls.generated, 8);
        EXPECT_EQ(calls.deleted, 0); // the first context's names mean nothing here
        SDL_GL_MakeCurrent(context().window, context().context);
    }
    drawMeshData(mesh); // what the other context made went with it
    EXPECT_EQ(calls.generated, 12);
    EXPECT_EQ(calls.deleted, 0);

    SDL_GL_MakeCurrent(context().window, nullptr);
    mesh.drawCache.release();
    SDL_GL_MakeCurrent(context().window, context().context);
    EXPECT_EQ(calls.deleted, 0);
    EXPECT_TRUE(mesh.drawCache.empty());
}

// ---- Lights -----------------------------------------------------------------

TEST_F(SceneDraw, NinthLightFindsNoSlot) {
    Scene root;
    std::vector<Light*> lights;
    for (int i = 0; i < 9; ++i) lights.push_back(root.add<Light>());
    Light* below = lights[8]->add<Light>(); // under the ninth: never reached
    registerLights(&root);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lightSlots[i], lights[size_t(i)]) << i;
    for (Light* slot : lightSlots) {
        EXPECT_NE(slot, lights[8]);
        EXPECT_NE(slot, below);
    }
    EXPECT_EQ(assignLightSlot(lights[8], -1), -1);
    EXPECT_EQ(assignLightSlot(lights[8], 8), -1);
    EXPECT_EQ(assignLightSlot(lights[8], -2), -1);

    glEnable(GL_LIGHT3);
    EXPECT_EQ(assignLightSlot(lights[8], 3), 3);
    EXPECT_EQ(lightSlots[3], lights[8]);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));

    clearLightSlots();
    for (Light* slot : lightSlots) EXPECT_EQ(slot, nullptr);
}

TEST_F(SceneDraw, LightsAreSentInWorldSpaceAndSwitchedByFlag) {
    Scene root;
    root.add<Light>(0.5f, Color4(0.2f, 0.2f, 0.2f, 1), Color4(1, 0.5f, 0.25f, 1), Color4(1, 1, 1, 1), 0,
                                 180.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    Light* spot = root.add<Light>(1.0f, Color4(0, 0, 0, 1), Color4(1, 1, 1, 1), Color4(0, 0, 0, 1), 1, 30.0f, 4.0f,
                                  1.0f, 0.5f, 0.25f);
    spot->localMatrix = translation(Vec3(0, -3, 2));
    spot->flags &= ~FLAG_UPDATE;
    registerLights(&root);
    defaultCamera.colorFactor = Vec3(1, 0.5f, 1);
    setupLights();

    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v); // world +Y is eye +Z
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[1], 0, 1e-6);
    EXPECT_NEAR(v[2], 1, 1e-6);
    EXPECT_NEAR(v[3], 0, 1e-6);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v); // intensity x filtered colour, alpha too
    EXPECT_FLOAT_EQ(v[0], 0.5f);
    EXPECT_FLOAT_EQ(v[1], 0.125f);
    EXPECT_FLOAT_EQ(v[2], 0.125f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);

    // Without FLAG_UPDATE the light is sent but stays off.
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    glGetLightfv(GL_LIGHT1, GL_POSITION, v); // world (0, -3, 2) is eye (0, 2, -3)
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[1], 2, 1e-6);
    EXPECT_NEAR(v[2], -3, 1e-6);
    EXPECT_NEAR(v[3], 1, 1e-6);
    glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, v); // world -Y is eye -Z
    EXPECT_NEAR(v[2], -1, 1e-6);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, v);
    EXPECT_FLOAT_EQ(v[0], 30);
    glGetLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, v);
    EXPECT_FLOAT_EQ(v[0], 0.25f);
    clearLightSlots();
}

// ---- Skinning ---------------------------------------------------------------

namespace {

// A 2 x 2 quad facing the camera, 10 units ahead, skinned to one bone that
// starts where the mesh is.
struct SkinnedQuad {
    Scene root;
    SceneObject* bone = nullptr;
    MeshObject* skinned = nullptr;
    SkinnedQuad() {
        MeshData quad;
        quad.positions = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        Face f1, f2;
        f1.a = 0, f1.b = 1, f1.c = 2; // clockwise seen from +Y
        f2.a = 0, f2.b = 2, f2.c = 3;
        quad.faces = {f1, f2};
        quad.computeNormals();
        root.meshes.push_back(quad);
        root.materials.push_back(flatMaterial(1, 1, 1));
        bone = root.add<SceneObject>();
        bone->localMatrix = translation(Vec3(0, -10, 0));
        skinned = root.add<MeshObject>(&root.materials[0], &root.meshes[0]);
        skinned->localMatrix = translation(Vec3(0, -10, 0));
        auto skin = std::make_unique<SkinData>();
        static_cast<MeshData&>(*skin) = root.meshes[0];
        Bone b;
        b.object = bone;
        b.bindMatrix = bone->worldMatrix();
        skin->bones.push_back(b);
        skin->meshBindMatrix = skinned->worldMatrix();
        skin->maxInfluences = 1;
        skin->influenceCounts.assign(4, 1);
        skin->weights.assign(4, 1.0f);
        skin->boneIndices.assign(4, 0);
        skinned->skin = std::move(skin);
        skinned->computeBounds();
    }
};

} // namespace

TEST_F(SceneDraw, SkinnedMeshFollowsItsBone) {
    SkinnedQuad q;
    Scene& root = q.root;
    SceneObject* bone = q.bone;
    MeshObject* skinned = q.skinned;

    auto centroid = [&](float& x, float& y) {
        clearView(defaultRenderSettings);
        meshesDrawn = 0;
        root.draw(0, 0);
        EXPECT_EQ(meshesDrawn, 1);
        int count = 0;
        brightCentroid(x, y, count);
        EXPECT_GT(count, 1000);
    };
    float x0, y0, x1, y1;
    centroid(x0, y0);
    EXPECT_NEAR(x0, 400, 2);
    EXPECT_NEAR(y0, 300, 2);

    bone->localMatrix = translation(Vec3(2, -10, 1)); // right and up
    centroid(x1, y1);
    EXPECT_GT(x1 - x0, 150);
    EXPECT_GT(y1 - y0, 70);
    EXPECT_NEAR(skinned->boundsMin.x, 1, 1e-5); // bounds follow the deformation
    EXPECT_NEAR(skinned->boundsMax.z, 2, 1e-5);

    // Option bit 0 keeps the last deformation.
    bone->localMatrix = translation(Vec3(0, -10, 0));
    float x2, y2;
    clearView(defaultRenderSettings);
    root.draw(0, 1);
    int count = 0;
    brightCentroid(x2, y2, count);
    EXPECT_NEAR(x2, x1, 1);
}

// After the first frame only positions and normals go to GL again, and
// only after a deformation.
TEST_F(SceneDraw, SkinnedMeshSendsOnlyItsVerticesAgain) {
    SkinnedQuad q;
    BufferCallCount calls;
    q.root.draw(0, 0);
    EXPECT_EQ(calls.generated, 4);
    EXPECT_EQ(calls.specified, 4);
    for (int frame = 1; frame <= 3; ++frame) {
        q.bone->localMatrix = translation(Vec3(0.5f * float(frame), -10, 0));
        q.root.draw(0, 0);
        EXPECT_EQ(calls.specified, 4 + 2 * frame);
    }
    q.root.draw(0, 1); // no deformation
    EXPECT_EQ(calls.specified, 10);
    EXPECT_EQ(calls.generated, 4);
    EXPECT_EQ(calls.patched, 0); // whole buffers respecified, never patched
    EXPECT_TRUE(noBufferBound());
}

// A deformed skin draws exactly as a mesh built from scratch of its
// deformed copy: sending the vertices again gives what building gives.
TEST_F(SceneDraw, DeformedSkinDrawsAsAMeshBuiltFromItsCopy) {
    Scene lights;
    Light* light = lights.add<Light>(1.0f, Color4(0.1f, 0.1f, 0.1f, 1), Color4(1, 0.8f, 0.6f, 1),
                                     Color4(1, 1, 1, 1), 0, 180.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    light->localMatrix = rotationAxisAngle(Vec3(1, 0, 1), 0.3f); // from behind the camera
    registerLights(&lights);
    setupCamera(&defaultCamera);
    setupLights();
    glEnable(GL_LIGHTING);
    auto picture = [](Scene& root, GLfloat normal[4]) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        root.draw(0, 0);
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        std::vector<uint8_t> rgb(800 * 600 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    for (int flags : {0, int(MAT_FACETED)}) {
        SCOPED_TRACE(flags);
        Material material = flatMaterial(0.9f, 0.7f, 0.5f);
        material.flags = flags;
        material.specular = Color4(0.6f, 0.6f, 0.6f, 1);
        material.shininess = 12;

        Scene root;
        root.meshes.push_back(pyramidMesh());
        root.materials.push_back(material);
        SceneObject* bone = root.add<SceneObject>();
        bone->localMatrix = translation(Vec3(0, -6, 0));
        MeshObject* skinned = root.add<MeshObject>(&root.materials[0], &root.meshes[0]);
        skinned->localMatrix = translation(Vec3(0, -6, 0));
        auto skin = std::make_unique<SkinData>();
        static_cast<MeshData&>(*skin) = root.meshes[0];
        Bone b;
        b.object = bone;
        b.bindMatrix = bone->worldMatrix();
        skin->bones.push_back(b);
        skin->meshBindMatrix = skinned->worldMatrix();
        const size_t vertices = root.meshes[0].positions.size();
        skin->maxInfluences = 1;
        skin->influenceCounts.assign(vertices, 1);
        skin->weights.assign(vertices, 1.0f);
        skin->boneIndices.assign(vertices, 0);
        skinned->skin = std::move(skin);
        skinned->computeBounds();
        GLfloat normalA[4] = {}, normalB[4] = {};
        picture(root, normalA); // the rest pose builds the arrays

        bone->localMatrix =
            product(translation(Vec3(0.4f, -6, 0.3f)), rotationAxisAngle(Vec3(1, 0.3f, 0.5f), 0.8f));
        const std::vector<uint8_t> deformed = picture(root, normalA);

        Scene twin;
        twin.meshes.push_back(*skinned->skin); // the deformed copy, as a plain mesh
        twin.materials.push_back(material);
        MeshObject* plain = twin.add<MeshObject>(&twin.materials[0], &twin.meshes[0]);
        plain->localMatrix = skinned->localMatrix;
        plain->computeBounds();
        const std::vector<uint8_t> built = picture(twin, normalB);

        EXPECT_GT(std::count_if(built.begin(), built.end(), [](uint8_t v) { return v > 0; }), 3000);
        EXPECT_TRUE(deformed == built) << "the pictures differ";
        for (int i = 0; i < 3; ++i) EXPECT_EQ(normalA[i], normalB[i]) << "current normal " << i;
    }
    glDisable(GL_LIGHTING);
    clearLightSlots();
}

TEST_F(SceneDraw, SkinnedDrawingAllocatesNothingAfterTheFirstFrame) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
#endif
    SkinnedQuad q;
    q.root.draw(0, 0);
    const long before = allocationCount;
    for (int frame = 1; frame <= 3; ++frame) {
        q.bone->localMatrix = translation(Vec3(0.5f * float(frame), -10, 0));
        clearView(defaultRenderSettings);
        meshesDrawn = 0;
        q.root.draw(0, 0);
        EXPECT_EQ(meshesDrawn, 1);
    }
    EXPECT_EQ(allocationCount - before, 0);
    EXPECT_NEAR(q.skinned->boundsMin.x, 0.5f, 1e-5); // the last frame was deformed
}
