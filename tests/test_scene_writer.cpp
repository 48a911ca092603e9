// The .sce writer: round trips through the loader, and what it refuses.
#include "scene/scene.h"
#include "scene/desktop/writer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Checks the scene writer by writing a scene, loading the file and comparing the two scenes field
// by field. buildScene makes the sample with fixed ids, which the tests use to look objects up;
// roundTrip writes and reloads it; expectSameScene compares the material and mesh tables, then
// walks the object tree through expectSameObject. Most floats go through sameBits, which compares
// bit patterns, so 0 and -0 differ while two NaNs match whatever their bits. The refusal test
// damages one thing at a time in a fresh sample and looks for a phrase in the writer's error.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

void expectVec(const Vec3& a, const Vec3& b, const std::string& where) {
    EXPECT_TRUE(sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z)) << where;
}

void expectMat(const Mat4& a, const Mat4& b, const std::string& where) {
    for (int i = 0; i < 16; i++) EXPECT_TRUE(sameBits(a.m[i], b.m[i])) << where << " element " << i;
}

void expectColor(const Color4& a, const Color4& b, const std::string& where) {
    EXPECT_TRUE(sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b) && sameBits(a.a, b.a)) << where;
}

// The dynamic type of a picks the branch and b must then have the same type. A failed ASSERT
// leaves only this function, so the caller still goes on to compare the object's other fields.
void expectTrack(const Track* a, const Track* b, const std::string& where) {
    // Passes when both are null or neither is, so testing a alone on the next line is enough to
    // protect b too.
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (!a) return;
    if (auto fa = dynamic_cast<const FloatTrack*>(a)) {
        auto fb = dynamic_cast<const FloatTrack*>(b);
        ASSERT_TRUE(fb) << where;
        // The sizes must agree before the loop, because it indexes b's keys by a's count.
        ASSERT_EQ(fa->keys.size(), fb->keys.size()) << where;
        for (size_t i = 0; i < fa->keys.size(); i++) {
            const FloatKey &x = fa->keys[i], &y = fb->keys[i];
            EXPECT_TRUE(sameBits(x.time, y.time) && sameBits(x.value, y.value) && sameBits(x.inControl, y.inControl) &&
                        sameBits(x.outControl, y.outControl) && x.bezier == y.bezier)
                << where << " key " << i;
        }
    } else if (auto va = dynamic_cast<const Vec3Track*>(a)) {
        auto vb = dynamic_cast<const Vec3Track*>(b);
        ASSERT_TRUE(vb) << where;
        ASSERT_EQ(va->keys.size(), vb->keys.size()) << where;
        for (size_t i = 0; i < va->keys.size(); i++) {
            const Vec3Key &x = va->keys[i], &y = vb->keys[i];
            EXPECT_TRUE(sameBits(x.time, y.time)) << where;
            expectVec(x.value, y.value, where);
            expectVec(x.inControl, y.inControl, where);
            expectVec(x.outControl, y.outControl, where);
            EXPECT_EQ(x.bezier, y.bezier) << where;
        }
    } else {
        // Whatever is neither a FloatTrack nor a Vec3Track has to be a RotationTrack on both
        // sides; a track class unknown to this function fails here instead of passing unchecked.
        auto ra = dynamic_cast<const RotationTrack*>(a);
        auto rb = dynamic_cast<const RotationTrack*>(b);
        ASSERT_TRUE(ra && rb) << where;
        ASSERT_EQ(ra->keys.size(), rb->keys.size()) << where;
        for (size_t i = 0; i < ra->keys.size(); i++) {
            EXPECT_TRUE(sameBits(ra->keys[i].time, rb->keys[i].time) && sameBits(ra->keys[i].angle, rb->keys[i].angle))
                << where;
            expectVec(ra->keys[i].axis, rb->keys[i].axis, where);
        }
    }
}

// Links are compared by id because the two scenes hold separate objects, whose addresses can't
// match. A null link counts as -1.
int idOf(const SceneObject* o) { return o ? o->id : -1; }

// Everything the file carries; `derived` adds what the loader computes
// (normals, bounds, bind matrices), for comparing two loaded scenes.
void expectSameObject(const SceneObject& a, const SceneObject& b, const Scene& sa, const Scene& sb, bool derived) {
    std::string where = std::string("object ") + a.name;
    // This has to be an ASSERT: the switch below casts both objects to the class chosen by a's
    // code, so going on with different types would read b as the wrong class.
    ASSERT_EQ(a.typeCode(), b.typeCode()) << where;
    EXPECT_EQ(a.id, b.id) << where;
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.flags, b.flags) << where;
    expectMat(a.localMatrix, b.localMatrix, where + " local");
    expectMat(a.offsetMatrix, b.offsetMatrix, where + " offset");
    expectTrack(a.positionTrack.get(), b.positionTrack.get(), where + " position track");
    expectTrack(a.rotationTrack.get(), b.rotationTrack.get(), where + " rotation track");
    expectTrack(a.scaleTrack.get(), b.scaleTrack.get(), where + " scale track");
    // Compares the resolved pointers only. An id that resolves to nothing leaves both paths null,
    // so the round trip test checks pathId 99 separately.
    EXPECT_EQ(idOf(a.path), idOf(b.path)) << where;
    EXPECT_EQ(idOf(a.target), idOf(b.target)) << where;
    EXPECT_TRUE(sameBits(a.pathPercent, b.pathPercent) && sameBits(a.roll, b.roll)) << where;
    EXPECT_EQ(a.followMode, b.followMode) << where;
    switch (a.typeCode()) {
    case 2: {
        auto &ma = static_cast<const MeshObject&>(a), &mb = static_cast<const MeshObject&>(b);
        // Subtracting the start of the scene's own table turns the pointer into an index, which
        // can be compared between scenes; null becomes -1. Each pointer must point into the table
        // of the scene passed with its object.
        EXPECT_EQ(ma.material ? ma.material - sa.materials.data() : -1, mb.material ? mb.material - sb.materials.data() : -1);
        EXPECT_EQ(ma.meshData ? ma.meshData - sa.meshes.data() : -1, mb.meshData ? mb.meshData - sb.meshes.data() : -1);
        // Both meshes have a skin or neither has; the block below relies on this when it
        // dereferences mb.skin after testing only ma.skin.
        ASSERT_EQ(ma.skin == nullptr, mb.skin == nullptr) << where;
        if (derived) {
            expectVec(ma.boundsMin, mb.boundsMin, where);
            expectVec(ma.boundsMax, mb.boundsMax, where);
        }
        if (ma.skin) {
            const SkinData &ka = *ma.skin, &kb = *mb.skin;
            EXPECT_EQ(ka.maxInfluences, kb.maxInfluences);
            EXPECT_EQ(ka.influenceCounts, kb.influenceCounts);
            EXPECT_EQ(ka.boneIndices, kb.boneIndices);
            EXPECT_EQ(ka.weights, kb.weights);
            ASSERT_EQ(ka.boneCount(), kb.boneCount());
            for (int i = 0; i < ka.boneCount(); i++) {
                EXPECT_EQ(idOf(ka.bones[i].object), idOf(kb.bones[i].object));
                // Bind matrices are left out when one side was built by hand, since buildScene
                // never sets them.
                if (derived) expectMat(ka.bones[i].bindMatrix, kb.bones[i].bindMatrix, where + " bind");
            }
            if (derived) expectMat(ka.meshBindMatrix, kb.meshBindMatrix, where + " mesh bind");
        }
        break;
    }
    case 3: {
        auto &ca = static_cast<const Camera&>(a), &cb = static_cast<const Camera&>(b);
        EXPECT_TRUE(sameBits(ca.fov, cb.fov) && sameBits(ca.nearPlane, cb.nearPlane) && sameBits(ca.farPlane, cb.farPlane));
        break;
    }
    case 4: {
        auto &la = static_cast<const Light&>(a), &lb = static_cast<const Light&>(b);
        expectColor(la.ambient, lb.ambient, where);
        expectColor(la.diffuse, lb.diffuse, where);
        expectColor(la.specular, lb.specular, where);
        EXPECT_EQ(la.kind, lb.kind);
        EXPECT_TRUE(sameBits(la.intensity, lb.intensity) && sameBits(la.spotCutoff, lb.spotCutoff) &&
                    sameBits(la.spotExponent, lb.spotExponent) && sameBits(la.constantAttenuation, lb.constantAttenuation) &&
                    sameBits(la.linearAttenuation, lb.linearAttenuation) &&
                    sameBits(la.quadraticAttenuation, lb.quadraticAttenuation));
        break;
    }
    case 5: {
        auto &pa = static_cast<const Shape&>(a), &pb = static_cast<const Shape&>(b);
        ASSERT_EQ(pa.splineCount(), pb.splineCount());
        for (int s = 0; s < pa.splineCount(); s++) {
            EXPECT_EQ(pa.splines[s].closed, pb.splines[s].closed);
            ASSERT_EQ(pa.splines[s].pointCount(), pb.splines[s].pointCount());
            for (int i = 0; i < pa.splines[s].pointCount(); i++) {
                expectVec(pa.splines[s].points[i], pb.splines[s].points[i], where);
                expectVec(pa.splines[s].inControls[i], pb.splines[s].inControls[i], where);
                expectVec(pa.splines[s].outControls[i], pb.splines[s].outControls[i], where);
            }
        }
        break;
    }
    case 6:
        EXPECT_EQ(static_cast<const SphereGizmo&>(a).param1, static_cast<const SphereGizmo&>(b).param1);
        EXPECT_EQ(static_cast<const SphereGizmo&>(a).param2, static_cast<const SphereGizmo&>(b).param2);
        break;
    case 7:
        EXPECT_EQ(static_cast<const BoxGizmo&>(a).param3, static_cast<const BoxGizmo&>(b).param3);
        EXPECT_EQ(static_cast<const BoxGizmo&>(a).param4, static_cast<const BoxGizmo&>(b).param4);
        break;
    case 8:
        EXPECT_EQ(static_cast<const CylinderGizmo&>(a).param2, static_cast<const CylinderGizmo&>(b).param2);
        EXPECT_EQ(static_cast<const CylinderGizmo&>(a).param3, static_cast<const CylinderGizmo&>(b).param3);
        break;
    default: break;
    }
    // Equal counts are needed before b's children are indexed by a's count.
    ASSERT_EQ(a.childCount(), b.childCount()) << where;
    for (int i = 0; i < a.childCount(); i++) {
        // Nothing in the saved links shows the parent pointer, so the loaded tree is checked for
        // it here.
        EXPECT_EQ(b.children[size_t(i)]->parent, &b);
        // Recurses depth first. An ASSERT that fails in a child ends only that child's comparison,
        // and its siblings are still checked.
        expectSameObject(*a.children[size_t(i)], *b.children[size_t(i)], sa, sb, derived);
    }
}

// Materials and meshes are compared in table order, because objects refer to them by index. Of the
// scene object itself, only the tables and the children are compared. With derived false, bounds
// and bind matrices are skipped, but normals are compared either way.
void expectSameScene(const Scene& a, const Scene& b, bool derived) {
    ASSERT_EQ(a.materialCount(), b.materialCount());
    for (int i = 0; i < a.materialCount(); i++) {
        const Material &x = a.materials[size_t(i)], &y = b.materials[size_t(i)];
        EXPECT_EQ(x.flags, y.flags) << "material " << i;
        expectColor(x.ambient, y.ambient, "ambient");
        expectColor(x.diffuse, y.diffuse, "diffuse");
        expectColor(x.specular, y.specular, "specular");
        expectColor(x.emission, y.emission, "emission");
        EXPECT_TRUE(sameBits(x.shininess, y.shininess));
        EXPECT_EQ(x.textureName, y.textureName);
        EXPECT_EQ(x.texGenMode, y.texGenMode);
    }
    ASSERT_EQ(a.meshCount(), b.meshCount());
    for (int i = 0; i < a.meshCount(); i++) {
        const MeshData &x = a.meshes[size_t(i)], &y = b.meshes[size_t(i)];
        ASSERT_EQ(x.vertexCount(), y.vertexCount());
        ASSERT_EQ(x.faceCount(), y.faceCount());
        for (int v = 0; v < x.vertexCount(); v++) {
            expectVec(x.positions[size_t(v)], y.positions[size_t(v)], "position");
            expectVec(x.normals[size_t(v)], y.normals[size_t(v)], "normal");
        }
        for (int f = 0; f < x.faceCount(); f++) {
            const Face &p = x.faces[size_t(f)], &q = y.faces[size_t(f)];
            EXPECT_TRUE(p.a == q.a && p.b == q.b && p.c == q.c);
            EXPECT_EQ(0, std::memcmp(p.uvA, q.uvA, sizeof p.uvA));
            EXPECT_EQ(0, std::memcmp(p.uvC, q.uvC, sizeof p.uvC));
            expectVec(p.normal, q.normal, "face normal");
        }
    }
    ASSERT_EQ(a.childCount(), b.childCount());
    for (int i = 0; i < a.childCount(); i++)
        expectSameObject(*a.children[size_t(i)], *b.children[size_t(i)], a, b, derived);
}

// Returns the pointer with its concrete class, so callers can go on to set fields of a Camera or
// Light. The object already belongs to the parent whose add made it; this only labels it.
template <class T>
T* named(SceneObject* parent, int id, const char* name, T* o) {
    o->id = id;
    o->setName(name);
    (void)parent;
    return o;
}

// A scene with every record, class, track kind and link the format has.
std::unique_ptr<Scene> buildScene() {
    auto scene = std::make_unique<Scene>();
    Scene& s = *scene;
    // The table gets its full size before any reference is taken. Mesh objects below keep pointers
    // into it, so growing it later could move the materials and leave those pointers dangling.
    s.materials.resize(3);
    Material& plain = s.materials[0];
    plain.flags = MAT_FACETED | MAT_TWO_SIDED;
    plain.ambient = Color4(0.1f, 0.2f, 0.3f, 1);
    // One third has no exact decimal form, so it comes back with the same bits only if the writer
    // prints enough digits.
    plain.diffuse = Color4(1.0f / 3, 0.5f, 0.7f, 1);
    plain.specular = Color4(1, 1, 1, 1);
    plain.emission = Color4(0, 0, 0.25f, 1);
    plain.shininess = 12.5f;
    Material& glass = s.materials[1];
    glass.flags = MAT_WIREFRAME;
    glass.setOpacity(0.999f);
    glass.textureName = "GLASS MAP.TGA"; // a space: written in quotes
    glass.texGenMode = GL_SPHERE_MAP;
    Material& wood = s.materials[2];
    wood.setOpacity(1);
    wood.textureName = "wood.bmp";
    wood.texGenMode = GL_OBJECT_LINEAR;

    // Sized first for the same reason as the materials: quad is a reference into this vector and
    // mesh objects point into it.
    s.meshes.resize(2);
    MeshData& quad = s.meshes[0];
    quad.positions = {Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(1, 0, 1), Vec3(-1, 0, 1)};
    Face f0, f1;
    f0.a = 0; f0.b = 1; f0.c = 2;
    f0.uvB[0] = 1; f0.uvC[0] = 1; f0.uvC[1] = 1;
    f1.a = 0; f1.b = 2; f1.c = 3;
    f1.uvA[1] = 0.125f; f1.uvB[0] = 1e-7f; f1.uvC[1] = -3.75f;
    quad.faces = {f0, f1};
    quad.computeNormals();
    s.meshes[1] = quad;
    // A very large and a very small value in one vertex test the number format at both ends of the
    // exponent range.
    s.meshes[1].positions[2] = Vec3(0.1f, 1e10f, -7e-12f);
    // The normals copied from quad no longer fit once vertex 2 has moved. They must be recomputed
    // because the first comparison already checks them against the loaded scene's.
    s.meshes[1].computeNormals();

    Shape* path = named(&s, 10, "Path01", s.add<Shape>());
    Spline open, closed;
    open.points = {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 0, 10)};
    open.inControls = {Vec3(-1, 0, 0), Vec3(9, 0, 0), Vec3(10, 0, 9)};
    open.outControls = {Vec3(1, 0, 0), Vec3(11, 0, 0), Vec3(10, 0, 11)};
    // The same three points are used twice, so the two splines differ only in the closed flag.
    closed = open;
    closed.closed = 1;
    path->splines = {open, closed};
    path->localMatrix = translation(Vec3(0, 5, 0));

    SceneObject* group = named(&s, 11, "group", s.add<SceneObject>());
    group->localMatrix = product(rotationAxisAngle(Vec3(1, 1, 0), 0.3f), scaling(1, 2, 3));
    group->offsetMatrix = translation(Vec3(0.1f, 0.2f, 0.3f));
    // The keys read as time, axis, angle: no turn at 0, about half a turn around y at 50, then -1
    // radian around x at 100, so both the axis and the sign change.
    group->rotationTrack = std::make_unique<RotationTrack>(
        std::vector<RotationKey>{{0, Vec3(0, 1, 0), 0}, {50, Vec3(0, 1, 0), 3.14159f}, {100, Vec3(1, 0, 0), -1}});
    // One key has the bezier mark set and the other has it clear, so both forms are written.
    group->scaleTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{
        {0, Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(1, 1, 1), 1}, {100, Vec3(2, 2, 2), Vec3(2, 2, 2), Vec3(2, 2, 2), 0}});
    // Set by hand on each object that is given a track. The comparison includes flags, so the
    // loaded object has to carry the same bit.
    group->flags |= FLAG_TRACKS;

    MeshObject* floor = named(group, 12, "Floor", group->add<MeshObject>(&s.materials[0], &s.meshes[0]));
    floor->positionTrack = std::make_unique<Vec3Track>(
        std::vector<Vec3Key>{{0, Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 1, 0), 1}, {20, Vec3(0, 4, 0), Vec3(0, 3, 0), Vec3(0, 4, 0), 0}});
    floor->flags |= FLAG_TRACKS;
    floor->computeBounds();

    SceneObject* bone = named(group, 13, "bone01", group->add<SceneObject>());
    bone->localMatrix = translation(Vec3(0, 1, 0));
    auto skin = std::make_unique<SkinData>();
    skin->bones.resize(2);
    skin->bones[0].object = bone;
    // A mesh serves as the second bone, so bone links are tested on more than plain objects.
    skin->bones[1].object = floor;
    skin->maxInfluences = 2;
    // Four vertices with room for two influences each give eight slots in the tables below. Vertex
    // 0 uses bone 0 with weight 1; vertex 1 uses bones 0 and 1 with 0.25 and 0.75; vertex 2 uses
    // none; vertex 3 uses bone 1 with weight 1. Unused slots hold 0.
    skin->influenceCounts = {1, 2, 0, 1};
    skin->boneIndices = {0, 0, 0, 1, 0, 0, 1, 0};
    skin->weights = {1, 0, 0.25f, 0.75f, 0, 0, 1, 0};
    MeshObject* skinned = named(group, 14, "skinned", group->add<MeshObject>(&s.materials[1], &s.meshes[1], std::move(skin)));
    // Assigns only the MeshData part of the skin, leaving the bones and influence tables as they
    // are. It goes through skinned because the local skin pointer is empty after the move.
    static_cast<MeshData&>(*skinned->skin) = s.meshes[1];

    // The camera and the spot light both aim at this object, so one id is the target of two links.
    SceneObject* lookTarget = named(&s, 15, "target", s.add<SphereGizmo>(2.5f, 3));
    lookTarget->localMatrix = translation(Vec3(0, 0, -20));
    Camera* cam = named(&s, 16, "Camera01", s.add<Camera>(60.0f, 1.0f, 800.0f));
    cam->path = path;
    cam->pathPercent = 33;
    cam->followMode = -1;
    cam->target = lookTarget;
    cam->roll = 0.1f;
    // An object on a path takes its position track as single floats; the "path track" case below
    // shows that the writer refuses a Vec3Track here.
    cam->positionTrack = std::make_unique<FloatTrack>(std::vector<FloatKey>{{0, 0, 0, 0, 0}, {92, 100, 80, 0, 1}});
    // The camera's rotation track holds floats as well, whereas the group, with no path or target,
    // needs a RotationTrack. The refusal cases test both directions.
    cam->rotationTrack = std::make_unique<FloatTrack>(std::vector<FloatKey>{{0, 0.5f, 0, 0, 0}});
    cam->flags |= FLAG_TRACKS;

    SceneObject* fly = named(&s, 17, "fluga01", s.add<BoxGizmo>(1.0f, 2.0f, 3.0f, 4));
    fly->path = path;
    fly->followMode = 5;
    named(fly, 18, "tube", fly->add<CylinderGizmo>(0.5f, 8.0f, 16));
    Light* spot = named(&s, 19, "Spot", s.add<Light>(0.8f, Color4(0.1f, 0.1f, 0.1f, 1), Color4(1, 0.9f, 0.8f, 1),
                                                    Color4(1, 1, 1, 1), 1, 35.0f, 4.0f, 1.0f, 0.01f, 0.0001f));
    spot->target = lookTarget;
    named(&s, 20, "Sun", s.add<Light>(1.0f, Color4(0, 0, 0, 1), Color4(1, 1, 1, 1), Color4(0, 0, 0, 1), 0, 180.0f,
                                       0.0f, 1.0f, 0.0f, 0.0f));
    SceneObject* empty = named(&s, 21, "", s.add<SceneObject>()); // an empty name is quoted
    empty->pathId = 99; // an id that names nothing stays as it is
    // The track is a FloatTrack although path stays null: pathId is set, and the round trip has to
    // keep both.
    empty->positionTrack = std::make_unique<FloatTrack>(std::vector<FloatKey>{{1, 2, 3, 4, 0}});
    empty->flags |= FLAG_TRACKS;
    return scene;
}

// Uses EXPECT throughout because ASSERT needs a function that returns void. A failed load
// therefore returns null, and callers must check the result before using it. The name becomes part
// of a file in the working directory, so two trips in one test need different names.
std::unique_ptr<Scene> roundTrip(const Scene& scene, const char* name, std::string* text = nullptr) {
    std::string out, error;
    EXPECT_TRUE(writeScene(scene, out, &error)) << error;
    if (text) *text = out;
    std::string path = std::string("scene_writer_") + name + ".sce";
    EXPECT_TRUE(saveScene(scene, path.c_str(), &error)) << error;
    // Loads the saved file, not the string in out, so saveScene is tested along with writeScene.
    auto loaded = loadScene(path.c_str(), &error);
    EXPECT_TRUE(loaded) << error;
    return loaded;
}

} // namespace

// Compares in two stages: the hand-built scene against its loaded copy, then that copy against a
// copy of itself. Only the second stage has loader-computed values on both sides, so only it
// passes derived as true.
TEST(WriteScene, RoundTripKeepsEverything) {
    auto built = buildScene();
    std::string first;
    auto loaded = roundTrip(*built, "full", &first);
    ASSERT_TRUE(loaded);
    expectSameScene(*built, *loaded, false);
    // The unknown id must survive loading as a number while the pointer beside it stays null.
    EXPECT_EQ(loaded->findById(21)->pathId, 99);
    EXPECT_EQ(loaded->findById(21)->path, nullptr);

    // A second trip reproduces the text and the loader's derived values.
    std::string second;
    auto again = roundTrip(*loaded, "again", &second);
    ASSERT_TRUE(again);
    EXPECT_EQ(first, second);
    expectSameScene(*loaded, *again, true);

    // Both animate the same.
    loaded->animate(37.5f);
    again->animate(37.5f);
    // At 37.5 the group's rotation lies between its keys at 0 and 50 and the camera's path track
    // between 0 and 92, while the floor's track has passed its last key at 20. Object 17 is on the
    // path without a track.
    for (int id : {12, 14, 16, 17}) expectMat(loaded->findById(id)->worldMatrix(), again->findById(id)->worldMatrix(), "animated");
}

// Only b has an id beforehand. The root gets 0, b keeps 7, and the others are numbered upwards
// from the highest id in use, in tree order: a gets 8 and c gets 9.
TEST(WriteScene, AssignObjectIds) {
    Scene s;
    SceneObject* a = s.add<SceneObject>();
    SceneObject* b = a->add<SceneObject>();
    SceneObject* c = s.add<SceneObject>();
    b->id = 7;
    assignObjectIds(&s);
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(a->id, 8);
    EXPECT_EQ(b->id, 7);
    EXPECT_EQ(c->id, 9);
}

TEST(WriteScene, TextFollowsTheTokenRules) {
    auto built = buildScene();
    std::string text;
    ASSERT_TRUE(writeScene(*built, text));
    // The header counts 3 materials, 2 meshes and 8 top-level objects (ids 10, 11, 15, 16, 17, 19,
    // 20 and 21); nested ones are not included. Searching backwards from position 0 can match only
    // at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("RootObject 3 2 8 \n", 0), 0u) << text.substr(0, 40);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Every line feed follows a space.
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) ASSERT_EQ(text[i - 1], ' ');
    EXPECT_NE(text.find("\"GLASS MAP.TGA\" 1 0 "), std::string::npos);
    EXPECT_NE(text.find("21 \"\" "), std::string::npos);
}

TEST(WriteScene, Refusals) {
    // The name only labels a failure, spoil damages the scene in place, and problem is a phrase
    // the error must contain. Rewording a writer message means changing the phrase here too.
    struct Case {
        const char* name;
        std::function<void(Scene&)> spoil;
        const char* problem;
    } cases[] = {
        {"quote", [](Scene& s) { std::strcpy(s.findById(15)->name, "a\"b"); }, "double quote"},
        {"texture quote", [](Scene& s) { s.materials[2].textureName = "x\"y.bmp"; }, "double quote"},
        {"texture path", [](Scene& s) { s.materials[2].textureName = "dir/x.bmp"; }, "path"},
        {"opacity", [](Scene& s) { s.materials[0].flags |= MAT_TRANSPARENT; }, "MAT_TRANSPARENT"},
        {"texgen", [](Scene& s) { s.materials[0].texGenMode = 7; }, "generation mode"},
        {"path track", [](Scene& s) {
             s.findById(16)->positionTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{Vec3Key()});
         }, "FloatTrack"},
        {"roll track", [](Scene& s) {
             s.findById(16)->rotationTrack = std::make_unique<RotationTrack>(std::vector<RotationKey>{RotationKey()});
         }, "FloatTrack"},
        {"rotation track", [](Scene& s) {
             s.findById(11)->rotationTrack = std::make_unique<FloatTrack>(std::vector<FloatKey>{FloatKey()});
         }, "RotationTrack"},
        {"foreign material", [](Scene& s) {
             // Static because writeScene runs after this function has returned, when a local
             // material would no longer exist.
             static Material elsewhere;
             static_cast<MeshObject*>(s.findById(12))->material = &elsewhere;
         }, "not one of the scene's materials"},
        {"skin tables", [](Scene& s) { static_cast<MeshObject*>(s.findById(14))->skin->weights.pop_back(); },
         "skin tables"},
        {"skin influence", [](Scene& s) { static_cast<MeshObject*>(s.findById(14))->skin->influenceCounts[0] = 3; },
         "more influences"},
        {"no id", [](Scene& s) { s.findById(15)->id = -1; }, "not found by its id"},
        {"duplicate id", [](Scene& s) { s.findById(11)->id = 15; }, "not found by its id"},
        {"bone id", [](Scene& s) { s.findById(13)->id = -1; }, "bone object"},
        {"loop", [](Scene& s) { s.findById(15)->target = s.findById(16); }, "lead back"},
        {"class", [](Scene& s) { s.add<Scene>(); }, "type code 1"},
        {"matrix", [](Scene& s) { s.findById(11)->localMatrix.m[3] = 1; }, "fourth row"},
    };
    // Each case starts from a newly built scene, so damage from one case can't cause the refusal
    // expected in the next.
    for (const Case& c : cases) {
        auto scene = buildScene();
        c.spoil(*scene);
        std::string out, error;
        EXPECT_FALSE(writeScene(*scene, out, &error)) << c.name;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // The scene itself is valid here, so the failure must come from opening the file, and the
    // message has to name the path.
    EXPECT_FALSE(saveScene(*buildScene(), "no/such/dir/x.sce", &error));
    EXPECT_NE(error.find("no/such/dir/x.sce"), std::string::npos);
}
