// The intro, and the show's loader part: its load puts up the splash, starts
// the sound and loads the texture sets before every other part loads; its
// init starts the music. It plays a slowly animated scene that fades in from
// black under its camera's colour filter, a code listing scrolling up the
// left side, ten texts that appear on the music's markers and drift apart as
// they fade, a picture rising at the right edge near the end, bands of noise
// over everything and the frame statistics. "s2start" hands over to the data
// scene.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "data/data.h"
#include "effects/effects.h"
#include "image/image.h"
#include "music/music.h"

#include "glapi/glapi.h"
#include "gles/gles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

DemoPart introPart;

namespace {

constexpr const char* kScenePath = "sce.dat|alv_scene03.sce";
constexpr const char* kCameraName = "camera01";
constexpr const char* kScrollPath = "sce.dat|scrollkod.txt";
constexpr const char* kMusicPath = "music.wav";
constexpr const char* kHandOverMarker = "s2start";

constexpr int32_t kSlotCount = 10;
constexpr int32_t kScrollVisibleLines = 150; // lines from the current one that the render considers

constexpr const char* kSlotText[kSlotCount] = {
    "thIs iS a FloATiNG tExt!",
    "your mind is an orange",
    "the universe is an ocean",
    "love",
    "h\na\nt\ne",
    "do you know what we want?",
    "!!! We Know !!!",
    ".... but for now ....",
    "Tarmi Presents:",
    "plinthador",
};

// One floating text. x and y are in the 100 x 100 overlay space.
struct TextSlot {
    BitmapFont font; // its own colour; alpha above 1 stays saturated for longer
    bool active = false;
    float phase = 0; // radians, of the echo's bobbing
    const char* text = nullptr;
    int32_t x = 50;
    int32_t y = 80;
    float spacingGrowth = 0;     // added to font.spacing per step
    float lineSpacingGrowth = 0; // added to font.lineSpacing per step
};

struct Intro {
    std::unique_ptr<Scene> scene;
    Camera* camera = nullptr; // "camera01" of the scene
    BitmapFont statsFont;
    BitmapFont scrollFont;
    TextSlot slots[kSlotCount];
    uint32_t armTexture = 0; // owned by the texture sets
    NoiseTexture noise;      // Rows, GL_LUMINANCE, 32 texels
    std::vector<std::string> scrollLines;
    float sceneTime = 0;      // 0..100, 0.1 per step
    float scrollPosition = 0; // index of the top line, 0.1 per step; never reset
    float armY = 0;           // overlay units, 1.6 per drawn frame; never reset
    bool fadeGreenBlue = false;
    bool fadeRed = false;
    bool armVisible = false;
};
Intro intro;

void resetSlot(TextSlot& slot) {
    setGlyphSize(slot.font, 6, 8);
    setSpacing(slot.font, 0.2f, 1.0f);
    slot.font.color = Color4(1, 1, 1, 1);
    slot.font.alignX = 1;
    slot.active = false;
    slot.phase = 0;
    slot.x = 50;
    slot.y = 80;
    slot.spacingGrowth = 0;
    slot.lineSpacingGrowth = 0;
}

void drawSplash() {
    setColorRGBA(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    uint32_t splash = 0;
    loadTexture("gfx.dat|splash.bmp", &splash, GL_RGB);
    begin2DPercent();
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);
    if (splash != 0) deleteTexture(&splash);
    end2D();
    presentFrame();
}

// The whole file as lines; false when it can't be opened. Reads at most the
// stream's size, and grows the buffer only by what really arrives: a
// compressed member's size comes from its header.
bool loadScrollText(Intro& in) {
    std::unique_ptr<Stream> stream(openStream(kScrollPath, OPEN_READ));
    if (!stream) return false;
    const int32_t size = stream->size();
    std::vector<char> text;
    char chunk[4096];
    while (int32_t(text.size()) < size) {
        const int32_t want = std::min(int32_t(sizeof chunk), size - int32_t(text.size()));
        const int32_t got = stream->read(chunk, want);
        if (got <= 0) break;
        text.insert(text.end(), chunk, chunk + std::min(got, want));
    }
    in.scrollLines = splitTextLines(text.data(), text.size());
    return true;
}

void load() {
    Intro& in = intro;
    drawSplash();

    soundInit(44100, 32, 0);
    soundSetFileCallbacks(fileOpen, fileClose, fileRead, fileSeek, fileTell);
    musicStream = openMusicStream(kMusicPath, MUSIC_LOOP_NORMAL | MUSIC_STEREO, 0);
    // Every part's hand-over waits for the music's position or markers.
    if (!musicStream) {
        reportLoadFailure(soundErrorText());
        return;
    }
    // Without it the intro never hands over while the music loops.
    if (!musicHasMarker(musicStream, kHandOverMarker)) {
        char message[160];
        std::snprintf(message, sizeof message, "Music \"%s\" has no marker \"%s\"", kMusicPath,
                      kHandOverMarker);
        reportLoadFailure(message);
        return;
    }
    setStepHook(deliverMusicMarkers);

    int32_t formats[1] = {GL_RGB};
    if (loadTextureSets("gfx.dat|", formats, 1) == 0) {
        // Without a single image every part would draw white boxes: a
        // missing or broken gfx.dat stops the show, named.
        reportCantLoad("gfx.dat", listingFailureCause("gfx.dat|"));
        return;
    }

    getTexture("fixedsys.tga", &in.statsFont.texture, GL_RGB);
    getTexture("c64.tga", &in.scrollFont.texture, GL_RGB);
    getTexture("quarm-arm.tga", &in.armTexture, GL_RGB);
    for (TextSlot& slot : in.slots) getTexture("fontPres.tga", &slot.font.texture, GL_RGB);

    in.scene = loadPartScene(kScenePath);
    if (!in.scene) return;
    // A wrong kind counts as missing: the camera carries the colour filter.
    in.camera = dynamic_cast<Camera*>(in.scene->findByName(kCameraName));
    if (!in.camera) {
        reportMissingObject(kScenePath, kCameraName);
        return;
    }

    if (!loadScrollText(in)) {
        reportCantLoad(kScrollPath, openFailureCause(kScrollPath));
        return;
    }
    // The GL ES back end's programs for the whole show start compiling
    // while the other parts load.
    glesPrepareShowPrograms();
}

void unload() {
    Intro& in = intro;
    std::vector<std::string>().swap(in.scrollLines);
    in.noise.release();
    in.camera = nullptr;
    in.scene.reset();
}

// How a marker "s1textN" starts slot N-1: the slot is reset, then takes
// these values. The defaults are the reset's.
struct TextCue {
    const char* marker;
    int32_t x, y;                  // overlay units
    float glyphWidth, glyphHeight;
    float spacing, lineSpacing;
    Color4 color;                  // alpha above 1 stays saturated for longer
    float spacingGrowth;           // per step
};

const TextCue kTextCues[kSlotCount] = {
    {"s1text1", 25, 20, 6, 8, 0.1f, 1.0f, Color4(1, 1, 1, 1), 0.004f},
    {"s1text2", 36, 23, 6, 8, 0.04f, 1.0f, Color4(1, 1, 1, 1), 0.004f},
    {"s1text3", 50, 30, 6, 8, 0.17f, 1.0f, Color4(1, 1, 1, 2.0f), 0.004f},
    {"s1text4", 24, 20, 10, 10, 0.7f, 1.0f, Color4(1.0f, 0.3f, 0.3f, 1.0f), 0.01f},
    {"s1text5", 87, 65, 10, 10, 0, 0.3f, Color4(0.3f, 0.3f, 1.0f, 2.0f), 0.012f},
    {"s1text6", 45, 73, 6, 8, 0.2f, 1.0f, Color4(1, 1, 1, 1), 0.005f},
    {"s1text7", 38, 13, 6, 8, 0.2f, 1.0f, Color4(1, 1, 1, 1), 0.001f},
    {"s1text8", 60, 20, 6, 8, 0.2f, 1.0f, Color4(1, 1, 1, 1), 0.001f},
    {"s1text9", 60, 10, 6, 8, 0.2f, 1.0f, Color4(1, 1, 1, 1), 0.001f},
    {"s1text10", 50, 80, 8, 12, 5.0f, 1.0f, Color4(1.0f, 0.2f, 0.2f, 2.0f), -0.01f},
};
// The last text brings the picture at the right edge with it.
constexpr int32_t kArmCue = 9;

void startText(TextSlot& slot, const TextCue& cue) {
    resetSlot(slot);
    slot.x = cue.x;
    slot.y = cue.y;
    setGlyphSize(slot.font, cue.glyphWidth, cue.glyphHeight);
    setSpacing(slot.font, cue.spacing, cue.lineSpacing);
    slot.font.color = cue.color;
    slot.spacingGrowth = cue.spacingGrowth;
    slot.active = true;
}

void syncCallback(MusicStream*, const char* name, int32_t, void*) {
    if (!name) return;
    Intro& in = intro;
    if (std::strcmp(name, "s1fadeBias") == 0) {
        in.fadeGreenBlue = true;
    } else if (std::strcmp(name, "s1fadeScale") == 0) {
        in.fadeRed = true;
    } else if (std::strcmp(name, kHandOverMarker) == 0) {
        handOver(&dataScenePart);
    } else {
        for (int32_t i = 0; i < kSlotCount; i++) {
            if (std::strcmp(name, kTextCues[i].marker) != 0) continue;
            startText(in.slots[i], kTextCues[i]);
            if (i == kArmCue) in.armVisible = true;
        }
    }
}

void init() {
    Intro& in = intro;
    initRenderState();
    if (in.scene) registerLights(in.scene.get());
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);

    setGlyphSize(in.scrollFont, 2, 2);
    setSpacing(in.scrollFont, 1.0f, 1.0f);

    for (int32_t i = 0; i < kSlotCount; i++) {
        resetSlot(in.slots[i]);
        in.slots[i].text = kSlotText[i];
    }
    in.fadeGreenBlue = false;
    in.fadeRed = false;

    // Black until the fade markers: everything drawn through this camera
    // (the scene, the texts, the noise) passes its filter.
    if (in.camera) {
        in.camera->colorOffset = Vec3(0, 0, 0);
        in.camera->colorMode = 0;
        in.camera->colorFactor = Vec3(0, 0, 0);
    }

    in.noise.create(NoiseTexture::Rows, GL_LUMINANCE, 32);
    in.noise.low = 0.0f;
    in.noise.high = 0.3f;
    in.noise.scale = 2.0f;

    setMusicSyncCallback(musicStream, syncCallback, nullptr);
    playMusicStream(-1, musicStream);
}

// Each fade takes 20 steps.
void stepFades(Intro& in) {
    Camera* camera = currentCamera; // the intro's own once its first frame is drawn
    if (!camera) return;
    if (in.fadeGreenBlue) {
        if (camera->colorFactor.y < 1.0f) camera->colorFactor.y += 0.05f;
        if (camera->colorFactor.z < 1.0f) camera->colorFactor.z += 0.05f;
        // With the offset (0, 0, 0) that init sets this never fires; kept as
        // the rule of the marker.
        if (longerThan(camera->colorOffset, Vec3(0.5f, 0.5f, 0.5f)))
            camera->colorOffset -= Vec3(0.05f, 0.05f, 0.05f);
    }
    if (in.fadeRed) {
        if (camera->colorFactor.x < 1.0f) camera->colorFactor.x += 0.05f;
    }
}

int32_t update() {
    Intro& in = intro;
    in.sceneTime += 0.1f;
    if (in.scene) in.scene->animate(in.sceneTime);
    if (in.sceneTime > 100) in.sceneTime = 0; // the animation repeats every 1000 steps

    in.noise.step();
    in.scrollPosition += 0.1f;
    stepFades(in);

    for (int32_t i = 0; i < kSlotCount; i++) {
        TextSlot& slot = in.slots[i];
        if (!slot.active) continue;
        if (slot.font.color.a > 0) slot.font.color.a -= 0.005f;
        slot.phase += 0.01f;
        slot.font.spacing += slot.spacingGrowth;
        slot.font.lineSpacing += slot.lineSpacingGrowth;
        // The title's letters close up, cross and spread again ever faster.
        if (i == 9) slot.spacingGrowth *= 1.01f;
    }
    return 0;
}

// Lines 2 units apart, moving up 2 units per 10 steps; the loop starts 10
// lines above the top edge (y 120).
void drawScrollText(const Intro& in) {
    const int32_t first = int32_t(in.scrollPosition);
    const float fraction = in.scrollPosition - float(first);
    const int32_t count = int32_t(in.scrollLines.size());
    int32_t drawn = 0;
    for (int32_t k = first; float(k) < float(kScrollVisibleLines) + in.scrollPosition; k++) {
        if (k >= count) continue;
        printText(in.scrollFont, 3.0f, 120.0f - 2.0f * float(drawn) + 2.0f * fraction, "%s",
                  in.scrollLines[size_t(k)].c_str());
        drawn++;
    }
}

// Each text, then a third as bright bobbing below it.
void drawSlots(Intro& in) {
    pushDrawAttributes();
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (TextSlot& slot : in.slots) {
        if (!slot.active || !(slot.font.color.a > 0)) continue;
        const float x = float(slot.x), y = float(slot.y);
        printText(slot.font, x, y, "%s", slot.text);
        slot.font.color /= 3;
        printText(slot.font, x, y - 3 + fastSin(slot.phase), "%s", slot.text);
        slot.font.color *= 3;
    }
    glPopAttrib();
}

// 12.8 x 25.6 units at the right edge, its top starting 4.4 below the
// bottom edge.
void drawArm(Intro& in) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_ALPHA_TEST);
    bindTexture(&in.armTexture);
    setTextureWrap(GL_CLAMP);
    in.armY += 1.6f; // per drawn frame
    setColorRGBA(1, 1, 1, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1, 1);
    glVertex2f(100, in.armY - 4.4f);
    glTexCoord2f(0, 1);
    glVertex2f(87.2f, in.armY - 4.4f);
    glTexCoord2f(1, 0);
    glVertex2f(100, in.armY - 30);
    glTexCoord2f(0, 0);
    glVertex2f(87.2f, in.armY - 30);
    glEnd();
}

void render() {
    Intro& in = intro;
    if (!in.scene || !in.camera) return;

    pushDrawAttributes();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ZERO, GL_ONE);
    currentRenderSettings->backgroundColor.a = 1.0f;
    clearView(*currentRenderSettings);
    glPopAttrib();

    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    setupCamera(in.camera);
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    in.scene->draw(0, 0);

    begin2DPercent();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
    drawScrollText(in);
    drawSlots(in);

    printText(in.statsFont, 0, 100, "%.2f", double(framesPerSecond));
    printText(in.statsFont, 15, 100, "%d", trianglesDrawn);
    printText(in.statsFont, 30, 100, "%d", meshesDrawn);

    if (in.armVisible) drawArm(in);

    end2D();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_SRC_COLOR, GL_ONE);
    in.noise.draw();

    presentFrame();
}

} // namespace

std::vector<std::string> splitTextLines(const char* text, size_t length) {
    std::vector<std::string> lines;
    if (!text) return lines;
    size_t start = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] != '\n') continue;
        lines.emplace_back(text + start, i - start);
        start = i + 1;
    }
    if (start < length) lines.emplace_back(text + start, length - start);
    return lines;
}

IntroView introView() {
    const Intro& in = intro;
    IntroView v{};
    v.sceneTime = in.sceneTime;
    v.scrollPosition = in.scrollPosition;
    v.scrollLineCount = int32_t(in.scrollLines.size());
    v.armY = in.armY;
    v.armVisible = in.armVisible;
    v.fadeGreenBlue = in.fadeGreenBlue;
    v.fadeRed = in.fadeRed;
    if (in.camera) {
        v.colorFactor = in.camera->colorFactor;
        v.colorOffset = in.camera->colorOffset;
    }
    for (int32_t i = 0; i < kSlotCount; i++) {
        const TextSlot& s = in.slots[i];
        v.slots[i] = IntroSlotView{s.active, s.x, s.y, s.font.color, s.font.glyphWidth, s.font.glyphHeight,
                                   s.font.spacing, s.font.lineSpacing, s.spacingGrowth, s.phase};
    }
    return v;
}

void registerIntroPart() { registerPart(&introPart, load, unload, init, update, render); }
