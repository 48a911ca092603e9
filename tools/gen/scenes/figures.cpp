// People for the data scene: a stylised figure of lathe, sphere and tube
// parts, with two skinned arms of two bones each. Units: about 2.5 cm, so a
// standing figure is about 70 units tall. The figure faces -Z in its frame.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

namespace {

// Skinned tube: a builder of its own so that ring r holds vertices
// r * sides .. r * sides + sides - 1, then the two cap centres.
MeshObject* skinnedTube(SceneBuild& s, SceneObject* parent, const std::string& name, const Look& look,
                        const std::vector<Vec3>& points, const std::vector<float>& radii,
                        const std::vector<float>& foreWeight, SceneObject* upper, SceneObject* fore) {
    const int sides = 10;
    MeshBuilder b;
    addTube(b, identity(), points, radii, sides, 1, 0.08f);
    int meshIndex = s.mesh(b);
    MeshObject* o = s.meshObject(parent, name, s.material(look), meshIndex);
    // The reference is taken after the mesh is stored and used before another is added, since a
    // growing array could move it.
    const MeshData& mesh = s.root().meshes[size_t(meshIndex)];
    const int rings = int(points.size());
    bindSkin(o, mesh, {upper, fore}, 2, [&](int v) {
        // Turns a vertex number back into its ring. With 4 points, vertices 0..39 are the sides,
        // so vertex 27 is in ring 2; 40 and 41 are the cap centres, which take the weights of the
        // first and last ring so the caps move with their rims.
        int ring = v < rings * sides ? v / sides : (v == rings * sides ? 0 : rings - 1);
        float w = foreWeight[size_t(ring)];
        std::vector<std::pair<int, float>> out;
        // Bone 0 is the upper arm, bone 1 the forearm. The weights add up to 1 and a zero share is
        // left out, so only rings at the bend list both bones.
        if (w < 1) out.push_back({0, 1 - w});
        if (w > 0) out.push_back({1, w});
        return out;
    });
    return o;
}

} // namespace

Figure buildFigure(SceneBuild& s, SceneObject* parent, const std::string& prefix, const FigureStyle& style,
                   const Mat4& placement, float handHeight, float handReach) {
    Figure f;
    // The scale applies inside the figure's frame, before placement, so it also scales handHeight
    // and handReach: at height 1.1, a handHeight of 28 puts the hands at (28 + 1.2) * 1.1 = 32.12
    // above the figure's origin.
    f.root = s.group(parent, prefix, placement * scaling(style.height, style.height, style.height));
    const float hipY = style.seated ? 19.0f : 36.0f;
    const float shoulderY = hipY + 25.0f;
    const float lean = style.seated ? -0.12f : -0.04f; // forward, towards -Z

    // Torso: an oval lathe leaning forward from the hips.
    {
        MeshBuilder b;
        addLathe(b, translation(Vec3(0, hipY - 1, 0)) * rotateX(lean) * scaling(1.15f, 1, 0.62f),
                 {Vec2(6.5f, 0), Vec2(7.8f, 3), Vec2(8.2f, 10), Vec2(9.0f, 19), Vec2(8.6f, 24),
                  Vec2(5.5f, 26.5f), Vec2(2.6f, 27.2f)},
                 14, 2, 1, true, true);
        s.addMesh(f.root, prefix + ".torso", style.shirt, b);
    }
    // Approximates how far the lean carries the top of the torso: 25 * -0.12 * 0.9 = -2.7 seated,
    // -0.9 standing. The shoulders reuse this z, so head and arms follow a changed lean together.
    const Vec3 neck(0, shoulderY + 1.5f, (shoulderY - hipY) * lean * 0.9f);

    // Legs: thighs and shins as tubes; shoes as boxes.
    {
        MeshBuilder b, shoes;
        for (int side = -1; side <= 1; side += 2) {
            float x = 4.2f * side;
            std::vector<Vec3> leg;
            if (style.seated)
                leg = {Vec3(x, hipY, 1), Vec3(x, hipY + 0.5f, -9), Vec3(x * 1.1f, hipY, -17),
                       Vec3(x * 1.1f, 9, -19), Vec3(x * 1.1f, 2.5f, -19.5f)};
            else
                leg = {Vec3(x, hipY, 0), Vec3(x, hipY - 9, -0.5f), Vec3(x * 1.05f, 18, -1),
                       Vec3(x * 1.1f, 9, 0), Vec3(x * 1.1f, 2.5f, 0)};
            // Both poses must keep five points, one for each radius here.
            addTube(b, identity(), leg, {4.0f, 3.8f, 3.1f, 2.7f, 2.5f}, 10, 1, 0.06f);
            Vec3 foot = leg.back();
            // A box 3 high centred at 1.5 stands on y = 0 and encloses the leg's end at 2.5. The
            // shift of -2.5 puts more of its length in front of the ankle.
            addBox(shoes, translation(Vec3(foot.x, 1.5f, foot.z - 2.5f)), Vec3(4.2f, 3, 9), 0.1f);
        }
        s.addMesh(f.root, prefix + ".legs", style.trousers, b);
        s.addMesh(f.root, prefix + ".shoes", style.shoes, shoes);
    }

    // Head on a neck pivot, so it can nod.
    f.head = s.group(f.root, prefix + ".head", translation(neck));
    {
        MeshBuilder neckMesh, headMesh, hairMesh, eyes;
        addCylinder(neckMesh, translation(Vec3(0, -2, 0)), 2.2f, 5.5f, 10);
        s.addMesh(f.head, prefix + ".neck", style.skin, neckMesh);
        addSphere(headMesh, translation(Vec3(0, 7.5f, -0.5f)) * scaling(0.86f, 1.08f, 0.95f), 5.2f, 16, 10);
        addSphere(headMesh, translation(Vec3(0, 6.8f, -5.2f)) * scaling(0.8f, 1.2f, 1), 0.9f, 6, 4); // nose
        s.addMesh(f.head, prefix + ".face", style.skin, headMesh);
        addSphere(hairMesh, translation(Vec3(0, 8.8f, 0.9f)) * scaling(0.92f, 0.98f, 1), 5.4f, 16, 10);
        s.addMesh(f.head, prefix + ".hair", style.hair, hairMesh);
        for (int side = -1; side <= 1; side += 2)
            addSphere(eyes, translation(Vec3(1.7f * side, 8.3f, -4.45f)), 0.55f, 8, 5);
        if (style.glasses) {
            // The torus lies in the x-z plane, so a quarter turn about X makes each rim face
            // forward.
            for (int side = -1; side <= 1; side += 2)
                addTorus(eyes, translation(Vec3(1.9f * side, 8.2f, -5.0f)) * rotateX(kPi / 2), 1.5f, 0.25f,
                         12, 5);
            // The bridge ends at 0.45, just past the rims' inner edge at 1.9 - 1.5 = 0.4, so the
            // parts meet without a gap.
            addTube(eyes, identity(), {Vec3(-0.45f, 8.3f, -5.1f), Vec3(0.45f, 8.3f, -5.1f)}, {0.22f, 0.22f},
                    5);
        }
        Look dark("", hex(0x101014));
        dark.specular = 0.6f;
        s.addMesh(f.head, prefix + ".eyes", dark, eyes);
    }
    // Computed once from the current placement; moving the figure or its parents later doesn't
    // update it.
    f.headWorld = transformPoint(f.head->nodeWorldMatrix(), Vec3(0, 7.5f, 0));

    // Arms: two bones each (upper arm at the shoulder, forearm at the elbow),
    // skinned sleeve and forearm tubes.
    const char* sideName[2] = {"l", "r"};
    Vec3 handsSum(0, 0, 0);
    for (int k = 0; k < 2; ++k) {
        float side = k == 0 ? -1.0f : 1.0f;
        Vec3 shoulder(9.2f * side, shoulderY - 1.5f, neck.z + 0.5f);
        // handReach is a z coordinate, so a negative value reaches forward.
        Vec3 hand(3.5f * side, handHeight + 1.2f, handReach);
        Vec3 wrist = hand + Vec3(0.6f * side, 0.4f, 4.5f);
        // Starts from the midpoint of shoulder and wrist, then drops 4 and moves back 3 so the arm
        // bends. Seated with handHeight 28, y is (42.5 + 29.6) / 2 - 4 = 32.05. Bone lengths
        // follow from the hand position; they aren't fixed.
        Vec3 elbow(11.0f * side, (shoulder.y + wrist.y) * 0.5f - 4.0f, (shoulder.z + wrist.z) * 0.5f + 3.0f);
        Vec3 tip = hand + Vec3(-0.2f * side, -0.8f, -3.0f);
        handsSum += hand;

        std::string base = prefix + ".arm" + sideName[k];
        f.upperArm[k] = s.group(f.root, base + "1", translation(shoulder));
        // Relative to the shoulder, because the forearm is a child of the upper arm.
        f.foreArm[k] = s.group(f.upperArm[k], base + "2", translation(elbow - shoulder));
        // The tube points are in the root's frame, so the sleeve hangs from the root and not from
        // a bone. It blends half and half at the elbow and ends 30% down the forearm.
        skinnedTube(s, f.root, base + ".sleeve", style.shirt,
                    {shoulder, lerp(shoulder, elbow, 0.5f), elbow, lerp(elbow, wrist, 0.3f)},
                    {3.1f, 2.9f, 2.6f, 2.4f}, {0, 0, 0.5f, 1}, f.upperArm[k], f.foreArm[k]);
        // Starts at 20% of the forearm, inside the wider sleeve, which hides the join. Full
        // forearm weight keeps wrist and hand rigid.
        skinnedTube(s, f.root, base + ".skin", style.skin,
                    {lerp(elbow, wrist, 0.2f), lerp(elbow, wrist, 0.6f), wrist, hand, tip},
                    {2.1f, 1.9f, 1.6f, 2.0f, 1.3f}, {1, 1, 1, 1, 1}, f.upperArm[k], f.foreArm[k]);
    }
    f.handsWorld = transformPoint(f.root->nodeWorldMatrix(), handsSum * 0.5f);
    return f;
}

// Replaces the arms' rotation tracks. It reseeds the shared generator, so the same seed repeats
// the same strokes and later random draws continue from it. strokePeriod must be positive or the
// stroke loop never advances.
void animateTyping(Figure& f, float t0, float t1, float strokePeriod, float strength, uint32_t seed) {
    seedRandom(seed);
    for (int k = 0; k < 2; ++k) {
        std::vector<std::pair<float, float>> angles{{t0, 0.0f}};
        // The second hand starts half a stroke later, each with up to a quarter stroke of jitter:
        // from t0 = 100 with period 4, the left starts in 100..101 and the right in 102..103.
        float t = t0 + strokePeriod * (k * 0.5f + 0.25f * random01());
        // A peak comes at most 1.3 * 0.45 = 0.585 periods after its start, so this test keeps it
        // before the closing key at t1 and the keys stay in time order.
        while (t + strokePeriod < t1) {
            float lift = strength * randomRange(0.35f, 1.0f);
            float p = strokePeriod * randomRange(0.7f, 1.3f);
            angles.push_back({t, 0.0f});
            angles.push_back({t + p * 0.45f, lift});
            t += p;
            // Now and then a pause, as when reading the screen.
            if (random01() < 0.08f) t += strokePeriod * randomRange(2, 6);
        }
        angles.push_back({t1, 0.0f});
        // Positive angles about X raise the hand. The arm groups have no rotation of their own, so
        // angle 0 is the pose they were built in.
        f.foreArm[k]->rotationTrack = angleTrack(Vec3(1, 0, 0), angles);
        f.upperArm[k]->rotationTrack = swing(Vec3(0, 0, 1), t0, t1, strokePeriod * 9, 0.03f, k * 1.7f);
    }
    // A head track set earlier is kept, while animateNod overwrites one, so the nod wins whichever
    // is called first.
    if (!f.head->rotationTrack)
        f.head->rotationTrack = swing(Vec3(0, 1, 0), t0, t1, strokePeriod * 23, 0.12f);
}

void animateNod(Figure& f, float t0, float t1, float period, float amplitude) {
    std::vector<std::pair<float, float>> angles;
    // The small tolerance keeps the last nod when rounding puts its end just past t1. From 0 to 40
    // with period 10, nods start at 0, 10, 20 and 30. The period must be positive.
    for (float t = t0; t + period <= t1 + 1e-3f; t += period) {
        angles.push_back({t, 0.0f});
        // Negative angles tip the face down, since it looks along -Z. The dip takes 30% of the
        // period and the slower return ends at the next key.
        angles.push_back({t + period * 0.3f, -amplitude});
    }
    angles.push_back({t1, 0.0f});
    f.head->rotationTrack = angleTrack(Vec3(1, 0, 0), angles);
}

} // namespace scenegen
