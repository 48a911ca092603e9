// The data scene: an animated scene in an 800 x 440 letterbox under a
// tinted camera, a shimmer of bands behind it, blue frame bars, fading
// captions with an arrow, white flashes on the bass markers, and a screen
// object that shows the hidden message's live picture. It runs on its own
// clock (scene time, 0.2 per step), ends in white with the letterbox opening
// to the full window, and hands over to the hidden message after 2,500 steps.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "effects/effects.h"
#include "image/image.h"
#include "music/music.h"

#include "glapi/glapi.h"

#include <cstring>
#include <memory>

DemoPart dataScenePart;
DataSceneScreen dataSceneScreen;

namespace {

constexpr const char* kScenePath = "sce.dat|data_scenen.sce";
constexpr const char* kCameraName = "Camera01";
constexpr const char* kScreenName = "viktig_grej";

// Slot shown at caption step s: (s + 1) / 2.
constexpr char kCaptions[6][40] = {
    "", "This is a coder", "This is a coder", "This is a coder", "This is a musician", "And this is a demo",
};

constexpr int32_t kCaptionSteps = 11;
// Scene time after which step s moves on to s + 1; negative: never.
constexpr float kCaptionThreshold[kCaptionSteps] = {85, 95, 130, 140, 165, 175, 242, 252, 450, 480, -1};
// Caption alpha change while at step s, per second of show time.
constexpr float kCaptionFade[kCaptionSteps] = {0, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};

// Scene times (6 units per second of show time).
constexpr float kFlashInEnd = 5;      // the opening white has faded by then
constexpr float kFadeOutStart = 495;  // the closing white and the opening letterbox begin
constexpr float kScreenOnAfter = 350; // the live screen shows from just above this...
constexpr float kScreenOffAt = 495;   // ...until this
constexpr float kHandOverAt = 500;

// Letterbox in window pixels: 80-pixel bars above and below.
constexpr int32_t kBarHeight = 80;
constexpr int32_t kBoxHeight = 440;

struct DataScene {
    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr;           // "Camera01" of the scene
    MeshObject* screenObject = nullptr; // "viktig_grej"; has a material
    NoiseTexture shimmer;               // Rows, GL_ALPHA, 64
    uint32_t frameTexture = 0;          // "blue_frame.tga"; owned by the texture sets
    uint32_t arrowTexture = 0;          // "pil.tga"; owned by the texture sets
    BitmapFont captionFont;
    float sceneTime = 0; // never reset: the part plays once per run
    // Opacity of the white cover over the letterbox. 1, not 0: the frame drawn
    // in the step that hands over to this part comes before its first update,
    // and the part starts from white.
    float flash = 1;
    float captionAlpha = 0;  // 0..1
    int32_t captionStep = 0; // 0..10
};
DataScene dataScene;

void load() {
    DataScene& d = dataScene;
    d.scene = loadPartScene(kScenePath);
    if (!d.scene) return;
    // Looked up here rather than in init so that a scene without them stops
    // the show before it starts. A wrong kind counts as missing: the camera
    // carries the colour filter, the screen needs a material to take the
    // live texture.
    d.camera = dynamic_cast<Camera*>(d.scene->findByName(kCameraName));
    if (!d.camera) {
        reportMissingObject(kScenePath, kCameraName);
        return;
    }
    d.screenObject = dynamic_cast<MeshObject*>(d.scene->findByName(kScreenName));
    if (!d.screenObject || !d.screenObject->material) {
        d.screenObject = nullptr;
        reportMissingObject(kScenePath, kScreenName);
        return;
    }

    d.shimmer.create(NoiseTexture::Rows, GL_ALPHA, 64);
    createBlankTexture(&dataSceneScreen.texture, 64, 64, GL_RGB);
}

void unload() {
    DataScene& d = dataScene;
    d.shimmer.release();
    if (dataSceneScreen.texture != 0) deleteTexture(&dataSceneScreen.texture);
    d.camera = nullptr;
    d.screenObject = nullptr;
    d.scene.reset();
}

void syncCallback(MusicStream*, const char* name, int32_t, void*) {
    if (!name) return;
    if (std::strcmp(name, "s2firstbass") == 0 || std::strcmp(name, "s2secbass") == 0 ||
        std::strcmp(name, "s2bass") == 0)
        dataScene.flash = 1;
}

void init() {
    DataScene& d = dataScene;
    setMusicSyncCallback(musicStream, syncCallback, nullptr);
    initRenderState();
    if (d.scene) registerLights(d.scene.get());

    RenderSettings& s = defaultRenderSettings;
    s.viewportX = 0;
    s.viewportY = kBarHeight;
    s.viewportWidth = 800;
    s.viewportHeight = kBoxHeight;
    s.backgroundColor = Color4(0.55f, 0.55f, 1.0f, 0.45f);
    s.fogMode = GL_EXP;
    s.fogDensity = 0.0035f;
    applyRenderSettings(s);

    if (d.camera) {
        d.camera->colorOffset = Vec3(0.25f, 0, 0.1f);
        d.camera->colorFactor = Vec3(0.75f, 0.75f, 1.0f);
    }
    if (d.screenObject) d.screenObject->material->textureRgb = dataSceneScreen.texture;

    d.shimmer.color = Color4(1, 1, 1, 0.1f);
    d.shimmer.low = 0.1f;
    d.shimmer.high = 1.0f;
    d.shimmer.scale = 18.0f;
    d.shimmer.speed = 0.8f;

    // The wrap mode belongs to the texture, so each is bound before it is set.
    getTexture("blue_frame.tga", &d.frameTexture, GL_RGB);
    bindTexture(&d.frameTexture);
    setTextureWrap(GL_CLAMP);
    getTexture("pil.tga", &d.arrowTexture, GL_RGB);
    bindTexture(&d.arrowTexture);
    setTextureWrap(GL_CLAMP);

    d.captionFont = BitmapFont();
    getTexture("tahoma.bold.emboss.tga", &d.captionFont.texture, GL_RGB);
    d.captionFont.glyphWidth = 60;
    d.captionFont.glyphHeight = 50;
    setSpacing(d.captionFont, 0.65f, 0.65f);
    d.captionFont.color = Color4(1, 1, 0, 0); // invisible until the caption alpha rises

    // The bars outside the letterbox are never drawn: the frame drawn before
    // the first update must already find them black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void advanceCaption(DataScene& d) {
    const float threshold = kCaptionThreshold[d.captionStep];
    if (threshold >= 0 && d.sceneTime > threshold) d.captionStep++;
    d.captionAlpha += kCaptionFade[d.captionStep] * (framePeriod / 1000);
    if (d.captionAlpha > 1)
        d.captionAlpha = 1;
    else if (d.captionAlpha < 0)
        d.captionAlpha = 0;
}

// From the scene time before this step's advance.
void updateFlashAndLetterbox(DataScene& d) {
    const float t = d.sceneTime;
    if (t < kFlashInEnd) {
        const float k = 1 - t / kFlashInEnd;
        d.flash = k * k;
    } else if (t > kFadeOutStart) {
        const float k = (t - kFadeOutStart) / 5;
        const float e = k * k;
        d.flash = e;
        // Reaches OpenGL when the render's camera set-up applies the settings.
        defaultRenderSettings.viewportY = int32_t((1 - e) * float(kBarHeight));
        defaultRenderSettings.viewportHeight = int32_t(e * float(600 - kBoxHeight) + float(kBoxHeight));
    } else {
        // A bass flash set by the sync callback lasts for one frame.
        d.flash = 0;
    }
}

int32_t update() {
    DataScene& d = dataScene;
    if (d.sceneTime == 0) presentBlackFrame(); // both buffers start black
    advanceCaption(d);
    updateFlashAndLetterbox(d);
    d.sceneTime += framePeriod / 1000 * 6;
    if (d.scene) d.scene->animate(d.sceneTime);
    d.shimmer.step();

    if (d.sceneTime > kScreenOnAfter) dataSceneScreen.on = 1;
    if (d.sceneTime >= kScreenOffAt) dataSceneScreen.on = 0;
    if (d.sceneTime >= kHandOverAt) handOver(&hiddenMessagePart);
    // Every step, from this part's first on: the hidden message's tube is
    // already moving when it takes over.
    hiddenMessagePart.update();
    return 0;
}

void render() {
    DataScene& d = dataScene;
    if (!d.scene || !d.camera) return;
    if (dataSceneScreen.on) hiddenMessagePart.render();

    setupCamera(d.camera);
    // Letterbox viewport and translucent background: a depth clear and a
    // blue wash over the last picture.
    clearView(*currentRenderSettings);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    d.shimmer.draw();
    glDisable(GL_BLEND);

    setupLights();
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    d.scene->draw(0, 0);
    d.scene->draw(1, 0);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);

    begin2D(800, float(kBoxHeight), 1);
    bindTexture(&d.frameTexture);
    setColorRGBA(1, 1, 1, 1);
    drawTexturedRect(1, 1, -1, -1, 0, 0, 800, 20); // half a turn, along the bottom
    drawTexturedRect(0, 0, 1, 1, 0, float(kBoxHeight - 20), 800, 20);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    d.captionFont.color.a = d.captionAlpha;
    printText(d.captionFont, 50, 390, "%s", kCaptions[(d.captionStep + 1) / 2]);
    // In the colour the caption left current, so the arrow fades with it.
    bindTexture(&d.arrowTexture);
    drawTexturedRect(0, 0, 1, 1, 80, 240, 100, 100);

    if (d.flash > 0) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, d.flash); // not through the colour filter: pure white
        drawTexturedRect(0, 0, 1, 1, 0, 0, 800, float(kBoxHeight));
        glEnable(GL_TEXTURE_2D);
    }

    end2D();
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glDisable(GL_BLEND);
    presentFrame();
}

} // namespace

DataSceneView dataSceneView() {
    const DataScene& d = dataScene;
    return DataSceneView{d.sceneTime, d.flash, d.captionAlpha, d.captionStep};
}

void registerDataScenePart() { registerPart(&dataScenePart, load, unload, init, update, render); }
