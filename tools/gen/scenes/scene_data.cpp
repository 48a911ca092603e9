// "data_scenen.sce": a demo party in a sports hall. Rows of tables with
// CRT monitors and people at their keyboards, a stage with a musician at a
// synthesizer, speaker stacks, light beams, and on the front wall the big
// screen "viktig_grej" on which the part shows its live picture.
//
// Scale: about 2.5 cm a unit (a standing figure is about 70 units), so the
// part's fog (GL_EXP, 0.0035) leaves close-ups clear and greys the far end
// of the hall. The hall runs along +Z towards the stage. Key times are the
// part's scene time, 0..500 (6 units a second). The camera holds each
// subject while its caption is on screen (captions fade in at 85, 130,
// 165, 242 and 450, and out from 95, 140, 175, 252 and 480): coder01
// 78..104, coder02 123..149, coder03 158..184, the musician 235..261, the
// screen 350..495.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>
#include <cstring>

namespace scenegen {

namespace {

constexpr float kDeskTop = 31;  // table top height
constexpr float kStageTop = 22; // stage floor height
constexpr float kScreenZ = 314; // front face of the big screen
const Vec3 kScreenCentre(0, 146, kScreenZ);
constexpr float kScreenW = 176, kScreenH = 132;

Look look(const char* texture, Color4 c, float specular = 0, float emission = 0) {
    Look l(texture, c);
    l.specular = specular;
    l.emission = emission;
    return l;
}

Look glow(Color4 c, float opacity, const char* texture = "") {
    Look l(texture, c);
    l.ambient = 0;
    l.emission = 1;
    l.opacity = opacity;
    return l;
}

// Panel facing up (+Y) from (x0, z0) to (x1, z1) at height y.
void addFloorPanel(MeshBuilder& b, float x0, float z0, float x1, float z1, float y, float uvPerUnit) {
    addPanel(b, translation(Vec3(0, y, 0)) * rotateX(-kPi / 2), x0, -z1, x1, -z0, x0 * uvPerUnit,
             z0 * uvPerUnit, x1 * uvPerUnit, z1 * uvPerUnit);
}

// Letters of the font picture on a panel, readable through the show's
// mirroring view: the first letter sits at local +X and each glyph's
// texture runs from +X to -X. The panel faces +Z; height h per letter.
void addLettering(MeshBuilder& b, const Mat4& m, const char* text, float h) {
    const int n = int(std::strlen(text));
    const float pitch = 0.62f * h;
    for (int i = 0; i < n; ++i) {
        int c = (unsigned char)text[i];
        if (c == ' ') continue;
        float col = float(c % 16), row = float(c / 16);
        float x = ((n - 1) * 0.5f - i) * pitch;
        float u0 = (col + 0.22f) / 16, u1 = (col + 0.78f) / 16;
        float t0 = 1 - (row + 1) / 16, t1 = 1 - row / 16;
        addPanel(b, m, x - 0.56f * h * 0.5f, -h / 2, x + 0.56f * h * 0.5f, h / 2, u1, t0, u0, t1);
    }
}

void addHall(SceneBuild& s, SceneObject* root) {
    MeshBuilder floor;
    addFloorPanel(floor, -400, -320, 400, 320, 0, 1.0f / 70);
    s.addMesh(root, "floor", look("wood.bmp", rgb(0.75f, 0.62f, 0.5f), 0.25f), floor);

    MeshBuilder walls;
    // Each wall faces into the hall.
    addPanel(walls, translation(Vec3(0, 0, -320)), -400, 0, 400, 250, 0, 0, 800.0f / 120, 250.0f / 120);
    addPanel(walls, translation(Vec3(0, 0, 320)) * rotateY(kPi), -400, 0, 400, 250, 0, 0, 800.0f / 120,
             250.0f / 120);
    addPanel(walls, translation(Vec3(-400, 0, 0)) * rotateY(kPi / 2), -320, 0, 320, 250, 0, 0, 640.0f / 120,
             250.0f / 120);
    addPanel(walls, translation(Vec3(400, 0, 0)) * rotateY(-kPi / 2), -320, 0, 320, 250, 0, 0, 640.0f / 120,
             250.0f / 120);
    s.addMesh(root, "walls", look("concrete.bmp", rgb(0.42f, 0.45f, 0.52f)), walls);

    MeshBuilder ceiling;
    addPanel(ceiling, translation(Vec3(0, 250, 0)) * rotateX(kPi / 2), -400, -320, 400, 320, 0, 0, 8, 6);
    s.addMesh(root, "ceiling", look("tech.bmp", rgb(0.22f, 0.22f, 0.28f)), ceiling);

    // Roof trusses across the hall.
    MeshBuilder truss;
    for (int i = 0; i < 5; ++i) {
        float z = -240 + 120 * i;
        addBox(truss, translation(Vec3(0, 228, z)), Vec3(800, 6, 6), 1.0f / 20);
        addBox(truss, translation(Vec3(0, 244, z)), Vec3(800, 6, 6), 1.0f / 20);
        for (int k = -10; k <= 10; ++k)
            addBox(truss, translation(Vec3(k * 38.0f, 236, z)) * rotateZ(k % 2 ? 0.6f : -0.6f),
                   Vec3(2.5f, 20, 2.5f), 0.1f);
    }
    s.addMesh(root, "trusses", look("metal.bmp", rgb(0.6f, 0.6f, 0.65f), 0.5f), truss);

    // Neon strips along the side walls, and posters.
    MeshBuilder neon;
    addBox(neon, translation(Vec3(-397, 190, 0)), Vec3(3, 4, 620), 0.02f);
    addBox(neon, translation(Vec3(397, 190, 0)), Vec3(3, 4, 620), 0.02f);
    addBox(neon, translation(Vec3(0, kStageTop + 1, 219)), Vec3(340, 3, 3), 0.02f);
    s.addMesh(root, "neonstrips", look("", rgb(0.3f, 0.9f, 1.0f), 0, 1.0f), neon);
    const char* posters[] = {"d3.bmp", "d7.bmp", "d11.bmp", "d14.bmp"};
    for (int i = 0; i < 4; ++i) {
        MeshBuilder p;
        float z = -200 + 130.0f * i;
        bool left = i % 2 == 0;
        addPanel(p, translation(Vec3(left ? -398.0f : 398.0f, 110, z)) * rotateY(left ? kPi / 2 : -kPi / 2),
                 -35, -25, 35, 25, 1, 0, 0, 1);
        s.addMesh(root, "poster" + std::to_string(i + 1), look(posters[i], rgb(1, 1, 1), 0, 0.35f), p);
    }
}

void addStage(SceneBuild& s, SceneObject* root) {
    MeshBuilder stage;
    addBox(stage, translation(Vec3(0, kStageTop / 2, 270)), Vec3(360, kStageTop, 100), 1.0f / 60);
    s.addMesh(root, "stage", look("wood.bmp", rgb(0.5f, 0.42f, 0.38f)), stage);
    MeshBuilder skirt;
    addPanel(skirt, translation(Vec3(0, 0, 219.5f)) * rotateY(kPi), -180, 0, 180, kStageTop - 2, 0, 0, 12,
             0.7f);
    s.addMesh(root, "stageskirt", look("fabric.bmp", rgb(0.25f, 0.22f, 0.35f)), skirt);

    // The big screen: frame, then the picture itself. Its texture is
    // replaced by the live 64 x 64 picture; the coordinates span 0..1 over
    // the visible face, u running right to left in the hall's frame so the
    // mirroring view shows the picture the right way round.
    MeshBuilder frame;
    addBox(frame, translation(kScreenCentre + Vec3(0, 0, 4)), Vec3(kScreenW + 14, kScreenH + 14, 8),
           1.0f / 40);
    addBox(frame, translation(Vec3(0, (kStageTop + kScreenCentre.y - kScreenH / 2) / 2, kScreenZ + 2)),
           Vec3(12, kScreenCentre.y - kScreenH / 2 - kStageTop, 4), 0.1f);
    s.addMesh(root, "screenframe", look("bezel.bmp", rgb(0.7f, 0.7f, 0.75f), 0.4f), frame);
    MeshBuilder picture;
    addPanel(picture, identity(), -kScreenW / 2, -kScreenH / 2, kScreenW / 2, kScreenH / 2, 1, 0, 0, 1);
    Look live = look("sky.bmp", rgb(1, 1, 1), 0, 1.0f);
    live.ambient = 0;
    s.addMesh(root, "viktig_grej", live, picture,
              translation(kScreenCentre - Vec3(0, 0, 0.5f)) * rotateY(kPi));
    MeshBuilder halo;
    addPanel(halo, identity(), -kScreenW / 2 - 24, -kScreenH / 2 - 24, kScreenW / 2 + 24, kScreenH / 2 + 24,
             0, 0, 1, 1);
    s.addMesh(root, "screenhalo", glow(rgb(0.35f, 0.45f, 0.9f), 0.18f, "particle01.bmp"), halo,
              translation(kScreenCentre - Vec3(0, 0, 3)) * rotateY(kPi));

    // Banner over the screen.
    MeshBuilder backing, letters;
    addBox(backing, translation(kScreenCentre + Vec3(0, kScreenH / 2 + 30, 4)), Vec3(230, 30, 4), 1.0f / 30);
    s.addMesh(root, "bannerback", look("bezel.bmp", rgb(0.3f, 0.3f, 0.35f)), backing);
    addLettering(letters, translation(kScreenCentre + Vec3(0, kScreenH / 2 + 30, 1.5f)) * rotateY(kPi),
                 "PLINTH PARTY", 24);
    s.addMesh(root, "banner", look("fontPres.tga", rgb(1.0f, 0.85f, 0.3f), 0, 1.0f), letters);

    // Speaker stacks.
    for (int side = -1; side <= 1; side += 2) {
        MeshBuilder spk;
        addBox(spk, translation(Vec3(150.0f * side, kStageTop + 26, 290)), Vec3(44, 52, 40), 1.0f / 44);
        addBox(spk, translation(Vec3(150.0f * side, kStageTop + 52 + 19, 292)), Vec3(34, 38, 32), 1.0f / 34);
        s.addMesh(root, side < 0 ? "speakersl" : "speakersr",
                  look("speaker.bmp", rgb(0.9f, 0.9f, 0.95f), 0.3f), spk);
    }
}

// One seat: chair, keyboard, monitor with its glow, a computer and a can,
// in a frame facing -Z with the sitter at the origin and the desk edge at
// z = -14. Returns the group.
SceneObject* addWorkstation(SceneBuild& s, SceneObject* parent, const std::string& name,
                            const Mat4& placement, const Look& screen) {
    SceneObject* g = s.group(parent, name, placement);
    MeshBuilder chair, metal, plastic, kb, scr, glowQuad, can;
    addBox(chair, translation(Vec3(0, 17, 3)), Vec3(22, 3, 20), 1.0f / 20);
    addBox(chair, translation(Vec3(0, 31, 13)) * rotateX(0.15f), Vec3(22, 24, 3), 1.0f / 20);
    s.addMesh(g, name + ".chair", look("fabric.bmp", rgb(0.5f, 0.5f, 0.6f)), chair);
    addCylinder(metal, translation(Vec3(0, 2, 3)), 1.4f, 14, 8);
    addBox(metal, translation(Vec3(0, 1.5f, 3)), Vec3(24, 2, 3), 0.1f);
    addBox(metal, translation(Vec3(0, 1.5f, 3)), Vec3(3, 2, 24), 0.1f);
    s.addMesh(g, name + ".legs", look("metal.bmp", rgb(0.6f, 0.6f, 0.65f), 0.6f), metal);

    addBox(plastic, translation(Vec3(0, kDeskTop + 13, -49)), Vec3(27, 22, 24), 1.0f / 27);
    addBox(plastic, translation(Vec3(0, kDeskTop + 1, -48)), Vec3(14, 2, 12), 0.1f);
    addBox(plastic, translation(Vec3(22, kDeskTop + 12, -46)), Vec3(9, 24, 24), 1.0f / 24);
    addBox(plastic, translation(Vec3(0, kDeskTop + 0.8f, -24)), Vec3(30, 1.6f, 10), 1.0f / 30);
    s.addMesh(g, name + ".pc", look("plastic.bmp", rgb(0.78f, 0.75f, 0.68f), 0.2f), plastic);
    addPanel(kb, translation(Vec3(0, kDeskTop + 1.65f, -24)) * rotateX(-kPi / 2), -14, -4.5f, 14, 4.5f, 0, 0,
             1, 1);
    s.addMesh(g, name + ".keys", look("keyboard.bmp", rgb(1, 1, 1)), kb);
    addPanel(scr, translation(Vec3(0, kDeskTop + 13.5f, -36.9f)), -10.5f, -8, 10.5f, 8, 1, 0, 0, 1);
    s.addMesh(g, name + ".screen", screen, scr);
    addPanel(glowQuad, translation(Vec3(0, kDeskTop + 13.5f, -36.2f)), -15, -12, 15, 12, 0, 0, 1, 1);
    s.addMesh(g, name + ".glow", glow(rgb(0.3f, 0.9f, 0.5f), 0.22f, "particle01.bmp"), glowQuad);
    addCylinder(can, translation(Vec3(-18, kDeskTop, -30)), 1.7f, 6, 10);
    s.addMesh(g, name + ".can",
              look("metal.bmp", name.back() % 2 ? rgb(0.9f, 0.15f, 0.1f) : rgb(0.2f, 0.4f, 0.9f), 0.7f), can);
    return g;
}

void addTables(SceneBuild& s, SceneObject* root, const float* rows, int rowCount) {
    MeshBuilder tops, legs;
    for (int r = 0; r < rowCount; ++r) {
        float zc = rows[r] + 34; // table centre: sitters face +Z, the desk edge 14 in front of them
        for (int side = -1; side <= 1; side += 2) {
            float xc = 185.0f * side;
            addBox(tops, translation(Vec3(xc, kDeskTop - 1, zc)), Vec3(300, 2, 40), 1.0f / 60);
            for (int k = -1; k <= 1; k += 2)
                for (int j = -1; j <= 1; j += 2)
                    addBox(legs, translation(Vec3(xc + 145.0f * k, (kDeskTop - 2) / 2, zc + 17.0f * j)),
                           Vec3(3, kDeskTop - 2, 3), 0.1f);
        }
    }
    s.addMesh(root, "tabletops", look("plastic.bmp", rgb(0.55f, 0.56f, 0.6f), 0.15f), tops);
    s.addMesh(root, "tablelegs", look("metal.bmp", rgb(0.55f, 0.55f, 0.6f), 0.5f), legs);
}

// Stage lights: beams of light as additive cones down from the trusses.
void addBeams(SceneBuild& s, SceneObject* root) {
    const struct {
        Vec3 top, bottom;
        Color4 colour;
    } beams[] = {
        {Vec3(-120, 226, 240), Vec3(-40, kStageTop, 262), rgb(1.0f, 0.3f, 0.8f)},
        {Vec3(120, 226, 240), Vec3(50, kStageTop, 258), rgb(0.3f, 0.6f, 1.0f)},
        {Vec3(-200, 226, 120), Vec3(-150, 0, 60), rgb(0.4f, 1.0f, 0.7f)},
        {Vec3(200, 226, 0), Vec3(230, 0, -60), rgb(1.0f, 0.7f, 0.3f)},
        {Vec3(0, 226, -120), Vec3(-60, 0, -150), rgb(0.7f, 0.4f, 1.0f)},
    };
    int i = 0;
    for (const auto& b : beams) {
        Vec3 axis = b.bottom - b.top;
        float len = length(axis);
        MeshBuilder cone;
        addLathe(cone, identity(), {Vec2(38, 0), Vec2(3, len)}, 20, 1, 1, false, false);
        // The lathe's axis is +Y from the floor spot up to the lamp.
        Mat4 m = lookAt(b.bottom, b.top) * rotateX(kPi);
        s.addMesh(root, "beam" + std::to_string(++i), glow(b.colour, 0.13f), cone, m);
        MeshBuilder lamp;
        addCylinder(lamp, translation(Vec3(0, len - 4, 0)), 6, 10, 10);
        s.addMesh(root, "lamp" + std::to_string(i), look("metal.bmp", rgb(0.3f, 0.3f, 0.35f), 0.6f), lamp, m);
    }
}

FigureStyle style(Color4 shirt, const char* shirtTex, Color4 hair, bool seated, bool glasses = false) {
    FigureStyle f;
    f.shirt = look(shirtTex, shirt, 0.1f);
    f.trousers = look("fabric.bmp", rgb(0.35f, 0.45f, 0.7f));
    f.skin = look("skin.bmp", rgb(1, 0.95f, 0.92f), 0.15f);
    f.hair = look("hair.bmp", hair, 0.2f);
    f.shoes = look("bezel.bmp", rgb(0.5f, 0.45f, 0.4f));
    f.seated = seated;
    f.glasses = glasses;
    return f;
}

// ---- Camera ------------------------------------------------------------------

struct Shot {
    float time;
    Vec3 eye, look;
    int shot = 0; // keys of one shot move in straight lines between them
};

// An eye looking at subject from `distance` away, turned by azimuth
// (radians about +Y) from the direction the subject faces, raised by
// elevation; the look point is moved so that the subject appears `shift`
// of the half width to the right of the centre, and `drop` units lower.
Shot frame(int shot, float time, const Vec3& subject, const Vec3& facing, float distance, float azimuth,
           float elevation, float shift, float drop, float fov = 50) {
    Vec3 f = normalized(Vec3(facing.x, 0, facing.z));
    Vec3 dir = transformPoint(rotateY(azimuth), f);
    Vec3 eye = subject + (dir * std::cos(elevation) + Vec3(0, std::sin(elevation), 0)) * distance;
    // The view mirrors: what lies to the camera's right shows on the left.
    Vec3 d = normalized(subject - eye);
    Vec3 right = normalized(cross(d, Vec3(0, 1, 0)));
    float half = distance * std::tan(fov * 0.5f * kPi / 180);
    return {time, eye, subject + right * (shift * half) - Vec3(0, drop, 0), shot};
}

// Bezier keys: inside a shot the path runs straight from key to key, so
// the framing holds; between shots it swings smoothly from one to the next.
std::unique_ptr<Vec3Track> shotPath(const std::vector<Shot>& shots, Vec3 Shot::*field) {
    const size_t n = shots.size();
    std::vector<Vec3Key> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = shots[i].*field;
        bool prevSame = i > 0 && shots[i - 1].shot == shots[i].shot;
        bool nextSame = i + 1 < n && shots[i + 1].shot == shots[i].shot;
        Vec3 v(0, 0, 0);
        if (nextSame && !prevSame)
            v = (shots[i + 1].*field - p) / (shots[i + 1].time - shots[i].time);
        else if (prevSame && !nextSame)
            v = (p - shots[i - 1].*field) / (shots[i].time - shots[i - 1].time);
        else if (i > 0 && i + 1 < n)
            v = (shots[i + 1].*field - shots[i - 1].*field) / (shots[i + 1].time - shots[i - 1].time);
        float before = i > 0 ? shots[i].time - shots[i - 1].time : 0;
        float after = i + 1 < n ? shots[i + 1].time - shots[i].time : 0;
        keys[i].time = shots[i].time;
        keys[i].value = p;
        keys[i].inControl = p - v * (before / 3);
        keys[i].outControl = p + v * (after / 3);
        keys[i].bezier = 1;
    }
    return std::make_unique<Vec3Track>(std::move(keys));
}

void addCamera(SceneBuild& s, SceneObject* root, const std::vector<Shot>& shots) {
    SceneObject* target = s.group(root, "Camera01.Target", translation(shots.front().look));
    target->positionTrack = shotPath(shots, &Shot::look);
    Camera* cam = s.camera(root, "Camera01", 50, 2, 1400, aim(shots.front().eye, shots.front().look));
    cam->positionTrack = shotPath(shots, &Shot::eye);
    cam->target = target;
    cam->targetId = target->id;
}

} // namespace

std::unique_ptr<Scene> buildDataScene() {
    seedRandom(302);
    SceneBuild s;
    SceneObject* root = &s.root();

    // Lights: a key light from above the stage onto the faces of the
    // audience, a cool fill from behind, and two coloured spots on the stage.
    s.light(root, "keylight", 0, aim(Vec3(150, 500, 420), Vec3(0, 0, 0)), rgb(0.24f, 0.23f, 0.27f),
            rgb(0.8f, 0.76f, 0.7f), rgb(0.5f, 0.5f, 0.5f));
    s.light(root, "filllight", 0, aim(Vec3(-300, 300, -400), Vec3(0, 0, 0)), rgb(0, 0, 0),
            rgb(0.3f, 0.32f, 0.45f), rgb(0, 0, 0));
    for (int side = -1; side <= 1; side += 2) {
        Light* spot =
            s.light(root, side < 0 ? "stagespotl" : "stagespotr", 1,
                    aim(Vec3(120.0f * side, 226, 200), Vec3(20, 60, 260)), rgb(0, 0, 0),
                    side < 0 ? rgb(1.0f, 0.45f, 0.85f) : rgb(0.45f, 0.7f, 1.0f), rgb(0.6f, 0.6f, 0.6f));
        spot->spotCutoff = 28;
        spot->spotExponent = 6;
    }

    addHall(s, root);
    addStage(s, root);
    const float rows[] = {-210, -120, -30, 60};
    addTables(s, root, rows, 4);

    const Look green = look("screen.bmp", rgb(1, 1, 1), 0, 0.9f);
    const Look blueScreen = look("screen.bmp", rgb(0.6f, 0.8f, 1.0f), 0, 0.9f);

    // Seats: row, x. Sitters face +Z (towards the stage).
    const struct {
        int row;
        float x;
        const char* who; // featured sitters by name; others are guests
    } seats[] = {
        {0, -245, "guest01"}, {0, -135, "coder01"}, {0, -80, nullptr},   {0, 80, "guest02"},
        {0, 190, nullptr},    {0, 245, "guest03"},  {1, -245, nullptr},  {1, -190, "guest04"},
        {1, 80, "guest05"},   {1, 190, "coder02"},  {1, 300, nullptr},   {2, -300, "guest06"},
        {2, -190, nullptr},   {2, -80, "coder03"},  {2, 135, "guest07"}, {2, 245, nullptr},
        {3, -245, "guest08"}, {3, -135, nullptr},   {3, 80, "guest09"},  {3, 190, nullptr},
    };
    const Color4 shirts[] = {hex(0x2a3a8a), hex(0x8a2030), hex(0x206040), hex(0x303034),
                             hex(0x7a5a20), hex(0x5a2a7a), hex(0x1a6a7a), hex(0x9a9a9a)};
    const Color4 hairs[] = {hex(0x3a2a1a), hex(0x15120f), hex(0xb08a50), hex(0x6a3018), hex(0x555555)};
    Figure coder[3];
    int n = 0;
    for (const auto& seat : seats) {
        char name[16];
        std::snprintf(name, sizeof name, "desk%02d", ++n);
        Mat4 placement = translation(Vec3(seat.x, 0, rows[seat.row])) * rotateY(kPi);
        SceneObject* desk = addWorkstation(s, root, name, placement, n % 3 ? green : blueScreen);
        if (!seat.who) continue;
        FigureStyle st =
            style(shirts[n % 8], n % 2 ? "fabric.bmp" : "plastic.bmp", hairs[n % 5], true, n % 4 == 1);
        Figure f = buildFigure(s, desk, seat.who, st, identity(), kDeskTop + 0.5f, -24);
        int index = seat.who[0] == 'c' ? seat.who[6] - '1' : -1;
        if (index >= 0) {
            coder[index] = f;
            animateTyping(f, 0, 500, 1.1f + 0.15f * index, 0.14f, 900u + index);
        } else {
            animateTyping(f, 0, 500, randomRange(1.0f, 1.8f), randomRange(0.06f, 0.14f), 800u + n);
        }
    }

    // The musician at his synthesizer, facing the hall (-Z).
    const Vec3 musicianAt(40, kStageTop, 262);
    {
        SceneObject* synth = s.group(root, "synth", translation(musicianAt + Vec3(0, 0, -25)));
        MeshBuilder stand, body, keys;
        addTube(stand, identity(), {Vec3(-22, 0, -8), Vec3(22, 38, 8)}, {1.2f, 1.2f}, 6);
        addTube(stand, identity(), {Vec3(22, 0, -8), Vec3(-22, 38, 8)}, {1.2f, 1.2f}, 6);
        addTube(stand, identity(), {Vec3(-22, 0, 8), Vec3(22, 38, -8)}, {1.2f, 1.2f}, 6);
        addTube(stand, identity(), {Vec3(22, 0, 8), Vec3(-22, 38, -8)}, {1.2f, 1.2f}, 6);
        s.addMesh(synth, "synth.stand", look("metal.bmp", rgb(0.5f, 0.5f, 0.55f), 0.6f), stand);
        addBox(body, translation(Vec3(0, 40, 0)), Vec3(56, 4, 18), 1.0f / 56);
        s.addMesh(synth, "synth.body", look("bezel.bmp", rgb(0.8f, 0.8f, 0.85f), 0.5f), body);
        addPanel(keys, translation(Vec3(0, 42.05f, 2)) * rotateX(-kPi / 2), -26, -6, 26, 6, 0, 0.05f, 1,
                 0.6f);
        s.addMesh(synth, "synth.keys", look("keyboard.bmp", rgb(1, 1, 1)), keys);
    }
    FigureStyle ms = style(hex(0x202024), "fabric.bmp", hex(0x0a0a0a), false, true);
    ms.trousers = look("fabric.bmp", rgb(0.2f, 0.2f, 0.25f));
    Figure musician = buildFigure(s, root, "musician", ms, translation(musicianAt), 42.5f, -25);
    {
        MeshBuilder phones;
        std::vector<Vec3> band;
        for (int i = 0; i <= 10; ++i) {
            float a = kPi * i / 10;
            band.push_back(Vec3(5.0f * std::cos(a), 8.0f + 5.6f * std::sin(a), 0.3f));
        }
        addTube(phones, identity(), band, std::vector<float>(band.size(), 0.7f), 6);
        for (int side = -1; side <= 1; side += 2)
            addCylinder(phones, translation(Vec3(5.0f * side + 1.1f, 7.6f, 0.3f)) * rotateZ(kPi / 2), 2.6f,
                        2.2f, 12);
        s.addMesh(musician.head, "musician.phones", look("bezel.bmp", rgb(0.6f, 0.6f, 0.65f), 0.6f), phones);
    }
    animateTyping(musician, 0, 500, 2.4f, 0.2f, 777u);
    animateNod(musician, 0, 500, 3.0f, 0.2f); // one nod a beat at 120 per minute

    addBeams(s, root);

    // The camera: hall overview, then the three coders, the musician, and
    // the big screen. The coders face +Z, the musician -Z.
    const Vec3 toStage(0, 0, 1), toHall(0, 0, -1);
    const Vec3 c1 = coder[0].headWorld, c2 = coder[1].headWorld, c3 = coder[2].headWorld;
    const Vec3 m = musician.headWorld;
    const Vec3 wide = lerp(m, kScreenCentre, 0.5f);
    std::vector<Shot> shots{
        // Along the back row, past the guests at their screens.
        {0, Vec3(330, 95, -128), Vec3(170, 52, -205), 0},
        {50, Vec3(80, 92, -134), Vec3(-70, 50, -210), 1},
        // Each subject holds the frame while its caption shows.
        frame(2, 78, c1, toStage, 118, 1.35f, 0.5f, 0.3f, 8),
        frame(2, 104, c1, toStage, 96, 1.0f, 0.4f, 0.3f, 8),
        frame(3, 123, c2, toStage, 112, 1.05f, 0.5f, 0.3f, 9),
        frame(3, 149, c2, toStage, 100, 0.8f, 0.45f, 0.3f, 9),
        frame(4, 158, c3, toStage, 105, -1.3f, 0.4f, 0.3f, 8),
        frame(4, 184, c3, toStage, 90, -0.95f, 0.32f, 0.3f, 8),
        // Up the aisle towards the stage.
        {198, Vec3(-10, 100, 10), Vec3(20, 75, 262), 5},
        {216, Vec3(0, 100, 110), Vec3(30, 72, 262), 5},
        frame(6, 235, m, toHall, 160, 0.5f, 0.3f, 0.3f, 13),
        frame(6, 261, m, toHall, 140, 0.2f, 0.3f, 0.3f, 13),
        // Back over the hall, then the big screen.
        {300, Vec3(-150, 150, 60), lerp(m, kScreenCentre, 0.3f), 7},
        {350, Vec3(-80, 125, -80), wide, 8},
        {436, Vec3(-30, 140, -40), kScreenCentre, 8},
        // The whole screen while "And this is a demo" shows over it, then
        // closer as the picture fades to white.
        {456, Vec3(0, kScreenCentre.y, -16), kScreenCentre, 9},
        {480, Vec3(0, kScreenCentre.y, 10), kScreenCentre, 9},
        {495, Vec3(0, kScreenCentre.y, 106), kScreenCentre, 10},
        {500, Vec3(0, kScreenCentre.y, 112), kScreenCentre, 10},
    };
    addCamera(s, root, shots);
    return s.finish();
}

} // namespace scenegen
