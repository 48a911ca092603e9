// "boxar.sce": translucent boxes for the terminal's kaleidoscope. The part
// draws only the transparent pass, without lighting and without depth
// test, twelve times turned about the origin and again shifted by
// (-40, 50, 400). So every box is translucent, its shading is baked into
// the materials, and the boxes reach out from the origin along a few
// lopsided arms: the twelve turns spread them into a star. Key times
// 0..100 breathe the arms out and back (the part swings through them);
// the camera's keys run 0..92.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

namespace {

const Vec3 kLight(0.3f, 1.0f, -0.6f);

// Colours that still read when blended over a white wash: deep, saturated.
Look glassLook(const char* texture, Color4 colour, float opacity) {
    Look l(texture, colour);
    l.opacity = opacity;
    return l;
}

// A line of boxes from the origin along dir, pushed out and turned as the
// key time runs from 0 to 100.
void addArm(SceneBuild& s, SceneObject* root, const std::string& name, const Vec3& dir, int count,
            float start, float gap, float spread, float size, const std::vector<Look>& looks, bool plates) {
    const Vec3 d = normalized(dir);
    for (int i = 0; i < count; ++i) {
        std::string id = name + std::to_string(i + 1);
        Vec3 near = d * (start + gap * i), far = d * (start + (gap + spread) * i + spread);
        SceneObject* holder = s.group(root, id, translation(near));
        holder->positionTrack = smoothPath({{0, near}, {100, far}});
        SceneObject* turner = s.group(holder, id + ".turn");
        turner->rotationTrack = angleTrack(d, {{0, 0.3f * i}, {100, 0.3f * i + kPi / 2 * (1 + i % 2)}});
        float edge = size * (1.0f - 0.11f * i);
        MeshBuilder b;
        addBox(b, identity(), plates ? Vec3(edge * 1.6f, edge * 0.18f, edge * 1.1f) : Vec3(edge, edge, edge),
               1.0f / edge);
        s.addShadedMesh(turner, id + ".box", looks[size_t(i) % looks.size()], b, identity(), kLight, 0.45f,
                        4);
    }
}

} // namespace

std::unique_ptr<Scene> buildTerminalScene() {
    seedRandom(305);
    SceneBuild s;
    SceneObject* root = &s.root();

    const Look blue = glassLook("tech.bmp", rgb(0.08f, 0.22f, 0.75f), 0.5f);
    const Look magenta = glassLook("tech.bmp", rgb(0.7f, 0.05f, 0.55f), 0.42f);
    const Look teal = glassLook("glass.bmp", rgb(0.0f, 0.55f, 0.55f), 0.4f);
    const Look amber = glassLook("neon.bmp", rgb(1.0f, 0.45f, 0.05f), 0.45f);
    const Look green = glassLook("screen.bmp", rgb(0.1f, 0.9f, 0.3f), 0.5f);

    SceneObject* core = s.group(root, "core");
    core->rotationTrack = spin(normalized(Vec3(1, 1, 1)), 0, 100, 0.25f);
    MeshBuilder c;
    addBox(c, identity(), Vec3(24, 24, 24), 1.0f / 24);
    s.addShadedMesh(core, "core.box", blue, c, identity(), kLight, 0.45f, 4);

    addArm(s, root, "arma", Vec3(1, 0.35f, 0.2f), 5, 26, 20, 14, 20, {magenta, teal, amber}, false);
    addArm(s, root, "armb", Vec3(0.25f, 1, -0.5f), 4, 30, 22, 10, 22, {teal, green}, true);
    addArm(s, root, "armc", Vec3(-0.5f, 0.3f, 1), 6, 22, 14, 9, 12, {amber, blue, magenta}, false);

    // The camera swings around the origin with the second kaleidoscope
    // (shifted to z = 400) behind the first.
    std::vector<PositionKey> eye{{0, Vec3(-170, 70, -230)},
                                 {23, Vec3(-60, 150, -250)},
                                 {46, Vec3(110, 40, -240)},
                                 {69, Vec3(170, -60, -170)},
                                 {92, Vec3(60, -20, -250), true}};
    // The target stays put: the part animates the camera alone by its own
    // clock, and the rest of the tree by the swing.
    const Vec3 focus(0, 10, 20);
    SceneObject* target = s.group(root, "camera01.target", translation(focus));
    Camera* cam = s.camera(root, "camera01", 60, 2, 1500, aim(eye.front().value, focus));
    cam->positionTrack = smoothPath(eye);
    cam->target = target;
    cam->targetId = target->id;
    return s.finish();
}

} // namespace scenegen
