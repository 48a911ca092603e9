// The data scene played through the main loop on the stepped clock, with
// the real show data and the music in fixed-step mode, from "s2start" to
// its hand-over to the hidden message. Every step updates; only chosen
// steps draw. The part plays once per process, so this is one scenario.
#include "parts/parts_local.h"

#include "data/data.h"
#include "image/image.h"
#include "music/music.h"
#include "render/render.h"
#include "tests/test_show_data.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStartMs = 50000; // "s2start"
constexpr int32_t kSteps = 2500;

struct Region {
    int y0, y1; // window rows, bottom-up, y1 exclusive
};
constexpr Region kLetterbox{80, 520};
constexpr Region kBottomBar{0, 80};
constexpr Region kTopBar{520, 600};

struct Frame {
    std::vector<uint8_t> rgb; // 800 x 600, rows bottom-up
    int minimum(const Region& r) const {
        int m = 255;
        for (int y = r.y0; y < r.y1; y++)
            for (size_t i = size_t(y) * 800 * 3; i < size_t(y + 1) * 800 * 3; i++)
                m = std::min(m, int(rgb[i]));
        return m;
    }
    int maximum(const Region& r) const {
        int m = 0;
        for (int y = r.y0; y < r.y1; y++)
            for (size_t i = size_t(y) * 800 * 3; i < size_t(y + 1) * 800 * 3; i++)
                m = std::max(m, int(rgb[i]));
        return m;
    }
};

Frame grab() {
    Frame f;
    readFrameRgb(0, 0, 800, 600, f.rgb);
    return f;
}

std::vector<uint8_t> screenTexels() {
    std::vector<uint8_t> texels(64 * 64 * 3);
    bindTexture(&dataSceneScreen.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

bool anyNonZero(const std::vector<uint8_t>& v) {
    return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; });
}

// What each step left behind (after its render, if it drew).
struct StepRecord {
    DataSceneView view{};
    bool dataCurrent = false;
    int32_t screenOn = 0;
    int32_t viewportY = 0, viewportHeight = 0;
    int32_t musicMs = 0;
    HiddenMessageView hidden{};
};

struct PartRun {
    SteppedClock clock;
    std::set<int32_t> drawSteps; // the others are made late and skip drawing
    std::vector<StepRecord> steps;
    std::vector<std::pair<int32_t, Frame>> frames;
    std::vector<std::pair<int32_t, bool>> screenContent; // step, texture not all black
};

void afterStep(void* user, int32_t step, bool drawn) {
    PartRun& run = *static_cast<PartRun*>(user);
    StepRecord r;
    r.view = dataSceneView();
    r.dataCurrent = currentPart == &dataScenePart;
    r.screenOn = dataSceneScreen.on;
    r.viewportY = defaultRenderSettings.viewportY;
    r.viewportHeight = defaultRenderSettings.viewportHeight;
    r.musicMs = musicStreamTime(musicStream);
    r.hidden = hiddenMessageView();
    run.steps.push_back(r);
    if (drawn) {
        run.frames.emplace_back(step, grab());
        run.screenContent.emplace_back(step, anyNonZero(screenTexels()));
    }
    // Late by one period: the next step updates but draws nothing.
    if (!run.drawSteps.count(step + 1)) run.clock.advance(framePeriod);
    advanceMusicFixedStep(framePeriod);
}

class DataScenePart : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveData())
            GTEST_SKIP() << "show data not generated in " << kDataDir << " (build target show_data)";
        ASSERT_NO_FATAL_FAILURE(openShowHeadless());
        ASSERT_NO_FATAL_FAILURE(openShowMusic());
        int32_t formats[1] = {GL_RGB};
        ASSERT_GT(loadTextureSets("gfx.dat|", formats, 1), 0);
        initRenderState();
        dataScenePart.load();
        hiddenMessagePart.load();
        ASSERT_TRUE(seekMusicStream(musicStream, kStartMs));
        playMusicStream(-1, musicStream);
    }
    void TearDown() override {
        if (!windowExists()) return;
        dataScenePart.unload();
        hiddenMessagePart.unload();
        closeMusicStream(musicStream);
        musicStream = nullptr;
        soundShutdown();
        freeTextureSets();
        closeWindow();
    }
};

TEST_F(DataScenePart, PlaysFromWhiteThroughItsScheduleToTheHandOver) {
    // The intro's last picture: anything but black.
    glClearColor(0.8f, 0.3f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // "s2start" as the intro's sync callback delivers it: hand-over, then
    // the same step's render, before this part's first update.
    handOver(&dataScenePart);
    dataScenePart.render();
    Frame handOverFrame = grab();

    PartRun run;
    // Step 0; the end of the opening white; the screen's first steps and one
    // later; the last step (the hidden message draws it).
    run.drawSteps = {0, 1, 26, 1748, 1749, 1800, 2499};
    LoopOptions options;
    options.maxSteps = kSteps;
    options.afterStep = afterStep;
    options.user = &run;

    // Bass flashes: draw the steps around each bass marker. The fixed-step
    // music crosses a marker at time m in the step whose position reaches it.
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;
    ASSERT_TRUE(readMusicMarkers("music.wav", markers, rate, error)) << error;
    std::vector<double> bassMs;
    for (const MusicMarker& m : markers) {
        if (m.name == "s2firstbass" || m.name == "s2secbass" || m.name == "s2bass") {
            bassMs.push_back(double(m.sampleOffset) * 1000.0 / rate);
            int32_t step = int32_t(std::lround((bassMs.back() - kStartMs) / framePeriod));
            for (int32_t s = step - 2; s <= step + 2; s++)
                run.drawSteps.insert(s);
        }
    }
    ASSERT_GE(bassMs.size(), 3u);

    ASSERT_EQ(runMainLoop(run.clock, options), kSteps);
    ASSERT_EQ(run.steps.size(), size_t(kSteps));

    // The frame drawn before the first update: white letterbox, black bars.
    EXPECT_GE(handOverFrame.minimum(kLetterbox), 250);
    EXPECT_LE(handOverFrame.maximum(kBottomBar), 0);
    EXPECT_LE(handOverFrame.maximum(kTopBar), 0);

    std::vector<int32_t> whiteSteps;
    for (const auto& [step, frame] : run.frames) {
        SCOPED_TRACE(step);
        if (step < 2475) {
            EXPECT_LE(frame.maximum(kBottomBar), 0) << "bottom bar";
            EXPECT_LE(frame.maximum(kTopBar), 0) << "top bar";
        }
        if (frame.minimum(kLetterbox) >= 250) whiteSteps.push_back(step);
    }
    // White: the first steps of the fade from white (step 0), then exactly the
    // steps that delivered a bass marker.
    ASSERT_FALSE(whiteSteps.empty());
    EXPECT_EQ(whiteSteps.front(), 0);
    std::vector<int32_t> flashSteps;
    for (int32_t s = 30; s < kSteps; s++) {
        if (run.steps[size_t(s)].view.flash == 1.0f) flashSteps.push_back(s);
    }
    ASSERT_EQ(flashSteps.size(), bassMs.size());
    for (size_t i = 0; i < bassMs.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(run.steps[size_t(flashSteps[i])].musicMs, bassMs[i], framePeriod + 1);
        // Only that step's frame is white; its neighbours are not.
        EXPECT_TRUE(std::count(whiteSteps.begin(), whiteSteps.end(), flashSteps[i]));
        EXPECT_FALSE(std::count(whiteSteps.begin(), whiteSteps.end(), flashSteps[i] - 1));
        EXPECT_FALSE(std::count(whiteSteps.begin(), whiteSteps.end(), flashSteps[i] + 1));
    }

    // The opening white lasts 25 steps.
    EXPECT_EQ(run.steps[0].view.flash, 1.0f);
    EXPECT_GT(run.steps[24].view.flash, 0.0f);
    EXPECT_LT(run.steps[24].view.flash, 0.01f);
    EXPECT_EQ(run.steps[26].view.flash, 0.0f);

    // Captions: fade in over 30 steps once the scene time passes a threshold,
    // fade out at the next one; the last threshold is never passed.
    struct CaptionCase {
        int32_t step;
        int32_t captionStep;
        float alpha;
    };
    const CaptionCase captions[] = {
        {425, 0, 0},   {426, 1, 1.0f / 30}, {455, 1, 1},           {475, 1, 1},  {476, 2, 29.0f / 30},
        {505, 2, 0},   {651, 3, 1.0f / 30}, {1261, 8, 29.0f / 30}, {2280, 9, 1}, {2400, 10, 29.0f / 30},
        {2499, 10, 0},
    };
    for (const CaptionCase& c : captions) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(run.steps[size_t(c.step)].view.captionStep, c.captionStep);
        EXPECT_NEAR(run.steps[size_t(c.step)].view.captionAlpha, c.alpha, 1e-4);
    }

    // The screen flag: from the first scene time above 350 until 495.
    for (int32_t s = 0; s < kSteps; s++) {
        const StepRecord& r = run.steps[size_t(s)];
        const bool expected = r.view.sceneTime > 350 && r.view.sceneTime < 495;
        ASSERT_EQ(r.screenOn != 0, expected) << "step " << s << " scene time " << r.view.sceneTime;
    }
    // The live picture reaches the screen texture only while the flag is set.
    for (const auto& [step, content] : run.screenContent) {
        SCOPED_TRACE(step);
        EXPECT_EQ(content, step >= 1749) << "screen texture";
    }

    // The letterbox stays until 495, then opens towards the full window.
    for (int32_t s = 0; s < 2475; s++) {
        ASSERT_EQ(run.steps[size_t(s)].viewportY, 80) << s;
        ASSERT_EQ(run.steps[size_t(s)].viewportHeight, 440) << s;
    }
    for (int32_t s = 2475; s < kSteps; s++) {
        ASSERT_LE(run.steps[size_t(s)].viewportY, run.steps[size_t(s - 1)].viewportY) << s;
        ASSERT_GE(run.steps[size_t(s)].viewportHeight, run.steps[size_t(s - 1)].viewportHeight) << s;
    }
    EXPECT_LE(run.steps.back().viewportY, 6);
    EXPECT_GE(run.steps.back().viewportHeight, 588);
    EXPECT_GT(run.steps[kSteps - 2].view.flash, 0.8f);

    // Hand-over in the 2,500th update, not earlier.
    EXPECT_TRUE(run.steps[kSteps - 2].dataCurrent);
    EXPECT_FALSE(run.steps[kSteps - 1].dataCurrent);
    EXPECT_EQ(currentPart, &hiddenMessagePart);

    // The hidden message was updated on every step, and before its init
    // (which came with the hand-over) its lines had no letters.
    EXPECT_NEAR(run.steps[0].hidden.partTime, framePeriod * 0.005f, 1e-5);
    EXPECT_NEAR(run.steps.back().hidden.partTime, kSteps * framePeriod * 0.005f, 0.01);
    EXPECT_EQ(run.steps[kSteps - 2].hidden.lineLetters[0], 0);
    EXPECT_EQ(run.steps.back().hidden.lineLetters[0], 23);
    // Its background: opaque while it draws the screen, falling after.
    EXPECT_EQ(run.steps[2000].hidden.viewportWidth, 64);
    EXPECT_EQ(run.steps[2000].hidden.backgroundAlpha, 1.0f);
    EXPECT_EQ(run.steps.back().hidden.viewportWidth, 800);
    EXPECT_LT(run.steps.back().hidden.backgroundAlpha, 1.0f);

    // The hidden message's first frame (drawn in the hand-over step) fills
    // the whole window: no black bars left.
    const Frame& last = run.frames.back().second;
    ASSERT_EQ(run.frames.back().first, kSteps - 1);
    EXPECT_GT(last.maximum(kTopBar), 30);
}

} // namespace
