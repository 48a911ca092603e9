// The object tree: searches, animation, world matrices, paths and bounds.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectVec(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A tolerance of 0 demands equal elements, which the tests use where a matrix must be left
// untouched.
void expectMat(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// The parent's child list owns the new object; the returned pointer is only valid while the parent
// lives. setName may store a changed name, since it lowercases and shortens its argument.
template <class T>
T* child(SceneObject* parent, int id, const char* name) {
    T* o = parent->add<T>();
    o->id = id;
    o->setName(name);
    return o;
}

// A straight spline from a to b with handles on the line (so the point at
// u is a + (b - a) * u for evenly spread handles).
Spline line(std::initializer_list<Vec3> points, bool closed) {
    Spline s;
    s.closed = closed;
    for (const Vec3& p : points) {
        s.points.push_back(p);
        // Both handles sit on the point itself, so a segment from a to b runs as a + (b - a) *
        // (3u² - 2u³). It passes the middle at u = 0.5, but at u = 0.25 it has covered only
        // 0.15625 of the chord. The three lists must stay equally long.
        s.inControls.push_back(p);
        s.outControls.push_back(p);
    }
    return s;
}

// The handles and the curve flag keep the defaults of Vec3Key. The tests below build tracks from a
// single such key, which gives its value whatever time is asked for.
Vec3Key vkey(float time, Vec3 value) {
    Vec3Key k;
    k.time = time;
    k.value = value;
    return k;
}

} // namespace

TEST(SceneObject, ConstructedDefaults) {
    SceneObject o;
    EXPECT_EQ(o.id, -1);
    EXPECT_EQ(o.name[0], 0);
    // A new object takes part in updating and drawing, but FLAG_TRACKS is not set, so a test that
    // attaches tracks has to add it.
    EXPECT_EQ(o.flags, FLAG_UPDATE | FLAG_DRAW);
    expectMat(o.localMatrix, identity(), 0);
    expectMat(o.offsetMatrix, identity(), 0);
    EXPECT_EQ(o.followMode, -1);
    EXPECT_EQ(o.typeCode(), 0);
    Camera c;
    EXPECT_EQ(c.fov, 45);
    EXPECT_EQ(c.nearPlane, 0.25f);
    EXPECT_EQ(c.farPlane, 500);
    EXPECT_EQ(c.colorFactor, Vec3(1, 1, 1));
    EXPECT_EQ(c.colorOffset, Vec3(0, 0, 0));
    const int codes[] = {Scene().typeCode(), MeshObject().typeCode(), c.typeCode(), Light().typeCode(),
                         Shape().typeCode(), SphereGizmo().typeCode(), BoxGizmo().typeCode(),
                         CylinderGizmo().typeCode()};
    // The array follows the order of the type codes, from 1 for Scene to 8 for CylinderGizmo; the
    // plain SceneObject has 0. A type inserted in the middle would shift the codes after it.
    for (int i = 0; i < 8; i++) EXPECT_EQ(codes[i], i + 1);
    EXPECT_EQ(objectTypeName(-1), nullptr);
    EXPECT_EQ(objectTypeName(TYPE_CYLINDER_GIZMO + 1), nullptr);
}

TEST(SceneObject, FindByName) {
    Scene root;
    SceneObject* a = child<SceneObject>(&root, 1, "Camera01");
    SceneObject* deep = child<SceneObject>(a, 2, "twin");
    SceneObject* b = child<SceneObject>(&root, 3, "twin");
    // Only the first 24 characters are kept, in lower case, so the stored name ends at x.
    SceneObject* longName = child<SceneObject>(&root, 4, "ABCDEFGHIJKLMNOPQRSTUVWXyz_extra");
    (void)b;
    EXPECT_STREQ(a->name, "camera01");
    EXPECT_STREQ(longName->name, "abcdefghijklmnopqrstuvwx");
    struct Case {
        const char* query;
        SceneObject* found;
    } cases[] = {
        {"CAMERA01", a}, {"camera01", a}, {"Camera01", a}, {"", nullptr}, {"camera0", nullptr},
        {"camera011", nullptr},
        {"twin", deep}, // pre-order: a's subtree comes before b
        {"abcdefghijklmnopqrstuvwx", longName}, {"ABCDEFGHIJKLMNOPQRSTUVWXother", longName},
        {"abcdefghijklmnopqrstuvw", nullptr},
    };
    // Queries are lowercased and cut to 24 characters like the names, so a long query with a
    // different tail still matches. What remains must match in full: a query one character shorter
    // or longer than "camera01" finds nothing, and neither does an empty one.
    for (const Case& c : cases) EXPECT_EQ(root.findByName(c.query), c.found) << c.query;
    EXPECT_EQ(root.findByName(nullptr), nullptr);
    EXPECT_EQ(a->findByName("twin"), deep);
}

TEST(SceneObject, FindById) {
    Scene root;
    SceneObject* a = child<SceneObject>(&root, 5, "a");
    SceneObject* b = child<SceneObject>(a, 7, "b");
    child<SceneObject>(&root, 7, "c");
    EXPECT_EQ(root.findById(-1), nullptr);
    // Nothing here sets the root's id, so a Scene starts with id 0, unlike the -1 of a plain
    // SceneObject.
    EXPECT_EQ(root.findById(0), &root);
    // Two objects have id 7. The search visits the subtree of a before the root's next child, so b
    // is found and not c.
    EXPECT_EQ(root.findById(7), b);
    EXPECT_EQ(root.findById(6), nullptr);
    // A search covers the object it starts from and what lies below it, never its parents, so the
    // root is out of reach.
    EXPECT_EQ(a->findById(0), nullptr);
}

TEST(SceneObject, AnimateRecomposesFromTracks) {
    Scene root;
    SceneObject* o = child<SceneObject>(&root, 1, "o");
    Mat4 start = product(product(translation(Vec3(1, 2, 3)), rotationAxisAngle(Vec3(0, 0, 1), 0.5f)), scaling(2, 3, 4));
    o->localMatrix = start;
    root.animate(10);
    expectMat(o->localMatrix, start, 0); // no FLAG_TRACKS: untouched

    o->positionTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{vkey(0, Vec3(5, 6, 7))});
    o->flags |= FLAG_TRACKS;
    // The roll is set to a value that must not show up in localMatrix: the expected rotation below
    // is still the 0.5 of the starting matrix.
    o->roll = 0.3f;
    root.animate(10);
    // The rotation and scale of the old matrix stay; the position moves.
    expectMat(o->localMatrix, product(product(translation(Vec3(5, 6, 7)), rotationAxisAngle(Vec3(0, 0, 1), 0.5f)),
                                      scaling(2, 3, 4)));
    // animate copies the position track's floatValue into pathPercent, and a Vec3Track leaves that
    // at 0. A path follower with a Vec3Track for its position would therefore be put at the start
    // of its path.
    EXPECT_EQ(o->pathPercent, 0); // a position track's floatValue

    o->scaleTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{vkey(0, Vec3(1, 1, 1))});
    // A FloatTrack in the rotation slot delivers a roll angle, and its matrixValue stays the
    // identity. That identity replaces the old 0.5 rotation, while the 0.25 goes to roll.
    o->rotationTrack = std::make_unique<FloatTrack>(std::vector<FloatKey>{{0, 0.25f, 0, 0, 0}});
    root.animate(10);
    expectMat(o->localMatrix, translation(Vec3(5, 6, 7))); // a roll track leaves R the identity
    EXPECT_EQ(o->roll, 0.25f);
}

TEST(SceneObject, UpdateFlagFreezesTheSubtree) {
    Scene root;
    SceneObject* frozen = child<SceneObject>(&root, 1, "frozen");
    SceneObject* below = child<SceneObject>(frozen, 2, "below");
    SceneObject* free = child<SceneObject>(&root, 3, "free");
    for (SceneObject* o : {frozen, below, free}) {
        o->positionTrack = std::make_unique<Vec3Track>(std::vector<Vec3Key>{vkey(0, Vec3(9, 9, 9))});
        o->flags |= FLAG_TRACKS;
    }
    // All three objects have the same track and flags up to here, so only this cleared bit can
    // make a difference. It stops the object itself and the child below it, while the sibling goes
    // on.
    frozen->flags &= ~FLAG_UPDATE;
    root.animate(1);
    expectMat(frozen->localMatrix, identity(), 0);
    expectMat(below->localMatrix, identity(), 0);
    expectMat(free->localMatrix, translation(Vec3(9, 9, 9)), 0);
}

TEST(SceneObject, WorldMatricesAndOffset) {
    Scene root;
    SceneObject* a = child<SceneObject>(&root, 1, "a");
    SceneObject* b = child<SceneObject>(a, 2, "b");
    a->localMatrix = translation(Vec3(1, 0, 0));
    a->offsetMatrix = scaling(5, 5, 5);
    b->localMatrix = translation(Vec3(0, 2, 0));
    // The parent's offset is left out of the chain. If it were inherited, its factor of 5 would
    // put b at (1, 10, 0) instead of (1, 2, 0).
    expectMat(b->nodeWorldMatrix(), translation(Vec3(1, 2, 0)));
    expectMat(a->worldMatrix(), product(translation(Vec3(1, 0, 0)), scaling(5, 5, 5)));
    expectMat(b->worldMatrix(), b->nodeWorldMatrix()); // the parent's offset is not inherited
}

TEST(SceneObject, TargetLooksFromOwnPosition) {
    Scene root;
    SceneObject* target = child<SceneObject>(&root, 1, "target");
    SceneObject* cam = child<Camera>(&root, 2, "cam");
    target->localMatrix = translation(Vec3(0, 0, -5));
    // The scale is there to show that aiming replaces only the rotation: the -Y axis must come out
    // with length 2.
    cam->localMatrix = product(translation(Vec3(0, 0, 5)), scaling(2, 2, 2));
    cam->target = target;
    Mat4 w = cam->nodeWorldMatrix();
    // Eye at the object's own position, -Y towards the target, scale kept.
    expectVec(w.axis(3), Vec3(0, 0, 5));
    expectVec(-w.axis(1), Vec3(0, 0, -2));
    // Roll turns about the look direction.
    cam->roll = 1.570796f;
    Mat4 rolled = cam->nodeWorldMatrix();
    // The roll is applied between the look rotation and the scale, about the local -Y axis. That
    // axis is the look direction, so it stays fixed while the other two turn around it.
    expectVec(-rolled.axis(1), Vec3(0, 0, -2));
    expectMat(rolled, product(product(lookAt(Vec3(0, 0, 5), Vec3(0, 0, -5)), rotationAxisAngle(Vec3(0, -1, 0), 1.570796f)),
                              scaling(2, 2, 2)));
}

TEST(Shape, PathPointsAtEnds) {
    Scene root;
    // Both splines have the same three points, but the closed one has a third segment back to the
    // start. Percent is shared evenly among segments, so the middle point is at 50 on the open
    // spline and at 100 / 3 on the closed one.
    Shape* shape = root.add<Shape>(std::vector<Spline>{line({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0)}, false),
                                                       line({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(10, 10, 0)}, true)});
    // Moving the shape shows that path points come back in world space. An index outside the list
    // gives the plain zero vector, without this offset.
    shape->localMatrix = translation(Vec3(0, 0, 100));
    struct Case {
        int spline;
        float percent;
        Vec3 point;
    } cases[] = {
        {0, 100, Vec3(10, 10, 100)}, // open: the last point
        {1, 100, Vec3(0, 0, 100)},   // closed: back at the first
        {0, 0, Vec3(0, 0, 100)},     {0, -5, Vec3(0, 0, 100)}, {0, NAN, Vec3(0, 0, 100)},
        {0, 250, Vec3(10, 10, 100)}, {0, 50, Vec3(10, 0, 100)}, {1, 100.0f / 3, Vec3(10, 0, 100)},
        {2, 50, Vec3(0, 0, 0)},      {-1, 50, Vec3(0, 0, 0)},
    };
    // Percent is limited to 0 to 100, with NaN treated as 0, so -5 gives the first point and 250
    // the last.
    for (const Case& c : cases) expectVec(shape->pathPoint(c.spline, c.percent), c.point);
    // With the handles on the points each segment is a smoothstep of its chord;
    // the tangent at a segment's middle is 1.5 times the chord.
    expectVec(shape->pathTangent(0, 25), Vec3(15, 0, 0));
    EXPECT_EQ(shape->pathTangent(3, 25), Vec3(0, 0, 0));
}

TEST(Shape, ShortSplines) {
    Scene root;
    Shape* shape = root.add<Shape>(std::vector<Spline>{line({Vec3(4, 5, 6)}, false), line({}, false), line({}, true),
                                                       line({Vec3(1, 1, 1)}, true)});
    // One point makes no segment on an open spline, so the point itself is the answer for any
    // percent and the tangent is zero. With no points at all the result is the zero vector.
    expectVec(shape->pathPoint(0, 30), Vec3(4, 5, 6));
    expectVec(shape->pathPoint(1, 30), Vec3(0, 0, 0));
    expectVec(shape->pathPoint(2, 30), Vec3(0, 0, 0));
    expectVec(shape->pathPoint(3, 30), Vec3(1, 1, 1));
    EXPECT_EQ(shape->pathTangent(0, 30), Vec3(0, 0, 0));
}

TEST(Shape, PathPlacesFollowersAndTargetsUseThePathPoint) {
    Scene root;
    Shape* shape = child<Shape>(&root, 1, "path");
    shape->splines.push_back(line({Vec3(0, 0, 0), Vec3(0, 0, -10)}, false));
    SceneObject* parent = child<SceneObject>(&root, 2, "parent");
    // The parent is shifted so that the tests can tell whether a position comes from the parent
    // chain or from the path.
    parent->localMatrix = translation(Vec3(50, 0, 0));
    SceneObject* rider = child<SceneObject>(parent, 3, "rider");
    rider->path = shape;
    rider->pathPercent = 50;
    rider->localMatrix = scaling(3, 3, 3);

    // followMode -1, no target: the path doesn't move it.
    expectMat(rider->nodeWorldMatrix(), product(translation(Vec3(50, 0, 0)), scaling(3, 3, 3)));

    // Mode 4: -Z along the path, at the path point, the scale kept.
    rider->followMode = 4;
    Mat4 w = rider->nodeWorldMatrix();
    // The path point replaces the whole parent position: 50 percent of the path is (0, 0, -5),
    // with no trace of the parent's x of 50.
    expectVec(w.axis(3), Vec3(0, 0, -5));
    expectVec(-w.axis(2), Vec3(0, 0, -3));

    // A target seen from the path point.
    SceneObject* target = child<SceneObject>(&root, 4, "target");
    target->localMatrix = translation(Vec3(0, 10, -5));
    // Without a follow mode the path still matters once there is a target, because it supplies the
    // eye. The target is 10 units straight above (0, 0, -5), so -Y points up with the scale's
    // length of 3.
    rider->followMode = -1;
    rider->target = target;
    w = rider->nodeWorldMatrix();
    expectVec(w.axis(3), Vec3(0, 0, -5));
    expectVec(-w.axis(1), Vec3(0, 3, 0));
}

TEST(MeshObject, Bounds) {
    Scene root;
    // The list gets its full size before the addresses of its elements are handed out; growing it
    // later could move the meshes and leave the objects with dangling pointers.
    root.meshes.resize(2);
    root.meshes[0].positions = {Vec3(1, 0, 5), Vec3(-2, 7, 0), Vec3(3, -1, 2)};
    MeshObject* m = root.add<MeshObject>(nullptr, &root.meshes[0]);
    m->computeBounds();
    // The smallest x, y and z come from different vertices, so each component has to be tracked
    // separately.
    EXPECT_EQ(m->boundsMin, Vec3(-2, -1, 0));
    EXPECT_EQ(m->boundsMax, Vec3(3, 7, 5));

    // The skin's positions win when there is a skin.
    auto skin = std::make_unique<SkinData>();
    skin->positions = {Vec3(-9, 0, 0), Vec3(9, 1, 1)};
    m->skin = std::move(skin);
    m->computeBounds();
    EXPECT_EQ(m->boundsMin, Vec3(-9, 0, 0));

    MeshObject* empty = root.add<MeshObject>(nullptr, &root.meshes[1]);
    // A stale value is planted to show that computeBounds resets the bounds when there are no
    // vertices, rather than leaving them as they were.
    empty->boundsMax = Vec3(1, 1, 1);
    empty->computeBounds();
    EXPECT_EQ(empty->boundsMax, Vec3(0, 0, 0));
    MeshObject none;
    none.computeBounds();
    EXPECT_EQ(none.boundsMin, Vec3(0, 0, 0));
}

TEST(MeshData, Normals) {
    MeshData m;
    // Vertices 0, 1 and 4 lie on one line, which makes the second face degenerate, and no face
    // uses vertex 3.
    m.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(5, 5, 5), Vec3(2, 0, 0)};
    Face f;
    f.a = 0;
    f.b = 1;
    f.c = 2;
    Face degenerate;
    degenerate.a = 0;
    degenerate.b = 1;
    degenerate.c = 4;
    m.faces = {f, degenerate};
    m.computeNormals();
    // Seen from +Z the face runs counterclockwise, and its normal points to -Z, the opposite of (b
    // - a) x (c - a).
    EXPECT_EQ(m.faces[0].normal, Vec3(0, 0, -1));
    // The zero area gives a zero cross product. The normal has to stay zero, since dividing by its
    // length would give NaN, which fails an equality check and would spread into the sums for
    // vertices 0 and 1.
    EXPECT_EQ(m.faces[1].normal, Vec3(0, 0, 0));
    EXPECT_EQ(m.normals[0], Vec3(0, 0, -1)); // the degenerate face adds nothing
    EXPECT_EQ(m.normals[3], Vec3(0, 0, 0));  // unused vertex
    EXPECT_EQ(m.normals[4], Vec3(0, 0, 0));
}
