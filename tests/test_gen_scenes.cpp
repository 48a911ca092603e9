// The scene generator's helpers: primitives wound outwards under any
// placement, tracks that mean what their arguments say, baked shading,
// and scenes that survive the engine's writer and loader.
#include "tools/gen/scenes/gen_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>

using namespace scenegen;

namespace {

// Judges generated meshes, tracks and scenes by measuring the results. Primitives are added to a
// MeshBuilder, taken out as MeshData, and their winding is recomputed from vertex positions.
// Tracks are evaluated at chosen times and their current value compared with a matrix or another
// point. Scenes are assembled in a SceneBuild, whose finish() hands over the Scene that is
// inspected or sent through a file.
Vec3 faceNormal(const MeshData& m, const Face& f) {
    const Vec3& a = m.positions[size_t(f.a)];
    // The third corner comes first in the product, so a clockwise triangle faces the viewer:
    // (0,0,0), (0,1,0), (1,0,0) gives +z.
    return cross(m.positions[size_t(f.c)] - a, m.positions[size_t(f.b)] - a);
}

Vec3 centroid(const MeshData& m, const Face& f) {
    return (m.positions[size_t(f.a)] + m.positions[size_t(f.b)] + m.positions[size_t(f.c)]) / 3;
}

// Closed primitives, each with the point its faces must face away from
// (in the primitive's own frame, before placement).
struct Primitive {
    const char* name;
    std::function<void(MeshBuilder&, const Mat4&)> add;
    // Takes the face's centre because a torus has no single point that all its faces look away
    // from. There the nearest point of the centre circle serves: a face at (4, 0, 0) is measured
    // from (5, 0, 0).
    std::function<Vec3(const Vec3& local)> inside;
};

const Primitive kPrimitives[] = {
    {"box", [](MeshBuilder& b, const Mat4& m) { addBox(b, m, Vec3(4, 2, 6), 0.5f); },
     [](const Vec3&) { return Vec3(0, 0, 0); }},
    {"sphere", [](MeshBuilder& b, const Mat4& m) { addSphere(b, m, 3, 12, 8); },
     [](const Vec3&) { return Vec3(0, 0, 0); }},
    {"cylinder", [](MeshBuilder& b, const Mat4& m) { addCylinder(b, m, 2, 5, 10); },
     [](const Vec3&) { return Vec3(0, 2.5f, 0); }},
    {"cone lathe",
     [](MeshBuilder& b, const Mat4& m) {
         addLathe(b, m, {Vec2(3, 0), Vec2(2, 2), Vec2(0.01f, 5)}, 9, 1, 1, true, true);
     },
     [](const Vec3&) { return Vec3(0, 1.5f, 0); }},
    {"torus", [](MeshBuilder& b, const Mat4& m) { addTorus(b, m, 5, 1, 16, 8); },
     [](const Vec3& p) { return normalized(Vec3(p.x, 0, p.z)) * 5; }},
    {"tube",
     [](MeshBuilder& b, const Mat4& m) {
         // The tube's reference point follows the face's height, clamped to 0.5..7.5. Without the
         // clamp an end face at y = 0 would be measured from its own plane, and the dot product
         // would be 0.
         addTube(b, m, {Vec3(0, 0, 0), Vec3(0, 4, 0), Vec3(0, 8, 0)}, {1, 1, 1}, 8);
     },
     [](const Vec3& p) { return Vec3(0, std::min(std::max(p.y, 0.5f), 7.5f), 0); }},
};

TEST(GenScenesMesh, ClosedPrimitivesFaceOutwardsUnderAnyPlacement) {
    const struct {
        const char* name;
        // One negative scale factor reverses a triangle's winding and two restore it, so the
        // mirrored rows need opposite handling: the factors of (-1, 1, 1) multiply to -1, those of
        // (-2, -1, 1) to 2.
        Mat4 m;
    } placements[] = {
        {"identity", identity()},
        {"turned and moved", translation(Vec3(10, -3, 7)) * rotateX(0.7f) * rotateY(2.1f)},
        {"stretched", scaling(1, 3, 0.5f)},
        {"mirrored", scaling(-1, 1, 1)},
        {"mirrored twice and turned", rotateZ(1.0f) * scaling(-2, -1, 1)},
    };
    for (const Primitive& p : kPrimitives) {
        for (const auto& pl : placements) {
            MeshBuilder b;
            p.add(b, pl.m);
            MeshData mesh = b.take();
            ASSERT_FALSE(mesh.faces.empty()) << p.name;
            const Mat4 back = orthoInverse(rotationPart(pl.m) * scalePart(pl.m));
            int inward = 0;
            for (const Face& f : mesh.faces) {
                // Indices are checked before centroid and faceNormal use them to read positions.
                for (int k : {f.a, f.b, f.c})
                    ASSERT_TRUE(k >= 0 && k < mesh.vertexCount()) << p.name;
                Vec3 c = centroid(mesh, f);
                // The translation is subtracted first, since back is built from the rotation and
                // scale parts alone.
                Vec3 local = transformPoint(back, c - pl.m.axis(3));
                Vec3 from = transformPoint(pl.m, p.inside(local));
                Vec3 n = faceNormal(mesh, f);
                EXPECT_GT(length(n), 0.0f) << p.name << ": a degenerate face was kept";
                // Zero counts as inward too, so a face seen edge-on from its reference point
                // fails.
                if (dot(n, c - from) <= 0) ++inward;
            }
            EXPECT_EQ(inward, 0) << p.name << " placed " << pl.name;
        }
    }
}

TEST(GenScenesMesh, PanelFacesPlusZAndKeepsItsTextureCorners) {
    MeshBuilder b;
    addPanel(b, identity(), -2, -1, 2, 1, 1, 0, 0, 1);
    MeshData m = b.take();
    ASSERT_EQ(m.faceCount(), 2);
    for (const Face& f : m.faces) {
        EXPECT_GT(faceNormal(m, f).z, 0.0f);
        // u runs from 1 at x = -2 to 0 at x = 2, whatever the corner order.
        for (int k = 0; k < 3; ++k) {
            int v = k == 0 ? f.a : k == 1 ? f.b : f.c;
            const float* uv = k == 0 ? f.uvA : k == 1 ? f.uvB : f.uvC;
            EXPECT_FLOAT_EQ(uv[0], (2 - m.positions[size_t(v)].x) / 4);
            // v runs from 0 at y = -1 to 1 at y = 1.
            EXPECT_FLOAT_EQ(uv[1], (m.positions[size_t(v)].y + 1) / 2);
        }
    }
}

// ---- Tracks ---------------------------------------------------------------------

void expectNear(const Mat4& a, const Mat4& b, float tolerance, const char* what) {
    // Elements are compared rather than angles, so two full turns match the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

TEST(GenScenesTracks, AnglesTurnTheWayTheMatrixHelpersDo) {
    // Keys hold absolute angles, not increments: the value at 20 is -0.5, and half way between the
    // last two keys it is (1.0 - 0.5) / 2 = 0.25.
    auto track = angleTrack(Vec3(0, 1, 0), {{0, 0.0f}, {10, 1.0f}, {20, -0.5f}});
    track->evaluate(10);
    // The sine table's steps add up over the keys: a few thousandths.
    expectNear(track->matrixValue, rotateY(1.0f), 5e-3f, "at 10");
    track->evaluate(20);
    expectNear(track->matrixValue, rotateY(-0.5f), 5e-3f, "at 20");
    track->evaluate(15);
    expectNear(track->matrixValue, rotateY(0.25f), 5e-3f, "half way");
}

TEST(GenScenesTracks, LoopsCloseOnThemselves) {
    auto s = spin(normalized(Vec3(1, 1, 0)), 0, 100, 2);
    s->evaluate(100);
    expectNear(s->matrixValue, identity(), 5e-3f, "two full turns");
    // The identity at 100 would also hold for a track that never turned. A quarter of the span,
    // half a turn, pins the speed.
    s->evaluate(25);
    expectNear(s->matrixValue, rotationAxisAngle(normalized(Vec3(1, 1, 0)), kPi), 5e-3f, "half a turn");

    // A looping path passes the seam without a jump or a kink.
    std::vector<PositionKey> keys;
    for (int i = 0; i <= 4; ++i) {
        float a = 2 * kPi * i / 4;
        keys.push_back({25.0f * i, Vec3(std::cos(a), 0, std::sin(a)) * 10});
    }
    // In float arithmetic the sine of a full turn is not exactly 0, so the first value is copied
    // to make the ends coincide.
    keys.back().value = keys.front().value;
    auto path = smoothPath(keys, true);
    // Returns a copy, because the next evaluate overwrites vecValue and the checks subtract two
    // times from each other.
    auto at = [&](float t) {
        path->evaluate(t);
        return path->vecValue;
    };
    EXPECT_LT(length(at(0) - at(100)), 1e-5f);
    // One-sided slopes over 0.01 units on either side of the seam; a kink would show as a
    // difference between them.
    Vec3 leaving = (at(0.01f) - at(0)) / 0.01f, arriving = (at(100) - at(99.99f)) / 0.01f;
    EXPECT_LT(length(leaving - arriving), 0.02f * length(leaving));

    auto b = bob(Vec3(0, 5, 0), Vec3(0, 2, 0), 0, 100, 25, 0.3f);
    b->evaluate(0);
    Vec3 start = b->vecValue;
    b->evaluate(100);
    EXPECT_LT(length(b->vecValue - start), 1e-5f);
}

// ---- Scenes ---------------------------------------------------------------------

TEST(GenScenesBuild, ShadingBandsFollowTheLight) {
    SceneBuild s;
    MeshBuilder b;
    addBox(b, identity(), Vec3(2, 2, 2), 1);
    // The look is white, so a material's red channel shows the shade alone.
    SceneObject* g =
        s.addShadedMesh(&s.root(), "block", Look("", rgb(1, 1, 1)), b, identity(), Vec3(0, 1, 0), 0.2f, 4);
    // g still points into the tree that scene now owns, so scene must stay alive while the
    // children are read.
    std::unique_ptr<Scene> scene = s.finish();
    int faces = 0;
    // Both start on the failing side of their limits, so the test fails if no face points up or
    // down.
    float top = -1, bottom = 2;
    for (auto& c : g->children) {
        auto* m = static_cast<MeshObject*>(c.get());
        ASSERT_TRUE(m->material && m->meshData);
        faces += m->meshData->faceCount();
        for (const Face& f : m->meshData->faces) {
            if (f.normal.y > 0.9f) top = m->material->diffuse.r;
            if (f.normal.y < -0.9f) bottom = m->material->diffuse.r;
        }
    }
    // Six sides of two triangles, summed over the children: splitting the box by shade neither
    // loses nor repeats a face.
    EXPECT_EQ(faces, 12);
    EXPECT_GT(top, 0.85f);
    EXPECT_LT(bottom, 0.35f);
}

TEST(GenScenesBuild, ScenesSurviveTheWriterAndLoader) {
    SceneBuild s;
    SceneObject* root = &s.root();
    Look glass("glass.bmp", rgb(0.5f, 0.6f, 1));
    glass.opacity = 0.5f;
    glass.twoSided = true;
    MeshBuilder b;
    addTube(b, identity(), {Vec3(0, 0, 0), Vec3(0, 5, 0), Vec3(0, 10, 0)}, {1, 1, 1}, 6);
    SceneObject* upper = s.group(root, "bone1");
    SceneObject* lower = s.group(upper, "bone2", translation(Vec3(0, 5, 0)));
    lower->rotationTrack = angleTrack(Vec3(1, 0, 0), {{0, 0.0f}, {10, 0.5f}});
    int meshIndex = s.mesh(b);
    MeshObject* arm = s.meshObject(root, "Arm", s.material(glass), meshIndex);
    bindSkin(arm, s.root().meshes[size_t(meshIndex)], {upper, lower}, 2, [](int v) {
        // Vertices 0 to 11 follow the first bone in the list and the rest the second, each with
        // full weight.
        return std::vector<std::pair<int, float>>{{v < 12 ? 0 : 1, 1.0f}};
    });
    SceneObject* target = s.group(root, "Look.Here", translation(Vec3(0, 5, 0)));
    Camera* cam = s.camera(root, "Camera01", 50, 1, 100, aim(Vec3(0, 5, -30), Vec3(0, 5, 0)));
    cam->target = target;
    cam->targetId = target->id;
    cam->positionTrack = smoothPath({{0, Vec3(0, 5, -30)}, {10, Vec3(10, 5, -30)}});
    std::unique_ptr<Scene> built = s.finish();

    std::string error;
    // The process id keeps test processes running at the same time in one directory from sharing a
    // file.
    const std::string path = "gen_scenes_" + std::to_string(getpid()) + ".sce";
    ASSERT_TRUE(saveScene(*built, path.c_str(), &error)) << error;
    std::unique_ptr<Scene> loaded = loadScene(path.c_str(), &error);
    // Removed before the result is checked, so a failed load leaves no file behind.
    std::remove(path.c_str());
    ASSERT_TRUE(loaded) << error;

    // The lookup uses another letter case than the name given above. The type is checked before
    // any mesh member is read.
    auto* m = static_cast<MeshObject*>(loaded->findByName("arm"));
    ASSERT_TRUE(m && m->typeCode() == TYPE_MESH && m->material && m->skin);
    // An exact match: opacity 0.5 and twoSided must give these two flags and no others.
    EXPECT_EQ(m->material->flags, MAT_TWO_SIDED | MAT_TRANSPARENT);
    EXPECT_EQ(m->material->textureName, "glass.bmp");
    EXPECT_EQ(m->skin->boneCount(), 2);
    EXPECT_EQ(m->meshData->faceCount(), built->meshes[0].faceCount());
    SceneObject* c = loaded->findByName("CAMERA01");
    ASSERT_TRUE(c && c->typeCode() == TYPE_CAMERA);
    // The target must be the object in the loaded tree, so the link has to be restored there and
    // not merely be non-null.
    EXPECT_TRUE(c->target && c->target == loaded->findByName("look.here"));
    EXPECT_TRUE(c->flags & FLAG_TRACKS);
}

} // namespace
