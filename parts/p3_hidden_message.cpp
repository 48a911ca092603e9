// The hidden message: the camera looks down a swaying tube from just before
// its mouth. Once the data scene stops drawing through this part the
// background's alpha falls to 0 within two seconds and the turning tube
// piles up on the screen, under a frame and a flickering translucent face.
// Three lines burst apart on cue; at 180000 ms of music, or at the marker
// "s4start", the portrait scene takes over.
//
// The data scene drives this part before it is current: it calls update on
// every one of its steps (so update runs before init) and, while its screen
// flag is set, render, which then draws the tube into a 64 x 64 view and
// copies it into the data scene's screen texture instead of presenting.
#include "parts/parts_local.h"
#include "framework/present.h"

#include "effects/effects.h"
#include "image/image.h"
#include "music/music.h"

#include "glapi/glapi.h"

#include <cstring>
#include <memory>

DemoPart hiddenMessagePart;

namespace {

constexpr int32_t kLineCount = 3;
constexpr const char* kLineText[kLineCount] = {"IT'S NOT WHAT YOU THINK", "HIDDEN MESSAGE?", "HE FEELS YOU"};
constexpr float kLineY[kLineCount] = {70, 64, 59}; // percent of the view, from the bottom
constexpr int32_t kLineStartMs[kLineCount] = {138300, 167900, 177300};
constexpr int32_t kHandOverMs = 180000;
constexpr int32_t kScreenSize = 64; // pixels of the data scene's screen texture

struct HiddenMessage {
    std::unique_ptr<Tunnel> tunnel;
    float partTime = 0; // never reset: already running when the part takes over
    // The part's own record; starts with the defaults and never passes
    // through initRenderState.
    RenderSettings settings;
    ExplodingText lines[kLineCount];
};
HiddenMessage hiddenMessage;

void load() {
    HiddenMessage& h = hiddenMessage;
    h.tunnel = std::make_unique<Tunnel>("A149.bmp", 80, 30, 100.0f);
    for (ExplodingText& line : h.lines)
        getTexture("fontPres.tga", &line.fontTexture, GL_RGB);
}

void unload() { hiddenMessage.tunnel.reset(); }

// Stays installed after the hand-over until a later part installs its own:
// a later "s4start" starts the portrait scene again. When the marker ends
// this part it leaves the black picture the time rule leaves: the portrait
// paints only its 512 x 512 view, and around it the piled-up tube would
// stay frozen otherwise.
void syncCallback(MusicStream*, const char* name, int32_t, void*) {
    if (!name || std::strcmp(name, "s4start") != 0) return;
    const bool ending = currentPart == &hiddenMessagePart;
    handOver(&portraitScenePart);
    if (ending) presentBlackFrame();
}

// No initRenderState: the part keeps the OpenGL state the data scene leaves.
void init() {
    HiddenMessage& h = hiddenMessage;
    setMusicSyncCallback(musicStream, syncCallback, nullptr);
    for (int32_t i = 0; i < kLineCount; i++) {
        ExplodingText& line = h.lines[i];
        line.setText(kLineText[i]);
        setGlyphSize(line.font, 5, 5);
        line.origin = Vec3(30, kLineY[i], 0);
    }
}

int32_t update() {
    HiddenMessage& h = hiddenMessage;
    h.partTime += framePeriod * 0.001f * 5;
    if (h.tunnel) h.tunnel->animate(h.partTime);

    RenderSettings& s = h.settings;
    if (dataSceneScreen.on) {
        s.viewportWidth = kScreenSize;
        s.viewportHeight = kScreenSize;
        s.backgroundColor.a = 1;
    } else {
        s.viewportWidth = 800;
        s.viewportHeight = 600;
        // From 1 to 0 in two seconds; at 0 nothing clears the picture any more.
        if (s.backgroundColor.a > 0) s.backgroundColor.a -= framePeriod * 0.001f * 0.5f;
    }

    // On the tube's axis, one unit before its mouth, looking along it.
    defaultCamera.localMatrix = lookAt(Vec3(0, 0, -1), Vec3(0, 0, 1));
    defaultCamera.farPlane = 1000;

    MusicTime = musicStreamTime(musicStream);
    for (int32_t i = 0; i < kLineCount; i++) {
        ExplodingText& line = h.lines[i];
        if (MusicTime > kLineStartMs[i]) line.active = true;
        // Before init a line has no letters, and stepping it does nothing.
        if (line.active) line.step();
    }

    if (MusicTime > kHandOverMs) {
        handOver(&portraitScenePart);
        presentBlackFrame(); // the portrait scene starts from black
    }
    return 0;
}

void render() {
    HiddenMessage& h = hiddenMessage;
    if (!h.tunnel) return;
    setupCamera(&defaultCamera);
    applyRenderSettings(h.settings);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // The viewport is never all zeros, so this always paints the background
    // quad: black while its alpha is 1, nothing once it is 0.
    clearView(h.settings);
    h.tunnel->draw(0, 0);

    if (dataSceneScreen.on) {
        bindTexture(&dataSceneScreen.texture);
        copyScreenToTexture(0, 0, 0, 0, kScreenSize, kScreenSize);
        clearView(h.settings);
        applyRenderSettings(defaultRenderSettings);
        return; // the data scene presents the frame
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    begin2DPercent();
    // In the colour the tube's material left current (its filtered diffuse).
    bindNamedTexture("frame.tga", GL_RGB);
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);

    const float r = float(randomInt()) * 0.00003051851f; // 0..1
    setColorRGBA(1, 1, 1, 0.4f + 0.1f * r);
    bindNamedTexture("quarm_bg.bmp", GL_RGB);
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    for (ExplodingText& line : h.lines)
        if (line.active) line.draw();

    end2D();
    presentFrame();
    glDisable(GL_BLEND);
}

} // namespace

HiddenMessageView hiddenMessageView() {
    const HiddenMessage& h = hiddenMessage;
    HiddenMessageView view{};
    view.partTime = h.partTime;
    view.backgroundAlpha = h.settings.backgroundColor.a;
    view.viewportWidth = h.settings.viewportWidth;
    view.viewportHeight = h.settings.viewportHeight;
    for (int32_t i = 0; i < kLineCount; i++) {
        view.lineActive[i] = h.lines[i].active;
        view.lineLetters[i] = h.lines[i].letterCount;
    }
    return view;
}

void registerHiddenMessagePart() { registerPart(&hiddenMessagePart, load, unload, init, update, render); }
