// The portrait scene: an animated scene in bluish fog inside a 512 x 512
// view in the middle of the window, over the portrait picture painted at
// 25 % over the last frame (so whatever moves leaves trails), with a sheet of
// rippling water at the scene's anchor "Point01". Bass beats drop into the
// middle of the water and strong ones jolt the camera. The scene restarts
// about every 6.7 s, through "Camera03" from the first restart on. Hands over
// to the flowers once the music passes 216000 ms.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "effects/effects.h"
#include "music/music.h"

#include "glapi/glapi.h"

#include <memory>

DemoPart portraitScenePart;

namespace {

constexpr const char* kScenePath = "sce.dat|test03.sce";
constexpr const char* kFirstCameraName = "Camera05";
constexpr const char* kLoopCameraName = "Camera03";
constexpr const char* kWaterAnchorName = "Point01";
constexpr int32_t kHandOverMs = 216000;

// Window pixels, origin bottom left: 512 x 512 in the middle of 800 x 600.
constexpr int32_t kViewX = 144, kViewY = 44, kViewSize = 512;

struct PortraitScene {
    std::unique_ptr<Scene> scene;
    std::unique_ptr<WaterSurface> water; // made last in load: set only when everything loaded
    Camera* firstCamera = nullptr;       // "Camera05"
    Camera* loopCamera = nullptr;        // "Camera03"
    SceneObject* waterAnchor = nullptr;  // "Point01"
    Camera* camera = nullptr;            // the one render sets up; its roll and fov wander with the beats
    float partTime = 0;                  // scene time; never reset by init
};
PortraitScene portrait;

// A random number from -x to x.
float randomSpread(float x) { return x * float(randomInt()) * 0.00006103702f - x; }

void load() {
    PortraitScene& p = portrait;
    p.scene = loadPartScene(kScenePath);
    if (!p.scene) return;
    // A camera of another class counts as missing: its fov is changed here.
    p.firstCamera = dynamic_cast<Camera*>(p.scene->findByName(kFirstCameraName));
    if (!p.firstCamera) {
        reportMissingObject(kScenePath, kFirstCameraName);
        return;
    }
    p.loopCamera = dynamic_cast<Camera*>(p.scene->findByName(kLoopCameraName));
    if (!p.loopCamera) {
        reportMissingObject(kScenePath, kLoopCameraName);
        return;
    }
    p.waterAnchor = p.scene->findByName(kWaterAnchorName);
    if (!p.waterAnchor) {
        reportMissingObject(kScenePath, kWaterAnchorName);
        return;
    }

    p.water = std::make_unique<WaterSurface>("quarm_bg.bmp", 40, 40, 1, 0.95f, 0);
    enableSpectrum();
}

void unload() {
    PortraitScene& p = portrait;
    p.camera = p.firstCamera = p.loopCamera = nullptr;
    p.waterAnchor = nullptr;
    p.scene.reset();
    p.water.reset();
}

// Also called again by a late "s4start": the camera starts over from
// "Camera05", the part time goes on.
void init() {
    PortraitScene& p = portrait;
    initRenderState();
    if (!p.water) return;
    registerLights(p.scene.get());
    p.camera = p.firstCamera;
    p.water->localMatrix = p.waterAnchor->localMatrix;
    setBackgroundImage(*currentRenderSettings, "quarm.tga");
    setSpectrumBand(20, 200);
}

int32_t update() {
    PortraitScene& p = portrait;
    if (!p.water || !p.camera) return 0;

    // The scene sees 0.5 units per step: 10 per second before animate, 5
    // after. The first restart comes on the 201st step.
    p.partTime += framePeriod * 0.001f * 10;
    if (p.partTime > 100) {
        p.camera = p.loopCamera;
        p.partTime = 0;
    }
    p.scene->animate(p.partTime);
    p.partTime += framePeriod * 0.001f * 5;

    WaterSurface& water = *p.water;
    const float level = beatLevel();
    if (level > 0) {
        const int32_t w = water.simulationWidth(), h = water.simulationHeight();
        const size_t centre = size_t(w / 2 + w * (h / 2));
        if (centre < water.heights.size()) water.heights[centre] = -level;
    }
    // The jolts add up: the camera wanders over the part.
    if (level > spectrumPeak * 0.5f) {
        p.camera->roll += level * randomSpread(0.5235987f);
        p.camera->fov += randomSpread(level * 0.25f);
    }
    water.animate(0);

    MusicTime = musicStreamTime(musicStream);
    if (MusicTime > kHandOverMs) {
        handOver(&flowersPart);
        presentBlackFrame();
    }
    return 0;
}

void render() {
    PortraitScene& p = portrait;
    if (!p.water || !p.camera) return;

    // Only the view is painted; the rest of the window keeps what the
    // hand-over left there.
    RenderSettings& s = *currentRenderSettings;
    s.viewportX = kViewX;
    s.viewportY = kViewY;
    s.viewportWidth = kViewSize;
    s.viewportHeight = kViewSize;
    s.backgroundColor = Color4(0.55f, 0.55f, 1, 0.25f);
    s.fogMode = GL_EXP;
    s.fogDensity = 0.0025f;
    applyRenderSettings(s);
    clearView(s);

    setupCamera(p.camera);
    setupLights();
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);

    // Opaque pass only; the water is transparent and draws itself in any
    // pass, after the scene, with the blend function clearView left.
    p.scene->draw(0, 0);
    p.water->draw(0, 0);

    presentFrame();
}

} // namespace

PortraitView portraitView() {
    const PortraitScene& p = portrait;
    PortraitView view{};
    view.partTime = p.partTime;
    view.cameraName = p.camera ? p.camera->name : "";
    view.roll = p.camera ? p.camera->roll : 0;
    view.fov = p.camera ? p.camera->fov : 0;
    view.water = p.water.get();
    return view;
}

void registerPortraitScenePart() { registerPart(&portraitScenePart, load, unload, init, update, render); }
