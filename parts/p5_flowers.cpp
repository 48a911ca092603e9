// Flowers and water: an animated scene of flowers above rippling water in
// blue-grey fog, seen through the scene's animated camera. Two glowing
// sprites follow the scene's flying objects, and every bass beat strikes the
// water at three points. Hands over to the terminal scene once the music
// passes 249000 ms; it plays once per run.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "effects/effects.h"
#include "image/image.h"
#include "music/music.h"

#include "glapi/glapi.h"

#include <memory>

DemoPart flowersPart;

namespace {

constexpr const char* kScenePath = "sce.dat|Blommor.sce";
constexpr const char* kCameraName = "camera01";
constexpr const char* kFirstFlyName = "fluga01";
constexpr const char* kSecondFlyName = "fluga02";
constexpr const char* kWaterAnchorName = "planpunkt";
constexpr int32_t kHandOverMs = 249000;

// Cells of the 40 x 40 height field struck on a beat (row * 40 + column)
// and the factor on the beat level.
struct Strike {
    size_t cell;
    float depth;
};
constexpr Strike kStrikes[3] = {{1210, -18}, {820, -12}, {410, -18}};

struct Flowers {
    uint32_t spriteTexture = 0; // "particle03.tga"; owned by the texture sets, 0 draws untextured
    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr;             // "camera01"
    SceneObject* firstFly = nullptr;      // "fluga01"
    SceneObject* secondFly = nullptr;     // "fluga02"
    SceneObject* waterAnchor = nullptr;   // "planpunkt"
    std::unique_ptr<WaterSurface> water;  // made once everything else loaded
    ParticleSystem fireflies;             // three slots from init; the third stays dark
    float partTime = 0;                   // never reset: the part plays once per run
};
Flowers flowers;

// Part time per step: twice the step length in seconds (0.0667), fixed at
// program start.
const float timeStep = 2 * framePeriod / 1000;

void load() {
    Flowers& f = flowers;
    getTexture("particle03.tga", &f.spriteTexture, GL_RGB);

    f.scene = loadPartScene(kScenePath);
    if (!f.scene) return;
    f.camera = dynamic_cast<Camera*>(f.scene->findByName(kCameraName));
    if (!f.camera) {
        reportMissingObject(kScenePath, kCameraName);
        return;
    }
    f.firstFly = f.scene->findByName(kFirstFlyName);
    if (!f.firstFly) {
        reportMissingObject(kScenePath, kFirstFlyName);
        return;
    }
    f.secondFly = f.scene->findByName(kSecondFlyName);
    if (!f.secondFly) {
        reportMissingObject(kScenePath, kSecondFlyName);
        return;
    }
    f.waterAnchor = f.scene->findByName(kWaterAnchorName);
    if (!f.waterAnchor) {
        reportMissingObject(kScenePath, kWaterAnchorName);
        return;
    }

    f.water = std::make_unique<WaterSurface>("water.bmp", 40, 40, 1, 0.95f, 0);
}

// Frees what load made. Nothing draws after unload.
void unload() {
    Flowers& f = flowers;
    f.camera = nullptr;
    f.firstFly = f.secondFly = f.waterAnchor = nullptr;
    f.water.reset();
    f.scene.reset();
    f.fireflies = ParticleSystem();
}

void init() {
    Flowers& f = flowers;
    initRenderState();
    if (!f.water) return;
    registerLights(f.scene.get());
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);

    // The fog takes the background colour that render sets.
    currentRenderSettings->fogMode = GL_EXP2;
    currentRenderSettings->fogDensity = 0.0002f;

    f.water->localMatrix = f.waterAnchor->localMatrix;
    glDisable(GL_BLEND);
    f.water->material.emission = Color4(0.2f, 0.2f, 0.2f, 1);
    f.fireflies.setUp(3, Vec3(40, 40, 0), f.spriteTexture);
}

int32_t update() {
    Flowers& f = flowers;
    if (!f.water) return 0;

    // Assignments on every step: between beats the struck cells are held flat.
    const float beat = beatLevel();
    for (const Strike& strike : kStrikes)
        if (strike.cell < f.water->heights.size()) f.water->heights[strike.cell] = strike.depth * beat;

    // 14 animation units per second.
    f.partTime += timeStep;
    f.scene->animate(f.partTime * 7);
    f.camera->animate(f.partTime * 7);

    if (f.fireflies.particles.size() >= 2) {
        Particle* slots = f.fireflies.particles.data();
        slots[0].position = f.secondFly->nodeWorldMatrix().axis(3);
        slots[0].color = Color4(0.6f, 0.4f, 0.9f, 1);
        slots[1].position = f.firstFly->nodeWorldMatrix().axis(3);
        slots[1].color = Color4(1, 0.4f, 0.4f, 1);
    }

    f.water->animate(0);

    MusicTime = musicStreamTime(musicStream);
    if (MusicTime > kHandOverMs) handOver(&terminalScenePart);
    return 0;
}

void render() {
    Flowers& f = flowers;
    if (!f.water) return;

    // A 20 % wash of the background over the last frame.
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    currentRenderSettings->backgroundColor = Color4(0.4f, 0.4f, 0.6f, 0.2f);
    clearView(*currentRenderSettings);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    setupCamera(f.camera);
    setupLights();

    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_BLEND);
    // Opaque pass only: transparent flowers are not drawn here.
    f.water->draw(0, 0);
    f.scene->draw(0, 0);

    // The fireflies glow through whatever stands in front of them.
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glDisable(GL_FOG);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    f.fireflies.draw();
    glDepthMask(GL_TRUE);

    glEnable(GL_FOG);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    presentFrame();
}

} // namespace

FlowersView flowersView() {
    const Flowers& f = flowers;
    FlowersView view{};
    view.partTime = f.partTime;
    view.water = f.water.get();
    view.fireflies = &f.fireflies;
    view.firstFly = f.firstFly;
    view.secondFly = f.secondFly;
    return view;
}

void registerFlowersPart() { registerPart(&flowersPart, load, unload, init, update, render); }
