// The hidden message with the real images and music (fixed-step mode):
// driven by the data scene before its init, its markers, its three lines
// and its hand-over by music time. The portrait scene is replaced by a
// counting stand-in. The part's state is one-shot, so the tests below run
// in file order as one story.
#include "parts/parts_local.h"

#include "image/image.h"
#include "music/music.h"
#include "render/render.h"
#include "tests/test_show_data.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kLineStartMs[3] = {138300, 167900, 177300};

int portraitInits = 0;
void countPortraitInit() { portraitInits++; }
int32_t portraitUpdate() { return 0; }
void portraitRender() {}

bool anyNonZero(const std::vector<uint8_t>& v) {
    return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; });
}

std::vector<uint8_t> screenTexels() {
    std::vector<uint8_t> texels(64 * 64 * 3);
    bindTexture(&dataSceneScreen.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

void deliver(const char* name) {
    postMusicMarker(musicStream, name);
    deliverMusicMarkers();
}

// One window, the texture sets, the music and the loaded part for every
// test of this file.
class HiddenMessagePart : public testing::Test {
  protected:
    static inline DemoPart savedPortrait;
    static inline bool ready = false;

    static void SetUpTestSuite() {
        for (const char* name : {"gfx.dat", "music.wav"})
            if (access((kDataDir + "/" + name).c_str(), R_OK) != 0) return;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (createWindow("OpenGL application", 800, 600, 32, 0, demoKeyHandler) != 0) return;
        if (chdir(kDataDir.c_str()) != 0) return;
        initClock();
        setUpdateRate(30);
        setMusicFixedStep(true);
        soundInit(44100, 32, 0);
        musicStream = openMusicStream("music.wav", 66, 0);
        if (!musicStream) return;
        setStepHook(deliverMusicMarkers);
        int32_t formats[1] = {GL_RGB};
        loadTextureSets("gfx.dat|", formats, 1);
        initRenderState();
        hiddenMessagePart.load();
        savedPortrait = portraitScenePart;
        portraitScenePart.init = countPortraitInit;
        portraitScenePart.update = portraitUpdate;
        portraitScenePart.render = portraitRender;
        ready = true;
    }
    static void TearDownTestSuite() {
        if (ready) {
            portraitScenePart = savedPortrait;
            hiddenMessagePart.unload();
            if (dataSceneScreen.texture) deleteTexture(&dataSceneScreen.texture);
            closeMusicStream(musicStream);
            musicStream = nullptr;
            soundShutdown();
            freeTextureSets();
        }
        closeWindow();
    }
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "show data not generated in " << kDataDir << " (build target show_data)";
    }
};

TEST_F(HiddenMessagePart, UpdateAndRenderBeforeInitWhileTheDataSceneDrives) {
    currentPart = &dataScenePart; // the data scene is current; its steps call ours
    const float perStep = framePeriod * 0.001f * 0.5f;

    hiddenMessagePart.update();
    HiddenMessageView v = hiddenMessageView();
    EXPECT_FLOAT_EQ(v.partTime, framePeriod * 0.005f);
    EXPECT_EQ(v.viewportWidth, 800);
    EXPECT_EQ(v.viewportHeight, 600);
    EXPECT_FLOAT_EQ(v.backgroundAlpha, 1 - perStep);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v.lineLetters[i], 0) << i;
        EXPECT_FALSE(v.lineActive[i]) << i;
    }

    // The screen flag: a 64 x 64 view with an opaque background, and a render
    // that fills the data scene's screen texture and presents nothing.
    createBlankTexture(&dataSceneScreen.texture, 64, 64, GL_RGB);
    dataSceneScreen.on = 1;
    hiddenMessagePart.update();
    v = hiddenMessageView();
    EXPECT_EQ(v.viewportWidth, 64);
    EXPECT_EQ(v.viewportHeight, 64);
    EXPECT_EQ(v.backgroundAlpha, 1.0f);
    EXPECT_FALSE(anyNonZero(screenTexels()));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    hiddenMessagePart.render();
    EXPECT_EQ(currentRenderSettings, &defaultRenderSettings);
    EXPECT_TRUE(anyNonZero(screenTexels())) << "the tube reached the screen texture";
    std::vector<uint8_t> corner;
    ASSERT_TRUE(readFrameRgb(0, 0, 64, 64, corner));
    EXPECT_FALSE(anyNonZero(corner)) << "the 64 x 64 view is cleared again after the copy";

    // Flag off: the background alpha reaches 0 after two seconds and stays.
    dataSceneScreen.on = 0;
    for (int s = 0; s < 59; s++)
        hiddenMessagePart.update();
    EXPECT_GT(hiddenMessageView().backgroundAlpha, 0.0f);
    hiddenMessagePart.update();
    EXPECT_NEAR(hiddenMessageView().backgroundAlpha, 0.0f, 1e-5);
    // Rounding may leave it a hair above 0 for one more step; then it stays.
    hiddenMessagePart.update();
    const float settled = hiddenMessageView().backgroundAlpha;
    EXPECT_LE(settled, 0.0f);
    EXPECT_GE(settled, -perStep);
    for (int s = 0; s < 30; s++)
        hiddenMessagePart.update();
    EXPECT_EQ(hiddenMessageView().backgroundAlpha, settled);

    EXPECT_EQ(currentPart, &dataScenePart);
    EXPECT_EQ(portraitInits, 0);
    EXPECT_NEAR(hiddenMessageView().partTime, 93 * framePeriod * 0.005f, 1e-3);
}

TEST_F(HiddenMessagePart, InitGivesTheLinesTheirTextAndOnlyS4startHandsOver) {
    handOver(&hiddenMessagePart);
    HiddenMessageView v = hiddenMessageView();
    EXPECT_EQ(v.lineLetters[0], 23);
    EXPECT_EQ(v.lineLetters[1], 15);
    EXPECT_EQ(v.lineLetters[2], 12);

    for (const char* other : {"s2bass", "s3start", "s4star", "s4startx", "S4START", ""}) {
        deliver(other);
        EXPECT_EQ(currentPart, &hiddenMessagePart) << other;
    }
    EXPECT_EQ(portraitInits, 0);

    deliver("s4start");
    EXPECT_EQ(currentPart, &portraitScenePart);
    EXPECT_EQ(portraitInits, 1);

    // The callback stays with the music: a later "s4start", while another
    // part plays, starts the portrait scene again.
    currentPart = &flowersPart;
    deliver("s4start");
    EXPECT_EQ(currentPart, &portraitScenePart);
    EXPECT_EQ(portraitInits, 2);
}

struct StepRecord {
    int32_t musicMs;
    bool active[3];
    bool hiddenCurrent;
};

struct TimedRun {
    SteppedClock clock;
    std::vector<StepRecord> steps;
};

void recordStep(void* user, int32_t, bool) {
    TimedRun& run = *static_cast<TimedRun*>(user);
    const HiddenMessageView v = hiddenMessageView();
    run.steps.push_back(
        {MusicTime, {v.lineActive[0], v.lineActive[1], v.lineActive[2]}, currentPart == &hiddenMessagePart});
    // Late by one period, so the next step updates without drawing: this is
    // about timing, and drawing 1,300 frames would only cost time.
    run.clock.advance(framePeriod);
    advanceMusicFixedStep(framePeriod);
}

TEST_F(HiddenMessagePart, LinesBurstOnCueAndTheMusicTimeHandsOver) {
    currentPart = &hiddenMessagePart;
    portraitInits = 0;
    // Without the sync callback the marker "s4start" at 180000 ms can't come
    // first: the time rule alone decides.
    setMusicSyncCallback(musicStream, nullptr, nullptr);
    ASSERT_TRUE(seekMusicStream(musicStream, 137000));
    playMusicStream(-1, musicStream);

    TimedRun run;
    LoopOptions options;
    options.maxSteps = 1300; // 137000 ms to beyond 180000 ms
    options.afterStep = recordStep;
    options.user = &run;
    runMainLoop(run.clock, options);
    const std::vector<StepRecord>& steps = run.steps;

    for (int line = 0; line < 3; line++) {
        SCOPED_TRACE(line);
        auto first =
            std::find_if(steps.begin(), steps.end(), [&](const StepRecord& r) { return r.active[line]; });
        ASSERT_NE(first, steps.end());
        ASSERT_NE(first, steps.begin());
        EXPECT_GT(first->musicMs, kLineStartMs[line]);
        EXPECT_LE((first - 1)->musicMs, kLineStartMs[line]);
        // Once started, a line stays active.
        EXPECT_TRUE(std::all_of(first, steps.end(), [&](const StepRecord& r) { return r.active[line]; }));
    }

    auto handedOver =
        std::find_if(steps.begin(), steps.end(), [](const StepRecord& r) { return !r.hiddenCurrent; });
    ASSERT_NE(handedOver, steps.end());
    EXPECT_GT(handedOver->musicMs, 180000);
    EXPECT_LE((handedOver - 1)->musicMs, 180000);
    EXPECT_EQ(portraitInits, 1);
}

} // namespace
