// The greetings finale: its background picture rule, and, with the real
// show data and the music in fixed-step mode, its line schedule, rows, the
// closing line that never moves from home nor fades, and the unload that
// closes the music. The part's state lives for the whole process, so the
// data scenario is one test.
#include "parts/parts_local.h"

#include "music/music.h"
#include "tests/test_show_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kLines = 35;
constexpr int32_t kStartMs = 271800;

TEST(GreetingsPicture, TwoStepsPerPictureAndStepsAbove30GoBackBy15) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "d1.bmp"},  {1, "d1.bmp"},  {2, "d2.bmp"},  {3, "d2.bmp"},   {29, "d15.bmp"}, {30, "d16.bmp"},
        {31, "d9.bmp"}, {32, "d9.bmp"}, {33, "d10.bmp"}, {34, "d10.bmp"},
    };
    for (const auto& [step, name] : cases) EXPECT_EQ(greetingsPictureName(step), name) << step;
}

// Start times in ms, by line.
const int32_t kLineStartMs[kLines] = {
    272000, 272900, 273600, 274300, 275000, 275700, 276400, 277000, 277400, 277800, 278500, 273200,
    279900, 280500, 281300, 282000, 282600, 283000, 283360, 284400, 284800, 285500, 286150, 286850,
    287500, 288450, 289000, 289650, 290350, 291000, 291700, 292400, 293100, 293840, 294150,
};

struct StepRecord {
    int32_t musicMs; // as the step's update read it
    GreetingsView view;
};

struct StepRun {
    SteppedClock clock;
    std::vector<StepRecord> steps;
};

void afterStep(void* user, int32_t, bool) {
    StepRun& run = *static_cast<StepRun*>(user);
    run.steps.push_back({MusicTime, greetingsView()});
    run.clock.advance(framePeriod); // the next step is late: update only
    advanceMusicFixedStep(framePeriod);
}

class GreetingsPart : public testing::Test {
  protected:
    void SetUp() override {
        if (!haveData()) GTEST_SKIP() << "show data not generated in " << kDataDir << " (build target show_data)";
        ASSERT_NO_FATAL_FAILURE(openShowHeadless());
        seedRandom(1);
        ASSERT_EQ(loadAllParts(), 0) << loadFailureMessage();
    }
    void TearDown() override {
        if (!windowExists()) return;
        unloadAllParts();
        closeWindow();
    }
};

TEST_F(GreetingsPart, StartsEachLineOnItsTimeAndClosesTheMusicOnUnload) {
    ASSERT_TRUE(seekMusicStream(musicStream, kStartMs));
    handOver(&greetingsPart);
    GreetingsView v = greetingsView();
    ASSERT_NE(v.camera, nullptr);
    for (int32_t k = 0; k < kLines; k++) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(v.lineActive[k]);
        EXPECT_EQ(v.lines[k].origin.y, k % 2 == 0 ? 80.0f : 20.0f);
        EXPECT_EQ(v.lines[k].origin.x, k == kLines - 1 ? 60.0f : 30.0f);
    }
    EXPECT_EQ(v.lines[34].font.glyphWidth, 10.0f);
    EXPECT_EQ(v.lines[34].font.glyphHeight, 10.0f);
    EXPECT_GT(v.sprites->count, 0) << "sprite picture from gfx.dat|partmap1.tga";

    // Until 30 s past the last start.
    StepRun run;
    LoopOptions options;
    options.maxSteps = (294150 - kStartMs) / 1000 * 30 + 900;
    options.afterStep = afterStep;
    options.user = &run;
    ASSERT_EQ(runMainLoop(run.clock, options), options.maxSteps);

    // Each line starts in the first step whose music time is above its start.
    for (int32_t k = 0; k < kLines; k++) {
        SCOPED_TRACE(k);
        size_t first = 0;
        while (first < run.steps.size() && !run.steps[first].view.lineActive[k]) first++;
        ASSERT_LT(first, run.steps.size());
        EXPECT_GT(run.steps[first].musicMs, kLineStartMs[k]);
        ASSERT_GT(first, 0u);
        EXPECT_LE(run.steps[first - 1].musicMs, kLineStartMs[k]);
    }

    // The picture step counts the leading active lines only.
    bool sawLine11Early = false;
    for (const StepRecord& r : run.steps) {
        int32_t leading = 0;
        while (leading < kLines && r.view.lineActive[leading]) leading++;
        ASSERT_EQ(r.view.pictureStep, leading > 0 ? leading - 1 : 0) << r.musicMs;
        if (r.view.lineActive[11] && !r.view.lineActive[2]) {
            sawLine11Early = true;
            EXPECT_EQ(r.view.pictureStep, 1) << "lines 0, 1 and 11 active";
        }
    }
    EXPECT_TRUE(sawLine11Early);

    // The closing line stays home at full colour; the others have faded.
    v = greetingsView();
    const ExplodingText& closing = v.lines[kLines - 1];
    for (int32_t i = 0; i < closing.letterCount; i++) {
        EXPECT_EQ(closing.offsets[size_t(i)], Vec3(0, 0, 0)) << i;
        EXPECT_EQ(closing.colors[size_t(i)].r, 1.0f) << i;
        EXPECT_EQ(closing.colors[size_t(i)].a, 1.0f) << i;
    }
    EXPECT_LT(closing.origin.x, 60.0f) << "slides left";
    for (int32_t i = 0; i < v.lines[0].letterCount; i++) EXPECT_LE(v.lines[0].colors[size_t(i)].a, 0.0f);

    // A drawn frame keeps the picture step taken back by 15.
    ASSERT_EQ(v.pictureStep, 34);
    greetingsPart.render();
    EXPECT_EQ(greetingsView().pictureStep, 19);

    greetingsPart.unload();
    EXPECT_EQ(musicStream, nullptr);
    EXPECT_FALSE(soundOutputInfo().open);
}

} // namespace
