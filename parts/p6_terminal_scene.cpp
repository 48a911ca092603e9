// The terminal scene: the scene drawn as a kaleidoscope, twelve copies turned
// about the root's origin, and a second kaleidoscope shifted away from the
// first, over a white wash that leaves trails. The root's animation swings
// between its times 0 and 100 every four seconds while the camera moves on;
// a green number in the lower left shows the animation time drawn. Hands
// over to the greetings once the music passes 272000 ms; it plays once per
// run.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "image/image.h"
#include "music/music.h"
#include "render/render.h"

#include "glapi/glapi.h"

#include <array>
#include <cmath>
#include <memory>

DemoPart terminalScenePart;

namespace {

constexpr const char* kScenePath = "sce.dat|boxar.sce";
constexpr const char* kCameraName = "camera01";
constexpr int32_t kHandOverMs = 272000;
constexpr int32_t kAnimatorCount = 3;

// Swings an object's animation between its times 0 and 100.
struct SceneAnimator {
    SceneObject* object = nullptr; // not owned
    float angle = 0;               // phase, radians
    float angleStep = 0;           // radians per step
    uint8_t active = 0;            // only an active animator steps
};

struct TerminalScene {
    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr; // "camera01"
    // "fixedsys.tga", borrowed: the texture sets own it (the intro's
    // figures draw with it too) and delete it in freeTextureSets.
    uint32_t fontTexture = 0;
    BitmapFont font;
    SceneAnimator animators[kAnimatorCount]; // all drive the root; only the first is made active
    float partTime = 0;                      // never reset: the camera's path goes on
};
TerminalScene terminal;

// Part time per step: twice the step length in seconds (0.0667), fixed at
// program start.
const float timeStep = 2 * framePeriod / 1000;

// 50 - 50 cos(angle), through the C library's sine: 0 up to 100 and back in
// 120 steps.
double swingTime(float angle) { return 50 + 50 * std::sin(double(angle) - 1.570796); }

void stepAnimator(SceneAnimator& animator) {
    if (!animator.active) return;
    animator.angle += animator.angleStep;
    animator.object->animate(float(swingTime(animator.angle)));
}

// The eleven turns after the unturned copy; each is applied before the
// object's own matrix, so every copy turns about the object's origin.
const std::array<Mat4, 11>& kaleidoscopeTurns() {
    static const std::array<Mat4, 11> turns = [] {
        const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), minusZ(0, 0, -1);
        const float quarter = 1.570796f, half = 3.141592f, threeQuarters = 4.712388f;
        const Mat4 halfY = rotationAxisAngle(y, half);
        return std::array<Mat4, 11>{
            rotationAxisAngle(x, quarter),
            rotationAxisAngle(x, half),
            rotationAxisAngle(x, threeQuarters),
            halfY,
            product(halfY, rotationAxisAngle(x, quarter)),
            product(halfY, rotationAxisAngle(x, half)),
            product(halfY, rotationAxisAngle(x, threeQuarters)),
            product(halfY, rotationAxisAngle(z, quarter)),
            rotationAxisAngle(z, quarter),
            product(halfY, rotationAxisAngle(minusZ, quarter)),
            rotationAxisAngle(minusZ, quarter),
        };
    }();
    return turns;
}

// Transparent pass only, depth test off: the copies blend over one another
// in drawing order. Leaves the object's localMatrix as it found it.
void drawKaleidoscope(SceneObject& object) {
    const Mat4 entry = object.localMatrix;
    setupLights();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    object.draw(1, 0);
    for (const Mat4& turn : kaleidoscopeTurns()) {
        object.localMatrix = product(entry, turn);
        object.draw(1, 0);
    }
    object.localMatrix = entry;
}

void load() {
    TerminalScene& t = terminal;
    getTexture("fixedsys.tga", &t.fontTexture, GL_RGB);
    t.font.texture = t.fontTexture;

    t.scene = loadPartScene(kScenePath);
    if (!t.scene) return;
    t.camera = dynamic_cast<Camera*>(t.scene->findByName(kCameraName));
    if (!t.camera) {
        reportMissingObject(kScenePath, kCameraName);
    }
}

void unload() {
    TerminalScene& t = terminal;
    t.fontTexture = 0;
    t.font.texture = 0;
    for (SceneAnimator& animator : t.animators) animator = SceneAnimator();
    t.camera = nullptr;
    t.scene.reset();
}

void init() {
    TerminalScene& t = terminal;
    initRenderState();
    if (!t.camera) return;
    registerLights(t.scene.get());

    for (SceneAnimator& animator : t.animators) {
        animator.object = t.scene.get();
        animator.angle = 0;
        animator.angleStep = framePeriod / 1000 * 1.570796f;
        animator.active = 0;
    }
    t.animators[0].active = 1;

    setGlyphSize(t.font, 3, 4.5f);
    t.font.texture = t.fontTexture;
    t.font.color = Color4(1, 1, 1, 1);
}

int32_t update() {
    TerminalScene& t = terminal;
    if (!t.camera) return 0;

    t.partTime += timeStep;
    for (SceneAnimator& animator : t.animators) stepAnimator(animator);
    // 4 animation units per second.
    t.camera->animate(t.partTime * 2);

    MusicTime = musicStreamTime(musicStream);
    if (MusicTime > kHandOverMs) {
        handOver(&greetingsPart);
        presentBlackFrame();
    }
    return 0;
}

void render() {
    TerminalScene& t = terminal;
    // Every frame starts from the start-up state: no lights bound, no lighting.
    initRenderState();
    if (!t.camera) return;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    begin2DPercent();
    t.font.color = Color4(0.2f, 1, 0.2f, 1);
    // The animation time drawn, printed before the wash covers it by 20 %.
    printText3D(t.font, Vec3(10, 10, 0), "%f", swingTime(t.animators[0].angle));
    end2D();

    currentRenderSettings->backgroundColor = Color4(1, 1, 1, 0.2f);
    clearView(*currentRenderSettings);

    setupCamera(t.camera);
    setupLights();
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);

    Scene& root = *t.scene;
    drawKaleidoscope(root);
    // The shift is made afresh each frame, never built up.
    const Mat4 rootMatrix = root.localMatrix;
    root.localMatrix = product(rootMatrix, translation(Vec3(-40, 50, 400)));
    drawKaleidoscope(root);
    root.localMatrix = rootMatrix;

    presentFrame();
}

} // namespace

TerminalView terminalView() {
    const TerminalScene& t = terminal;
    TerminalView view{};
    view.partTime = t.partTime;
    view.shownTime = float(swingTime(t.animators[0].angle));
    for (int32_t i = 0; i < kAnimatorCount; i++) {
        view.animatorAngle[i] = t.animators[i].angle;
        view.animatorActive[i] = t.animators[i].active != 0;
    }
    view.scene = t.scene.get();
    view.camera = t.camera;
    return view;
}

void registerTerminalScenePart() { registerPart(&terminalScenePart, load, unload, init, update, render); }
