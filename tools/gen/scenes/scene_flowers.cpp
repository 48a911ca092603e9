// "Blommor.sce": giant flowers standing in still water, with lily pads,
// reeds, a grassy shore and trees around, seen by a camera that arcs
// slowly over the pond, looking down at the three points where every bass
// beat strikes the water; flowers, reeds and pads keep out of its sight of
// them. Two flying objects, "fluga01" and "fluga02", follow closed Shape
// paths that travel with the camera's point of interest, so the part's
// firefly glows (40 units half size) stay in view. The part lays its own
// water (40 x 40 units, scaled by "planpunkt") at y = 0 and draws it first
// without depth writes; it draws only the opaque pass.
//
// Key times 0..470 (14 a second over the part's 33 seconds).
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

namespace {

constexpr float kEnd = 470;
constexpr float kWaterScale = 20, kWaterHeightScale = 0.7f;

// The world position of cell (column, row) of the water's 40 x 40 grid.
Vec3 strikePoint(int column, int row) {
    return Vec3((float(column) - 20) * kWaterScale, 0, (float(row) - 20) * kWaterScale);
}

Look plant(const char* texture, Color4 c, bool twoSided = true) {
    Look l(texture, c);
    l.twoSided = twoSided;
    l.ambient = 0.8f;
    l.specular = 0.15f;
    return l;
}

// Petals glow a little, so their undersides don't go dark.
Look bloom(Color4 c) {
    Look l = plant("petals.bmp", c);
    l.ambient = 1;
    l.emission = 0.18f;
    return l;
}

// One petal or leaf: a curved blade from base along dir, width across
// side, cupped towards `up` (a normal of the blade) by cup, and bent back
// along up by curl towards the tip.
void addBlade(MeshBuilder& b, const Vec3& base, const Vec3& dir, const Vec3& side, const Vec3& up,
              float length, float width, float cup, float curl, int nu = 3, int nv = 5) {
    const Vec3 d = normalized(dir), sd = normalized(side), n = normalized(up);
    addSurface(
        b, identity(), nu, nv, false, false,
        [=](float s, float t) {
            float u = 2 * s - 1;
            float w = width * std::sqrt(t) * std::sqrt(std::max(0.0f, 1 - t * t * t * t));
            return base + d * (length * t) + sd * (w * u) +
                   n * (cup * u * u * w / std::max(width, 1e-3f) + curl * t * t);
        },
        [=](float, float, const Vec3&) { return n; }, [](float s, float t) { return Vec2(s, t); });
}

// A stem from base up to tip with a gentle bend; returns the tip's
// direction.
Vec3 addStem(MeshBuilder& b, const Vec3& base, const Vec3& tip, const Vec3& bend, float radius) {
    std::vector<Vec3> points;
    std::vector<float> radii;
    const int n = 7;
    for (int i = 0; i <= n; ++i) {
        float t = float(i) / n;
        points.push_back(lerp(base, tip, t) + bend * std::sin(kPi * t));
        radii.push_back(radius * (1.15f - 0.4f * t));
    }
    addTube(b, identity(), points, radii, 7, 1, 0.02f);
    return normalized(points[size_t(n)] - points[size_t(n - 1)]);
}

// A frame around an axis: two unit vectors perpendicular to it and each other.
void perpendiculars(const Vec3& axis, Vec3& a, Vec3& b) {
    Vec3 ref = std::fabs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    a = normalized(cross(axis, ref));
    b = normalized(cross(axis, a));
}

struct Palette {
    Look petals, centre, stem, leaf;
};

// Flower heads at `at`, opening along `axis`.
void addCup(MeshBuilder& petals, const Vec3& at, const Vec3& axis, float size, int count, float open) {
    Vec3 p, q;
    perpendiculars(axis, p, q);
    for (int i = 0; i < count; ++i) {
        float a = 2 * kPi * (i + 0.5f * (i % 2)) / count;
        Vec3 radial = p * std::cos(a) + q * std::sin(a);
        Vec3 dir = axis * std::cos(open) + radial * std::sin(open);
        Vec3 side = cross(dir, radial);
        addBlade(petals, at + radial * (size * 0.08f), dir, side, radial, size, size * 0.42f, -size * 0.12f,
                 size * 0.18f * (i % 2 ? 1.0f : 0.6f));
    }
}

void addDaisy(MeshBuilder& petals, MeshBuilder& centre, const Vec3& at, const Vec3& axis, float size,
              int count) {
    Vec3 p, q;
    perpendiculars(axis, p, q);
    for (int i = 0; i < count; ++i) {
        float a = 2 * kPi * i / count;
        Vec3 radial = p * std::cos(a) + q * std::sin(a);
        Vec3 dir = normalized(radial + axis * 0.25f);
        addBlade(petals, at + radial * (size * 0.22f), dir, cross(dir, axis), axis, size, size * 0.16f,
                 size * 0.03f, -size * 0.12f, 2, 4);
    }
    Mat4 m = fromAxes(p * (size * 0.3f), axis * (size * 0.12f), q * (size * 0.3f), at);
    addSphere(centre, m, 1, 12, 6, 3, 2);
}

void addLeaves(MeshBuilder& b, const Vec3& base, float height, int count, float yaw) {
    for (int i = 0; i < count; ++i) {
        float a = yaw + 2 * kPi * i / count + 0.5f * random01();
        Vec3 out(std::cos(a), 0, std::sin(a));
        Vec3 dir = normalized(out * 0.55f + Vec3(0, 1, 0));
        addBlade(b, base + Vec3(0, 2 + 0.1f * height * random01(), 0), dir, cross(dir, out), out,
                 height * randomRange(0.35f, 0.55f), height * 0.07f, height * 0.02f, height * 0.12f, 2, 6);
    }
}

// A whole plant in its own group, rocking gently about its foot.
void addFlower(SceneBuild& s, SceneObject* root, const std::string& name, const Vec3& foot, float height,
               int kind, const Palette& colours) {
    SceneObject* g = s.group(root, name, translation(foot));
    Vec3 sway = normalized(Vec3(random01() - 0.5f, 0, random01() - 0.5f));
    g->rotationTrack = swing(sway, 0, kEnd, randomRange(55, 90), randomRange(0.02f, 0.04f), random01() * 6);
    MeshBuilder stem, leaves, petals, centre;
    Vec3 lean(randomRange(-0.15f, 0.15f) * height, 0, randomRange(-0.15f, 0.15f) * height);
    Vec3 bend(randomRange(-0.08f, 0.08f) * height, 0, randomRange(-0.08f, 0.08f) * height);
    Vec3 tip = Vec3(0, height, 0) + lean;
    if (kind == 2) { // a bluebell arch: the stem bows over and the bells hang
        addStem(stem, Vec3(0, 0, 0), tip, bend, height * 0.018f);
        // Over the top and down: a quarter circle out and a drop.
        Vec3 over = normalized(Vec3(lean.x + 0.01f, 0, lean.z));
        std::vector<Vec3> arch{tip};
        for (int i = 1; i <= 4; ++i) {
            float a = kPi * 0.5f * i / 4;
            arch.push_back(tip + over * (height * 0.22f * std::sin(a)) +
                           Vec3(0, height * (0.06f * std::sin(a) - 0.12f * (1 - std::cos(a))), 0));
        }
        addTube(stem, identity(), arch, std::vector<float>(arch.size(), height * 0.011f), 6, 1, 0.02f);
        for (int i = 1; i <= 4; ++i) {
            Vec3 at = arch[size_t(i)];
            float bell = height * (0.07f + 0.012f * i);
            Mat4 m = translation(at - Vec3(0, bell * 1.1f, 0));
            addLathe(petals, m,
                     {Vec2(bell * 0.75f, 0), Vec2(bell * 0.55f, bell * 0.2f), Vec2(bell * 0.45f, bell * 0.6f),
                      Vec2(bell * 0.25f, bell * 1.0f), Vec2(0.01f, bell * 1.15f)},
                     10, 1, 1, false, false);
        }
    } else {
        Vec3 axis = addStem(stem, Vec3(0, 0, 0), tip, bend, height * 0.02f);
        if (kind == 0)
            addCup(petals, tip, axis, height * 0.2f, 6, 0.35f + 0.25f * random01());
        else
            addDaisy(petals, centre, tip, normalized(axis + Vec3(lean.x, 0, lean.z) * (0.8f / height)),
                     height * 0.18f, 14);
        if (kind == 0)
            addSphere(centre, translation(tip + axis * (height * 0.03f)), height * 0.03f, 8, 5, 1, 1);
    }
    addLeaves(leaves, Vec3(0, 0, 0), height, kind == 2 ? 4 : 2 + randomInt() % 2, random01() * 6);
    s.addMesh(g, name + ".stem", colours.stem, stem);
    s.addMesh(g, name + ".leaves", colours.leaf, leaves);
    s.addMesh(g, name + ".petals", colours.petals, petals);
    if (!centre.empty()) s.addMesh(g, name + ".heart", colours.centre, centre);
}

// A floating pad with a notch, and sometimes a water lily on it.
void addPad(SceneBuild& s, SceneObject* root, const std::string& name, const Vec3& at, float radius,
            bool bloom, const Look& padLook, const Palette& colours) {
    MeshBuilder pad;
    const float notch = 0.2f;
    addSurface(
        pad, identity(), 18, 3, false, false,
        [=](float u, float v) {
            float a = notch + (2 * kPi - 2 * notch) * u;
            float r = radius * (0.04f + 0.96f * v);
            return Vec3(r * std::cos(a), 0.8f + 0.6f * v * v, r * std::sin(a));
        },
        [](float, float, const Vec3&) { return Vec3(0, 1, 0); },
        [=](float u, float v) {
            float a = notch + (2 * kPi - 2 * notch) * u;
            return Vec2(0.5f + 0.5f * v * std::cos(a), 0.5f + 0.5f * v * std::sin(a));
        });
    float yaw = random01() * 2 * kPi;
    SceneObject* g = s.group(root, name, translation(at) * rotateY(yaw));
    s.addMesh(g, name + ".pad", padLook, pad);
    if (bloom) {
        MeshBuilder petals, heart;
        addCup(petals, Vec3(0, 2, 0), Vec3(0, 1, 0), radius * 0.55f, 8, 1.05f);
        addCup(petals, Vec3(0, 2.5f, 0), Vec3(0, 1, 0), radius * 0.45f, 8, 0.6f);
        addSphere(heart, translation(Vec3(0, 3 + radius * 0.06f, 0)) * scaling(1, 0.6f, 1), radius * 0.1f, 10,
                  6, 2, 1);
        s.addMesh(g, name + ".lily", colours.petals, petals);
        s.addMesh(g, name + ".heart", colours.centre, heart);
    }
}

void addReeds(SceneBuild& s, SceneObject* root, const std::string& name, const Vec3& at, float height,
              const Look& look) {
    MeshBuilder b;
    int blades = 5 + randomInt() % 4;
    for (int i = 0; i < blades; ++i) {
        float a = random01() * 2 * kPi;
        Vec3 out(std::cos(a), 0, std::sin(a));
        Vec3 base = out * randomRange(0, 8);
        float h = height * randomRange(0.6f, 1.0f);
        Vec3 dir = normalized(Vec3(0, 1, 0) + out * randomRange(0.05f, 0.25f));
        addBlade(b, base, dir, cross(dir, out), out, h, h * 0.035f, 0, h * randomRange(0.05f, 0.25f), 1, 6);
    }
    SceneObject* g = s.group(root, name, translation(at));
    g->rotationTrack =
        swing(normalized(Vec3(1, 0, 0.4f)), 0, kEnd, randomRange(40, 70), 0.03f, random01() * 6);
    s.addMesh(g, name + ".blades", look, b);
}

void addShore(SceneBuild& s, SceneObject* root) {
    MeshBuilder bank;
    // From the outside in, so the lathe's outside is the upper face.
    addLathe(bank, identity(), {Vec2(1100, 90), Vec2(700, 55), Vec2(520, 22), Vec2(440, 6), Vec2(398, 0.5f)},
             64, 32, 6, false, false);
    s.addMesh(root, "shore", plant("grass.bmp", rgb(0.45f, 0.55f, 0.45f), false), bank);
    MeshBuilder trees, trunks;
    for (int i = 0; i < 56; ++i) {
        float a = 2 * kPi * (i + random01() * 0.7f) / 56;
        float r = randomRange(560, 900);
        float y = r < 700 ? 22 + (r - 520) / 180 * 33 : 55 + (r - 700) / 400 * 35;
        float h = randomRange(120, 260);
        Vec3 at(r * std::cos(a), y - 4, r * std::sin(a));
        addCylinder(trunks, translation(at), h * 0.04f, h * 0.3f, 6);
        addLathe(trees, translation(at + Vec3(0, h * 0.22f, 0)),
                 {Vec2(h * 0.26f, 0), Vec2(h * 0.2f, h * 0.3f), Vec2(h * 0.16f, h * 0.42f),
                  Vec2(h * 0.1f, h * 0.62f), Vec2(0.01f, h * 0.8f)},
                 9, 3, 3, true, false);
    }
    s.addMesh(root, "trees", plant("leaf.bmp", rgb(0.3f, 0.45f, 0.38f), false), trees);
    s.addMesh(root, "trunks", plant("bark.bmp", rgb(0.7f, 0.6f, 0.5f), false), trunks);
}

} // namespace

std::unique_ptr<Scene> buildFlowersScene() {
    seedRandom(306);
    SceneBuild s;
    SceneObject* root = &s.root();

    // The water anchor: 40 x 40 units of water become 800 x 800, centred.
    // A bass beat strikes cells (10, 30), (20, 20) and (10, 10) of its grid
    // to a depth of 18 times the beat level (kicks reach levels of about
    // 12); a third of a second later the rings have spread about 6 cells
    // with crests of about 8. Heights are kept at full scale so those rings
    // tilt the lit normals enough to be seen; the strike itself shows as a
    // pit for a frame or two.
    s.group(root, "planpunkt", scaling(kWaterScale, kWaterHeightScale, kWaterScale));

    // A low evening sun: its light grazes the water, so every ripple's
    // slopes turn bright or dark.
    s.light(root, "sun", 0, aim(Vec3(420, 170, -300), Vec3(0, 0, 0)), rgb(0.4f, 0.38f, 0.45f),
            rgb(1.0f, 0.88f, 0.7f), rgb(0.6f, 0.6f, 0.6f));
    s.light(root, "skyfill", 0, aim(Vec3(-300, 200, 300), Vec3(0, 0, 0)), rgb(0, 0, 0),
            rgb(0.25f, 0.28f, 0.4f), rgb(0, 0, 0));

    // Camera: a slow arc over the pond, always looking down at the three
    // struck points so that every beat's rings are seen.
    const Vec3 strikes[3] = {strikePoint(10, 30), strikePoint(20, 20), strikePoint(10, 10)};
    const Vec3 centre = (strikes[0] + strikes[1] + strikes[2]) / 3;
    std::vector<PositionKey> eye, look;
    const int keys = 8;
    for (int i = 0; i <= keys; ++i) {
        float u = float(i) / keys;
        float a = kPi * (-0.62f + 1.15f * u);
        float r = 430 - 60 * u, h = 270 + 60 * u;
        eye.push_back({kEnd * u, centre + Vec3(r * std::cos(a), h, r * std::sin(a)), i == keys});
        look.push_back({kEnd * u, centre + Vec3(20 * std::sin(3.1f * u), 20 + 10 * std::cos(4.3f * u), 0),
                        i == keys});
    }
    SceneObject* target = s.group(root, "camera01.target", translation(look.front().value));
    target->positionTrack = smoothPath(look);
    Camera* cam = s.camera(root, "camera01", 62, 2, 2500, aim(eye.front().value, look.front().value));
    cam->positionTrack = smoothPath(eye);
    cam->target = target;
    cam->targetId = target->id;

    // The fireflies' paths: two closed loops that travel with the look point.
    std::vector<PositionKey> swarmKeys = look;
    for (PositionKey& k : swarmKeys)
        k.value += Vec3(0, 25, 0);
    SceneObject* swarm = s.group(root, "swarm", translation(swarmKeys.front().value));
    swarm->positionTrack = smoothPath(swarmKeys);
    for (int f = 0; f < 2; ++f) {
        std::vector<Vec3> loop;
        const int points = 8;
        for (int i = 0; i < points; ++i) {
            float a = 2 * kPi * i / points * (f ? -1.0f : 1.0f) + f * 1.3f;
            float r = (f ? 95.0f : 70.0f) * (1 + 0.25f * std::sin(3 * a));
            loop.push_back(
                Vec3(r * std::cos(a), (f ? 20.0f : -5.0f) + 28 * std::sin(2 * a + f), r * std::sin(a)));
        }
        std::string id = f ? "flightpath2" : "flightpath1";
        Shape* path = s.shape(swarm, id, {smoothSpline(loop, true)});
        // Round and round: 0 to 100 percent per lap, restarting at once.
        const float lap = f ? 41 : 53;
        std::vector<std::pair<float, float>> percent;
        for (float t = 0; t < kEnd; t += lap) {
            percent.push_back({t, 0});
            percent.push_back(
                {std::min(t + lap, kEnd), std::min(t + lap, kEnd) < kEnd ? 100 : 100 * (kEnd - t) / lap});
        }
        MeshBuilder body;
        addSphere(body, scaling(1, 1, 2.2f), 1.6f, 8, 5);
        addBlade(body, Vec3(0, 0.5f, 0), Vec3(1, 0.3f, 0.2f), Vec3(0, 0, 1), Vec3(0, 1, 0), 4, 1.5f, 0, 0.3f,
                 1, 2);
        addBlade(body, Vec3(0, 0.5f, 0), Vec3(-1, 0.3f, 0.2f), Vec3(0, 0, 1), Vec3(0, 1, 0), 4, 1.5f, 0, 0.3f,
                 1, 2);
        Look glowLook("", f ? rgb(1.0f, 0.5f, 0.5f) : rgb(0.7f, 0.5f, 1.0f));
        glowLook.emission = 1;
        MeshObject* fly = s.addMesh(root, f ? "fluga02" : "fluga01", glowLook, body);
        fly->path = path;
        fly->pathId = path->id;
        fly->followMode = 4; // local -Z points along the flight
        fly->positionTrack = linearFloat(percent);
    }

    const Palette palettes[4] = {
        {bloom(rgb(1.0f, 1.0f, 1.0f)), plant("pollen.bmp", rgb(1, 1, 1)),
         plant("leaf.bmp", rgb(0.6f, 0.85f, 0.5f)), plant("leaf.bmp", rgb(0.85f, 1.0f, 0.8f))},
        {bloom(rgb(0.75f, 0.6f, 1.0f)), plant("pollen.bmp", rgb(1, 0.9f, 0.7f)),
         plant("leaf.bmp", rgb(0.55f, 0.8f, 0.5f)), plant("leaf.bmp", rgb(0.8f, 0.95f, 0.75f))},
        {bloom(rgb(1.0f, 0.8f, 0.45f)), plant("pollen.bmp", rgb(1, 0.8f, 0.6f)),
         plant("bark.bmp", rgb(0.6f, 0.8f, 0.45f)), plant("leaf.bmp", rgb(0.9f, 1.0f, 0.7f))},
        {bloom(rgb(1.0f, 0.55f, 0.55f)), plant("pollen.bmp", rgb(1, 1, 1)),
         plant("leaf.bmp", rgb(0.5f, 0.75f, 0.45f)), plant("leaf.bmp", rgb(0.8f, 0.95f, 0.8f))},
    };

    // Flowers: scattered over the water, kept off the camera's path and out
    // of its sight of the struck points.
    auto clearOfCamera = [&](const Vec3& p, float margin) {
        for (float t = 0; t <= kEnd; t += 10) {
            cam->positionTrack->evaluate(t);
            Vec3 e = cam->positionTrack->vecValue;
            if (length(Vec3(e.x - p.x, 0, e.z - p.z)) < margin) return false;
        }
        return true;
    };
    // Something of the given radius and height standing at p.
    auto clearOfStrikes = [&](const Vec3& p, float radius, float height) {
        for (const Vec3& strike : strikes)
            if (length(Vec3(strike.x - p.x, 0, strike.z - p.z)) < radius + 40) return false;
        for (float t = 0; t <= kEnd; t += 10) {
            cam->positionTrack->evaluate(t);
            const Vec3 e = cam->positionTrack->vecValue;
            for (const Vec3& strike : strikes)
                for (int i = 0; i <= 20; ++i) {
                    Vec3 on = lerp(e, strike, float(i) / 20);
                    if (on.y < height && length(Vec3(on.x - p.x, 0, on.z - p.z)) < radius) return false;
                }
        }
        return true;
    };
    int flowers = 0, tries = 0;
    while (flowers < 34 && tries < 2000) {
        ++tries;
        float a = random01() * 2 * kPi, r = 360 * std::sqrt(random01());
        Vec3 at(r * std::cos(a), 0, r * std::sin(a));
        float height = randomRange(80, 190);
        if (!clearOfCamera(at, 60 + height * 0.35f) || !clearOfStrikes(at, 12 + height * 0.2f, height * 1.1f))
            continue;
        char name[16];
        std::snprintf(name, sizeof name, "flower%02d", ++flowers);
        addFlower(s, root, name, at, height, flowers % 3, palettes[flowers % 4]);
    }
    const Look padLook = plant("leaf.bmp", rgb(0.55f, 0.75f, 0.45f), true);
    int pads = 0;
    tries = 0;
    while (pads < 30 && tries < 2000) {
        ++tries;
        float a = random01() * 2 * kPi, r = 380 * std::sqrt(random01());
        Vec3 at(r * std::cos(a), 0, r * std::sin(a));
        float radius = randomRange(14, 30);
        if (!clearOfStrikes(at, radius, 0)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "lilypad%02d", ++pads);
        addPad(s, root, name, at, radius, pads % 3 == 0, padLook, palettes[(pads / 3) % 4]);
    }
    const Look reedLook = plant("grass.bmp", rgb(0.8f, 0.9f, 0.6f));
    for (int i = 0; i < 16; ++i) {
        float a = random01() * 2 * kPi, r = randomRange(200, 390);
        Vec3 at(r * std::cos(a), 0, r * std::sin(a));
        float height = randomRange(90, 200);
        if (!clearOfCamera(at, 40) || !clearOfStrikes(at, 15, height)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "reeds%02d", i + 1);
        addReeds(s, root, name, at, height, reedLook);
    }
    addShore(s, root);
    return s.finish();
}

} // namespace scenegen
