// The greetings finale: over a full-window background picture that changes
// as the lines come in, 35 greetings burst apart and fade, each from its own
// music time, alternately in an upper and a lower row; a picture of glowing
// sprites floats in front of the camera. The last line, larger, stays. This
// part stays current until the end of the run, and its unload closes the
// music.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "image/image.h"
#include "music/music.h"

#include "glapi/glapi.h"

#include <cstdio>
#include <memory>

DemoPart greetingsPart;

namespace {

constexpr const char* kScenePath = "sce.dat|alv_scene4.sce";
constexpr const char* kCameraName = "camera01";
constexpr int32_t kLineCount = 35;
constexpr int32_t kClosingLine = kLineCount - 1;

// At most about 22 letters: a line starts at x 30 with 3 units per letter.
// A line whose row neighbour started less than a second before it (lines
// 1 and 11, 16 and 18, 7 and 9) is led by spaces past that neighbour's
// end, so the two read side by side instead of on top of each other.
constexpr const char* kLineText[kLineCount] = {
    "GREETINGS FLY TO",  "SDL",            "GTK",             "FREETYPE",
    "LIBSNDFILE",        "KISSFFT",        "FFMPEG",          "DEBIAN",
    "GOOGLETEST",        "       CMAKE",   "LLVMPIPE",        "    MESA",
    "LIBPNG",            "GCC",            "XVFB",            "ZLIB",
    "GNU MAKE",          "X.ORG",          "         LINUX",  "GIT",
    "ALL DEMOSCENERS",   "AND YOU",        "VISIT US AT",     "WWW.EXAMPLE.ORG",
    "WRITE TO",          "TARMI@EXAMPLE.ORG", "CHAT ON",      "#PLINTHADOR",
    "MADE IN REAL TIME", "WITH LOVE",      "AND OPEN SOURCE", "THANKS FOR WATCHING",
    "TARMI OUT",         "SEE YOU",        "THE END",
};
static_assert(kLineText[kClosingLine] != nullptr, "a text for every line");

// Music time (ms) after which each line bursts. Line 11 comes between lines
// 1 and 2.
constexpr int32_t kLineStartMs[kLineCount] = {
    272000, 272900, 273600, 274300, 275000, 275700, 276400, 277000, 277400, 277800, 278500, 273200,
    279900, 280500, 281300, 282000, 282600, 283000, 283360, 284400, 284800, 285500, 286150, 286850,
    287500, 288450, 289000, 289650, 290350, 291000, 291700, 292400, 293100, 293840, 294150,
};

struct Greetings {
    std::unique_ptr<Scene> scene; // only its camera is used
    Camera* camera = nullptr;     // "camera01"
    ExplodingText lines[kLineCount];
    ParticleImage sprites;
    uint32_t spriteTexture = 0; // "particle01.bmp"; owned by the texture sets
    // Leading active lines minus one, 0..34; the render takes steps above
    // 30 back by 15.
    int32_t pictureStep = 0;
};
Greetings greetings;

int32_t displayedPictureStep(int32_t step) { return step > 30 ? step - 15 : step; }

void load() {
    Greetings& g = greetings;
    g.scene = loadPartScene(kScenePath);
    if (!g.scene) return;
    // Looked up here rather than in init so that a scene without it stops
    // the show before it starts.
    g.camera = dynamic_cast<Camera*>(g.scene->findByName(kCameraName));
    if (!g.camera) {
        reportMissingObject(kScenePath, kCameraName);
        return;
    }
    for (ExplodingText& line : g.lines) getTexture("fontPres.tga", &line.fontTexture, GL_RGB);
}

// Closes the music: this part is the last to play but is unloaded in the
// middle of the others (registry order).
void unload() {
    Greetings& g = greetings;
    closeMusicStream(musicStream);
    musicStream = nullptr;
    soundShutdown();
    g.camera = nullptr;
    g.scene.reset();
}

// Ignores every marker; installed in place of the earlier parts' callbacks.
void syncCallback(MusicStream*, const char*, int32_t, void*) {}

void init() {
    Greetings& g = greetings;
    initRenderState();
    setMusicSyncCallback(musicStream, syncCallback, nullptr);

    for (int32_t k = 0; k < kLineCount; k++) g.lines[k].setText(kLineText[k]);

    // Larger, further right, and never moving or fading.
    ExplodingText& closing = g.lines[kClosingLine];
    setGlyphSize(closing.font, 10, 10);
    closing.origin.x = 60;
    for (Vec3& offset : closing.offsets) offset = Vec3(0, 0, 0);
    for (Color4& fade : closing.fades) fade = Color4(0, 0, 0, 0);

    for (int32_t k = 0; k < kLineCount; k++) g.lines[k].origin.y = k % 2 == 0 ? 80.0f : 20.0f;

    getTexture("particle01.bmp", &g.spriteTexture, GL_RGB);
    g.sprites.buildFromImage("gfx.dat|partmap1.tga", g.spriteTexture);
}

int32_t update() {
    Greetings& g = greetings;
    MusicTime = musicStreamTime(musicStream);
    const float t = float(MusicTime);
    for (int32_t k = 0; k < kLineCount; k++)
        if (t > float(kLineStartMs[k])) g.lines[k].active = true;

    int32_t leading = 0;
    while (leading < kLineCount && g.lines[leading].active) leading++;
    g.pictureStep = leading > 0 ? leading - 1 : 0;

    for (ExplodingText& line : g.lines)
        if (line.active) line.step();
    g.sprites.step();
    return 0;
}

void render() {
    Greetings& g = greetings;
    if (!g.camera) return;

    currentRenderSettings->backgroundColor.a = 0.4f;
    clearView(*currentRenderSettings);
    currentRenderSettings->ambientColor = Color4(1, 1, 1, 1);
    setupCamera(g.camera);

    begin2DPercent();
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);

    // Opaque: the picture replaces the whole frame. A missing one leaves
    // texture 0 bound and the quad white.
    g.pictureStep = displayedPictureStep(g.pictureStep);
    setColorRGBA(1, 1, 1, 1);
    uint32_t picture = 0;
    getTexture(greetingsPictureName(g.pictureStep).c_str(), &picture, GL_RGB);
    bindTexture(&picture);
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    for (ExplodingText& line : g.lines)
        if (line.active) line.draw();
    end2D();

    pushDrawAttributes();
    g.sprites.draw();
    glPopAttrib();

    presentFrame();
}

} // namespace

std::string greetingsPictureName(int32_t pictureStep) {
    char name[24];
    std::snprintf(name, sizeof name, "d%d.bmp", displayedPictureStep(pictureStep) / 2 + 1);
    return name;
}

GreetingsView greetingsView() {
    const Greetings& g = greetings;
    GreetingsView v{};
    v.pictureStep = g.pictureStep;
    for (int32_t k = 0; k < kLineCount; k++) v.lineActive[k] = g.lines[k].active;
    v.lines = g.lines;
    v.sprites = &g.sprites;
    v.camera = g.camera;
    return v;
}

void registerGreetingsPart() { registerPart(&greetingsPart, load, unload, init, update, render); }
