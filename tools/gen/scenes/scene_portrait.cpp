// "test03.sce": the portrait scene. Standing stones and a stepped plinth
// rise from a sheet of water around a floating crystal; a swarm of cubes
// and a tilted ring circle it. The part paints the portrait translucently
// behind it every frame and lays its own water (40 x 40 units, scaled by
// "Point01") over the scene's floor level, so nothing here reaches below
// y = 0 and the middle of the view stays open for the face.
//
// Key times 0..100; the part restarts them about every 6.7 s, so every
// track repeats seamlessly over 0..100. "Camera05" runs the first loop, a
// descent from above; "Camera03" (with a target, which the beat rolls)
// then circles once per loop.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

namespace {

Look lit(const char* texture, Color4 c, float specular = 0.3f, float emission = 0) {
    Look l(texture, c);
    l.specular = specular;
    l.shininess = 30;
    l.emission = emission;
    return l;
}

void addStones(SceneBuild& s, SceneObject* root) {
    const Look stone = lit("stone.bmp", rgb(0.7f, 0.68f, 0.72f), 0.1f);
    const float angles[] = {0.45f, 2.2f, 3.5f, 5.0f};
    const float heights[] = {190, 150, 210, 140};
    for (int i = 0; i < 4; ++i) {
        float a = angles[i];
        Vec3 at(330 * std::cos(a), 0, 330 * std::sin(a));
        MeshBuilder b;
        addBox(b, translation(Vec3(0, heights[i] / 2 - 5, 0)), Vec3(50, heights[i], 20), 1.0f / 45);
        addBox(b, translation(Vec3(0, heights[i] - 2, 0)), Vec3(58, 8, 26), 1.0f / 45);
        s.addMesh(root, "stone" + std::to_string(i + 1), stone, b,
                  translation(at) * rotateY(-a + kPi / 2) * rotateZ(0.06f * (i % 2 ? 1 : -1)));
    }
    MeshBuilder plinth;
    addLathe(plinth, identity(),
             {Vec2(52, -4), Vec2(52, 6), Vec2(40, 6), Vec2(40, 14), Vec2(28, 14), Vec2(28, 22)}, 24, 6, 1,
             false, true);
    s.addMesh(root, "plinth", lit("metal.bmp", rgb(0.55f, 0.58f, 0.7f), 0.6f), plinth);
}

void addCrystal(SceneBuild& s, SceneObject* root) {
    SceneObject* hover = s.group(root, "crystal", translation(Vec3(0, 62, 0)));
    hover->positionTrack = bob(Vec3(0, 62, 0), Vec3(0, 7, 0), 0, 100, 50);
    SceneObject* turn = s.group(hover, "crystal.turn");
    turn->rotationTrack = spin(Vec3(0, 1, 0), 0, 100, 1);
    // An octahedron, drawn faceted; each face is wound outwards from the
    // middle.
    MeshBuilder b;
    b.begin(scaling(20, 30, 20));
    const Vec3 corner[6] = {Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(1, 0, 0),
                            Vec3(0, 0, 1), Vec3(-1, 0, 0), Vec3(0, 0, -1)};
    int index[6];
    for (int i = 0; i < 6; ++i)
        index[i] = b.point(corner[i]);
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        for (int apex = 0; apex < 2; ++apex) {
            Vec3 centre = corner[apex] + corner[2 + i] + corner[2 + j];
            b.triangle(index[apex], index[2 + i], index[2 + j], Vec2(0.5f, apex ? 0.0f : 1.0f), Vec2(0, 0.5f),
                       Vec2(1, 0.5f), centre);
        }
    }
    Look glass = lit("glass.bmp", rgb(0.6f, 0.85f, 1.0f), 0.9f, 0.25f);
    glass.faceted = true;
    s.addMesh(turn, "crystal.gem", glass, b);

    SceneObject* tilt = s.group(hover, "halo", rotateX(0.45f) * rotateZ(0.2f));
    SceneObject* ring2 = s.group(tilt, "halo.turn");
    ring2->rotationTrack = spin(Vec3(0, 1, 0), 0, 100, -1);
    MeshBuilder t;
    addTorus(t, identity(), 52, 2.2f, 64, 8, 8, 1);
    s.addMesh(ring2, "halo.ring", lit("neon.bmp", rgb(1.0f, 0.6f, 0.9f), 0.8f, 0.5f), t);
}

void addSwarm(SceneBuild& s, SceneObject* root) {
    SceneObject* swarm = s.group(root, "swarm");
    swarm->rotationTrack = spin(Vec3(0, 1, 0), 0, 100, 1);
    const Look looks[3] = {lit("tech.bmp", rgb(0.8f, 0.85f, 1.0f), 0.5f),
                           lit("metal.bmp", rgb(1.0f, 0.8f, 0.5f), 0.8f),
                           lit("tech.bmp", rgb(0.6f, 1.0f, 0.9f), 0.5f)};
    for (int i = 0; i < 10; ++i) {
        float a = 2 * kPi * i / 10;
        Vec3 at(110 * std::cos(a), 40 + 25 * std::sin(2 * a), 110 * std::sin(a));
        std::string name = "cube" + std::to_string(i + 1);
        SceneObject* holder = s.group(swarm, name, translation(at));
        holder->positionTrack = bob(at, Vec3(0, 12, 0), 0, 100, i % 2 ? 50 : 100, a);
        SceneObject* turn = s.group(holder, name + ".turn");
        turn->rotationTrack = spin(normalized(Vec3(1, 0.5f, i % 3 - 1.0f)), 0, 100, i % 2 ? 2 : -1);
        MeshBuilder b;
        float size = 10 + 3 * (i % 3);
        addBox(b, identity(), Vec3(size, size, size), 1.0f / size);
        Look l = looks[i % 3];
        l.faceted = true;
        s.addMesh(turn, name + ".box", l, b);
    }
}

} // namespace

std::unique_ptr<Scene> buildPortraitScene() {
    seedRandom(303);
    SceneBuild s;
    SceneObject* root = &s.root();

    // The water anchor: 40 x 40 units of water become 480 x 480; heights
    // (the beat drops into it) are stretched less.
    s.group(root, "Point01", scaling(12, 5, 12));

    s.light(root, "keylight", 0, aim(Vec3(-200, 300, -250), Vec3(0, 0, 0)), rgb(0.25f, 0.25f, 0.3f),
            rgb(1.0f, 0.9f, 0.8f), rgb(0.8f, 0.8f, 0.8f));
    s.light(root, "rimlight", 0, aim(Vec3(250, 120, 300), Vec3(0, 0, 0)), rgb(0, 0, 0),
            rgb(0.4f, 0.45f, 0.8f), rgb(0.3f, 0.3f, 0.5f));
    Light* spot = s.light(root, "crystalspot", 1, aim(Vec3(0, 260, -60), Vec3(0, 60, 0)), rgb(0, 0, 0),
                          rgb(0.9f, 0.7f, 1.0f), rgb(1, 1, 1));
    spot->spotCutoff = 25;
    spot->spotExponent = 10;

    addStones(s, root);
    addCrystal(s, root);
    addSwarm(s, root);

    const Vec3 focus(0, 45, 0);
    // Camera05: the first loop, descending from high above towards the water.
    SceneObject* target5 = s.group(root, "Camera05.Target", translation(focus));
    Camera* cam5 = s.camera(root, "Camera05", 60, 2, 1500, aim(Vec3(0, 330, -330), focus));
    cam5->positionTrack =
        smoothPath({{0, Vec3(-40, 340, -360)}, {50, Vec3(-170, 200, -300)}, {100, Vec3(-230, 95, -200)}});
    cam5->target = target5;
    cam5->targetId = target5->id;

    // Camera03: one turn a loop, rising and falling a little.
    std::vector<PositionKey> orbit;
    for (int i = 0; i <= 8; ++i) {
        float a = 2 * kPi * i / 8 + 3.6f;
        orbit.push_back(
            {100.0f * i / 8, Vec3(240 * std::cos(a), 100 + 30 * std::sin(2 * a), 240 * std::sin(a))});
    }
    orbit.back().value = orbit.front().value;
    SceneObject* target3 = s.group(root, "Camera03.Target", translation(focus));
    Camera* cam3 = s.camera(root, "Camera03", 60, 2, 1500, aim(orbit.front().value, focus));
    cam3->positionTrack = smoothPath(orbit, true);
    cam3->target = target3;
    cam3->targetId = target3->id;
    return s.finish();
}

} // namespace scenegen
