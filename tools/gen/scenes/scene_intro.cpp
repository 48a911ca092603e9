// "alv_scene03.sce": the intro's temple of the plinth. A ring of stone
// columns around a stepped plinth that carries a turning gyroscope, with
// tech cubes circling it. The intro draws it without lighting, so shading
// is baked into the materials (addShadedMesh) and the floor darkens
// towards its rim. Every track repeats over key times 0..100 exactly: the
// intro replays the loop while its texts run.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

namespace {

// Not unit length (about 1.19). It is passed to the addShadedMesh calls here, and
// addCameraAndLights scales it by 500 to place the "sun", so the baked and the real light share
// one direction.
const Vec3 kSun(0.55f, 1.0f, 0.35f); // towards the baked light

void addFloor(SceneBuild& s, SceneObject* root) {
    // Concentric rings, darker outwards: the scene fades into the black.
    const float radii[] = {0, 90, 170, 240, 310, 380, 460};
    // One level per ring, so radii needs one entry more: ring r spans radii[r] to radii[r + 1],
    // and sharing that border leaves no gap between neighbours.
    const float level[] = {1.0f, 0.85f, 0.62f, 0.42f, 0.26f, 0.13f};
    for (int r = 0; r < 6; ++r) {
        MeshBuilder b;
        const float r0 = radii[r], r1 = radii[r + 1];
        const int segments = 48;
        addSurface(
            b, identity(), segments, 2, true, false,
            [=](float u, float v) {
                // u runs round the ring and v outwards. Ring 0 starts at radius 0, so its inner
                // edge collapses into the centre point.
                float a = 2 * kPi * u, rr = r0 + (r1 - r0) * v;
                return Vec3(rr * std::cos(a), 0, rr * std::sin(a));
            },
            [](float, float, const Vec3&) { return Vec3(0, 1, 0); },
            [=](float u, float v) {
                // Texture coordinates come from the flat x and z position, not from u and v, so
                // the pattern runs on across the ring borders at one repeat per 60 units.
                float a = 2 * kPi * u, rr = r0 + (r1 - r0) * v;
                return Vec2(rr * std::cos(a) / 60, rr * std::sin(a) / 60);
            });
        // Brightness is a property of the material, which is why each ring is a mesh of its own.
        // The outermost red is 0.75 * 0.13, about 0.1.
        Look floor("floor.bmp", rgb(0.75f * level[r], 0.72f * level[r], 0.8f * level[r]));
        s.addMesh(root, "floor" + std::to_string(r), floor, b);
    }
}

void addColonnade(SceneBuild& s, SceneObject* root) {
    const int columns = 12;
    const float radius = 190;
    Look stone("stone.bmp", rgb(0.8f, 0.76f, 0.7f));
    Look concrete("concrete.bmp", rgb(0.85f, 0.82f, 0.78f));
    for (int i = 0; i < columns; ++i) {
        // The half step puts columns at 15, 45, 75 degrees and so on. The lintels below use whole
        // steps (30, 60, ...), so each block is centred over a gap and its ends meet above the
        // columns.
        float a = 2 * kPi * (i + 0.5f) / columns;
        Vec3 at(radius * std::cos(a), 0, radius * std::sin(a));
        MeshBuilder b;
        addBox(b, translation(Vec3(0, 4, 0)), Vec3(30, 8, 30), 1.0f / 30);
        addLathe(b, identity(),
                 {Vec2(12, 8), Vec2(11, 12), Vec2(9, 14), Vec2(8.5f, 80), Vec2(8, 148), Vec2(9.5f, 150),
                  Vec2(13, 156), Vec2(13, 158)},
                 12, 2, 4, false, true);
        char name[16];
        std::snprintf(name, sizeof name, "column%02d", i + 1);
        // Concrete falls on i = 1, 4, 7 and 10, which are column02, 05, 08 and 11.
        s.addShadedMesh(root, name, i % 3 == 1 ? concrete : stone, b, translation(at), kSun);
    }
    // The ring beam on the columns: twelve lintel blocks.
    MeshBuilder beam;
    for (int i = 0; i < columns; ++i) {
        float a = 2 * kPi * (i + 1.0f) / columns;
        // The chord between neighbouring columns is 2 * 190 * sin(15 degrees), about 98.4. The
        // extra 12 makes neighbouring blocks overlap at the corners.
        float len = 2 * radius * std::sin(kPi / columns) + 12;
        // Turning by -a points the box's x side outwards and its long z side along the ring.
        // Centred at 165 and 14 high, it starts at 158, exactly the top of the column profile.
        addBox(beam, translation(Vec3(radius * std::cos(a), 165, radius * std::sin(a))) * rotateY(-a),
               Vec3(24, 14, len), 1.0f / 30);
    }
    s.addShadedMesh(root, "lintel", stone, beam, identity(), kSun);
}

void addPlinth(SceneBuild& s, SceneObject* root) {
    Look stone("stone.bmp", rgb(0.7f, 0.68f, 0.66f));
    Look metal("metal.bmp", rgb(0.85f, 0.85f, 0.9f));
    Look tech("tech.bmp", rgb(0.9f, 0.9f, 0.95f));
    MeshBuilder steps;
    addLathe(steps, identity(), {Vec2(78, 0), Vec2(78, 10)}, 32, 8, 1, false, true);
    addLathe(steps, identity(), {Vec2(62, 10), Vec2(62, 20)}, 32, 6, 1, false, true);
    s.addShadedMesh(root, "steps", stone, steps, identity(), kSun, 0.3f, 6);
    MeshBuilder block;
    // Heights stack without gaps: the steps end at 20, this block fills 20 to 70 and the cap 70 to
    // 76. Changing one means moving those above it.
    addBox(block, translation(Vec3(0, 45, 0)), Vec3(58, 50, 58), 1.0f / 58);
    s.addShadedMesh(root, "plinth", tech, block, rotateY(kPi / 4), kSun, 0.3f, 6);
    MeshBuilder cap;
    addBox(cap, translation(Vec3(0, 73, 0)), Vec3(70, 6, 70), 1.0f / 35);
    s.addShadedMesh(root, "plinthcap", metal, cap, rotateY(kPi / 4), kSun, 0.3f, 6);

    // Glowing rings at the step edges.
    Look neon("", rgb(0.2f, 0.85f, 1.0f));
    // Added with addMesh, without the sun direction, so the rings keep one even colour all round
    // instead of a shaded side.
    MeshBuilder glow;
    addTorus(glow, translation(Vec3(0, 10.5f, 0)), 78.5f, 1.4f, 64, 6);
    addTorus(glow, translation(Vec3(0, 20.5f, 0)), 62.5f, 1.4f, 56, 6);
    s.addMesh(root, "glowrings", neon, glow);
}

// The groups are nested, so each ring adds its own spin to those of the rings around it. The turn
// counts 1, 2 and -3 are whole numbers, which brings the whole chain back to its start at key time
// 100.
void addGyroscope(SceneBuild& s, SceneObject* root) {
    Look gold("metal.bmp", rgb(1.0f, 0.8f, 0.45f));
    Look silver("metal.bmp", rgb(0.8f, 0.85f, 1.0f));
    Look core("neon.bmp", rgb(1.0f, 0.6f, 0.9f));
    SceneObject* base = s.group(root, "gyro", translation(Vec3(0, 118, 0)));
    // The bob is given the same centre as the group's own transform, so both must change together.
    // Its 50 divides the 100 long loop evenly, so the motion closes.
    base->positionTrack = bob(Vec3(0, 118, 0), Vec3(0, 6, 0), 0, 100, 50);

    SceneObject* outer = s.group(base, "gyro.outer");
    outer->rotationTrack = spin(Vec3(0, 1, 0), 0, 100, 1);
    MeshBuilder b1;
    addTorus(b1, rotateX(kPi / 2), 40, 3.2f, 48, 10);
    s.addShadedMesh(outer, "ring1", gold, b1, identity(), kSun, 0.3f, 6);

    SceneObject* middle = s.group(outer, "gyro.middle");
    middle->rotationTrack = spin(Vec3(1, 0, 0), 0, 100, 2);
    MeshBuilder b2;
    // The radii leave clearance at any angle: ring1 reaches in to 36.8 and this ring out to 34.8,
    // then in to 29.2, while ring3 reaches out to 26.4.
    addTorus(b2, rotateZ(kPi / 2), 32, 2.8f, 40, 10);
    s.addShadedMesh(middle, "ring2", silver, b2, identity(), kSun, 0.3f, 6);

    SceneObject* inner = s.group(middle, "gyro.inner");
    inner->rotationTrack = spin(Vec3(0, 0, 1), 0, 100, -3);
    MeshBuilder b3;
    addTorus(b3, identity(), 24, 2.4f, 36, 10);
    s.addShadedMesh(inner, "ring3", gold, b3, identity(), kSun, 0.3f, 6);

    MeshBuilder c;
    addSphere(c, identity(), 11, 20, 12, 2, 1);
    s.addShadedMesh(inner, "core", core, c, identity(), kSun, 0.55f, 5);
}

void addOrbiters(SceneBuild& s, SceneObject* root) {
    Look tech("tech.bmp", rgb(0.75f, 0.85f, 1.0f));
    Look neon("neon.bmp", rgb(1, 1, 1));
    SceneObject* swarm = s.group(root, "swarm");
    swarm->rotationTrack = spin(Vec3(0, 1, 0), 0, 100, -1);
    for (int i = 0; i < 8; ++i) {
        float a = 2 * kPi * i / 8;
        // The height makes three waves per circle, between 77 and 113: i = 2 gives the lowest cube
        // and i = 6 the highest.
        Vec3 at(125 * std::cos(a), 95 + 18 * std::sin(3 * a), 125 * std::sin(a));
        char name[16];
        std::snprintf(name, sizeof name, "cube%02d", i + 1);
        SceneObject* holder = s.group(swarm, name, translation(at));
        // Bobbing sits on the holder and tumbling on the spinner below it, so the bob stays
        // vertical while the cube turns. Passing a as the last argument staggers the cubes.
        holder->positionTrack = bob(at, Vec3(0, 10, 0), 0, 100, i % 2 ? 50 : 25, a);
        SceneObject* spinner = s.group(holder, std::string(name) + ".spin", rotateY(a));
        spinner->rotationTrack = spin(normalized(Vec3(1, 1, i % 2 ? 0.3f : -0.3f)), 0, 100, i % 2 ? 2 : -2);
        MeshBuilder b;
        float size = 14 + 4 * (i % 3);
        // Scaling the texture by 1 / size gives one repeat per face for all three sizes, 14, 18
        // and 22.
        addBox(b, identity(), Vec3(size, size, size), 1.0f / size);
        s.addShadedMesh(spinner, std::string(name) + ".box", i % 4 == 3 ? neon : tech, b, identity(), kSun,
                        0.3f, 6);
    }
}

// Beyond the columns: obelisks of different heights, and a pale moon low
// in the black sky, so the orbit shows a different view all the way round.
void addSkyline(SceneBuild& s, SceneObject* root) {
    Look stone("stone.bmp", rgb(0.6f, 0.58f, 0.62f));
    const float angles[] = {0.3f, 1.4f, 2.1f, 3.3f, 4.2f, 5.4f};
    const float heights[] = {230, 170, 280, 200, 250, 150};
    for (int i = 0; i < 6; ++i) {
        float a = angles[i], r = 310 + 25 * (i % 3);
        MeshBuilder b;
        // Taller obelisks get a wider base: height 150 gives 21.5, height 280 gives 28.
        float h = heights[i], w = 14 + h * 0.05f;
        // Four segments make the lathe a square shaft that narrows to 0.7 of its width at nine
        // tenths of the height. The tip radius is 0.01 rather than 0, so the top ring does not
        // shrink to a single point.
        addLathe(b, rotateY(kPi / 4), {Vec2(w, 0), Vec2(w * 0.7f, h * 0.9f), Vec2(0.01f, h)}, 4, 4, 3, false,
                 false);
        char name[16];
        std::snprintf(name, sizeof name, "obelisk%d", i + 1);
        s.addShadedMesh(root, name, stone, b,
                        translation(Vec3(r * std::cos(a), 0, r * std::sin(a))) * rotateY(a), kSun, 0.25f, 4);
    }
    MeshBuilder moon;
    addPanel(moon, identity(), -260, -260, 260, 260, 0, 0, 1, 1);
    const Vec3 at(-900, 420, 700);
    // The moon is about 1200 units from the plinth, so the camera's range of 2000 has to stay well
    // above that.
    s.addMesh(root, "moon", Look("particle01.bmp", rgb(0.85f, 0.9f, 1.0f)), moon,
              aim(at, Vec3(0, 100, 0)) * rotateX(kPi / 2));
}

void addCameraAndLights(SceneBuild& s, SceneObject* root) {
    // A slow orbit with rising and falling height; the target breathes up
    // and down over the plinth. Closed at 100.
    std::vector<PositionKey> eye, look;
    for (int i = 0; i <= 8; ++i) {
        float t = 100.0f * i / 8;
        float a = 2 * kPi * i / 8 + 0.4f;
        // The keys lie 152 to 168 from the centre, between the cubes circling at 125 and the
        // columns at 190. Their heights of 58 to 142 stay under the lintels.
        float r = 160 + 8 * std::cos(2 * a);
        float y = 100 + 42 * std::sin(a * 2 + 0.5f);
        eye.push_back({t, Vec3(r * std::cos(a), y, r * std::sin(a))});
        look.push_back({t, Vec3(10 * std::cos(a * 3), 100 + 12 * std::sin(a * 2), 10 * std::sin(a * 3))});
    }
    // The ninth key is a full turn after the first, but cos and sin of the larger angle can differ
    // by a rounding error. Copying the value makes the ends identical, so the closed path has no
    // jump.
    eye.back().value = eye.front().value;
    look.back().value = look.front().value;
    SceneObject* target = s.group(root, "camera01.target", translation(look.front().value));
    target->positionTrack = smoothPath(look, true);
    Camera* cam = s.camera(root, "camera01", 72, 2, 2000, aim(eye.front().value, look.front().value));
    cam->positionTrack = smoothPath(eye, true);
    // The pointer and the id must name the same object, so set them together.
    cam->target = target;
    cam->targetId = target->id;

    s.light(root, "sun", 0, aim(kSun * 500, Vec3(0, 0, 0)), rgb(0.25f, 0.25f, 0.3f), rgb(0.9f, 0.85f, 0.8f),
            rgb(0.6f, 0.6f, 0.6f));
    Light* spot = s.light(root, "plinthspot", 1, aim(Vec3(0, 420, 40), Vec3(0, 100, 0)), rgb(0, 0, 0),
                          rgb(0.6f, 0.8f, 1.0f), rgb(1, 1, 1));
    spot->spotCutoff = 30;
    spot->spotExponent = 8;
}

} // namespace

// The seed is set before anything is built, so random numbers drawn during building repeat from
// run to run. The root pointer belongs to the builder, and finish comes last, once all parts are
// attached.
std::unique_ptr<Scene> buildIntroScene() {
    seedRandom(301);
    SceneBuild s;
    SceneObject* root = &s.root();
    addCameraAndLights(s, root);
    addFloor(s, root);
    addColonnade(s, root);
    addPlinth(s, root);
    addGyroscope(s, root);
    addOrbiters(s, root);
    addSkyline(s, root);
    return s.finish();
}

} // namespace scenegen
