// The portrait scene, flowers and water, and the terminal scene played in a
// row through the main loop on the stepped clock, with the real show data
// and the music in fixed-step mode, from 180000 ms to the hand-over to the
// greetings (replaced by a stand-in that draws nothing). Every step updates;
// only chosen steps draw. The parts play once per process, so the run is
// made once and each test checks its own part's record of it.
#include "parts/parts_local.h"

#include "effects/effects.h"
#include "image/image.h"
#include "music/music.h"
#include "render/render.h"
#include "tests/test_show_data.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStartMs = 180000;
constexpr int32_t kPortraitEndMs = 216000;
constexpr int32_t kFlowersEndMs = 249000;
constexpr int32_t kTerminalEndMs = 272000;
constexpr int32_t kReinitStep = 300; // a late "s4start" calls the portrait's init again here
constexpr size_t kPortraitCentre = 20 * 40 + 20;
constexpr size_t kStrikeCells[3] = {1210, 820, 410};
constexpr float kStrikeDepth[3] = {-18, -12, -18};

// The step whose update first sees the music past ms (the position moves by
// one period per step from kStartMs), give or take rounding.
int32_t stepPast(int32_t ms) { return int32_t(std::ceil((ms - kStartMs) / (1000.0 / 30))); }

struct Frame {
    int32_t step = 0;
    std::vector<uint8_t> rgb; // 800 x 600, rows bottom-up
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * 800 + size_t(x)) * 3]; }
};

struct Record {
    DemoPart* before = nullptr; // current when the step's update ran
    DemoPart* after = nullptr;
    int32_t musicMs = 0;        // MusicTime as the update read it
    float history[3] = {};      // levelHistory after the update
    float peak = 0;
    PortraitView portrait{};
    std::string portraitCamera;
    float portraitCentre = 0;   // the water field the simulation step started from
    float flowersCells[3] = {};
    Particle fireflies[3];
    int32_t fireflyCount = 0;
    Vec3 firstFly, secondFly;   // world positions
    TerminalView terminal{};
};

// The middle of the last three levels when it is a peak: the beat the
// update saw.
float beatOf(const Record& r) { return r.history[1] > r.history[0] && r.history[1] > r.history[2] ? r.history[1] : 0; }

// The flowers' drawn height field 0.3 s (9 steps) after a beat above half
// the peak (a kick), with that beat's level.
struct RingField {
    int32_t step = 0;
    float beat = 0;
    std::vector<float> heights;
};

struct Run {
    SteppedClock clock;
    std::set<int32_t> drawSteps;
    std::vector<Record> records;
    std::vector<Frame> frames;
    std::vector<RingField> rings;
    int32_t terminalSteps = 0; // terminal updates so far
    bool rootRestored = false; // checked once, after a terminal render
    bool checkedRoot = false;
    int greetingsInits = 0;
};
Run run;

void greetingsInit() { run.greetingsInits++; }
int32_t greetingsUpdate() { return 0; }
void greetingsRender() {}

void beforeStep(void*, int32_t step) {
    Record r;
    r.before = currentPart;
    run.records.push_back(r);
    // Steps that don't draw are made late by one period.
    if (!run.drawSteps.count(step)) run.clock.advance(framePeriod);
}

void afterStep(void*, int32_t step, bool drawn) {
    Record& r = run.records.back();
    r.after = currentPart;
    r.musicMs = MusicTime;
    std::copy(levelHistory, levelHistory + 3, r.history);
    r.peak = spectrumPeak;

    r.portrait = portraitView();
    r.portraitCamera = r.portrait.cameraName;
    r.portraitCentre = r.portrait.water->previousHeights[kPortraitCentre];

    const FlowersView flowers = flowersView();
    for (int i = 0; i < 3; i++) r.flowersCells[i] = flowers.water->previousHeights[kStrikeCells[i]];
    r.fireflyCount = flowers.fireflies->count;
    for (size_t i = 0; i < flowers.fireflies->particles.size() && i < 3; i++)
        r.fireflies[i] = flowers.fireflies->particles[i];
    r.firstFly = flowers.firstFly->nodeWorldMatrix().axis(3);
    r.secondFly = flowers.secondFly->nodeWorldMatrix().axis(3);
    if (step >= 9 && r.before == &flowersPart) {
        const Record& struck = run.records[size_t(step - 9)];
        const float beat = beatOf(struck);
        if (struck.before == &flowersPart && beat > struck.peak * 0.5f)
            run.rings.push_back({step, beat, flowers.water->heights});
    }

    r.terminal = terminalView();
    if (r.before == &terminalScenePart) {
        run.terminalSteps++;
        // Whatever clear colour is left set, the hand-over frame is black.
        if (run.terminalSteps == 1) glClearColor(1, 0, 1, 1);
    }

    if (drawn) {
        Frame f;
        f.step = step;
        readFrameRgb(0, 0, 800, 600, f.rgb);
        run.frames.push_back(std::move(f));
    }

    // One more render of a terminal frame: the root's matrix comes back.
    if (run.terminalSteps == 100 && !run.checkedRoot) {
        run.checkedRoot = true;
        Scene* root = r.terminal.scene;
        const Mat4 before = root->localMatrix;
        terminalScenePart.render();
        run.rootRestored = std::memcmp(before.m, root->localMatrix.m, sizeof before.m) == 0;
    }

    // A late "s4start": the hidden message's callback hands over again.
    if (step + 1 == kReinitStep) handOver(&portraitScenePart);

    advanceMusicFixedStep(framePeriod);
}

const Frame* frameAt(int32_t step) {
    for (const Frame& f : run.frames)
        if (f.step == step) return &f;
    return nullptr;
}

// First step whose update ran with `part` current, and the first step after
// it whose update ran with another; -1 when there is none.
std::pair<int32_t, int32_t> stepsOf(const DemoPart* part) {
    int32_t first = -1, end = -1;
    for (int32_t s = 0; s < int32_t(run.records.size()); s++) {
        if (run.records[size_t(s)].before == part && first < 0) first = s;
        if (first >= 0 && run.records[size_t(s)].before != part) {
            end = s;
            break;
        }
    }
    return {first, end};
}

class PortraitToTerminal : public testing::Test {
  protected:
    static inline bool played = false;
    static inline std::string skipReason;

    static void SetUpTestSuite() {
        if (!haveData()) {
            skipReason = "show data not generated in " + kDataDir + " (build target show_data)";
            return;
        }
        ASSERT_NO_FATAL_FAILURE(openShowHeadless());
        ASSERT_NO_FATAL_FAILURE(openShowMusic());
        int32_t formats[2] = {GL_RGB, GL_LUMINANCE};
        ASSERT_GT(loadTextureSets("gfx.dat|", formats, 2), 0);
        initRenderState();
        portraitScenePart.load();
        flowersPart.load();
        terminalScenePart.load();
        ASSERT_EQ(loadFailureMessage(), nullptr) << loadFailureMessage();
        greetingsPart.init = greetingsInit;
        greetingsPart.update = greetingsUpdate;
        greetingsPart.render = greetingsRender;

        ASSERT_TRUE(seekMusicStream(musicStream, kStartMs));
        playMusicStream(-1, musicStream);

        // The frames around each hand-over, and a few in between.
        const int32_t terminalEnd = stepPast(kTerminalEndMs);
        run.drawSteps = {0, 100, 201, 700, terminalEnd - 70, terminalEnd - 10};
        for (int32_t s = terminalEnd - 3; s <= terminalEnd + 3; s++) run.drawSteps.insert(s);

        // The hidden message's hand-over: black window, the portrait's init.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        handOver(&portraitScenePart);

        LoopOptions options;
        options.maxSteps = terminalEnd + 4;
        options.beforeStep = beforeStep;
        options.afterStep = afterStep;
        ASSERT_EQ(runMainLoop(run.clock, options), options.maxSteps);
        played = true;
    }

    static void TearDownTestSuite() {
        if (!windowExists()) return;
        terminalScenePart.unload();
        flowersPart.unload();
        portraitScenePart.unload();
        closeMusicStream(musicStream);
        musicStream = nullptr;
        soundShutdown();
        freeTextureSets();
        closeWindow();
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_TRUE(played);
    }
};

TEST_F(PortraitToTerminal, PortraitLoopsCamerasTakesBeatsAndHandsOverPast216000) {
    const auto [first, end] = stepsOf(&portraitScenePart);
    ASSERT_EQ(first, 0);
    ASSERT_GT(end, 0);

    // Hand-over in the first update that reads the music past 216000 ms.
    EXPECT_GT(run.records[size_t(end - 1)].musicMs, kPortraitEndMs);
    EXPECT_LE(run.records[size_t(end - 2)].musicMs, kPortraitEndMs);
    EXPECT_EQ(run.records[size_t(end - 1)].after, &flowersPart);
    EXPECT_EQ(run.records[size_t(end - 2)].after, &portraitScenePart);

    // 0.5 scene units per step; the first restart on the 201st step, then one
    // every 200 steps or so. "Camera03" from the first restart; init goes back
    // to "Camera05" and keeps the part time.
    EXPECT_NEAR(run.records[0].portrait.partTime, 0.5f, 1e-5);
    EXPECT_NEAR(run.records[199].portrait.partTime, 100.0f, 1e-3);
    EXPECT_NEAR(run.records[200].portrait.partTime, 0.5f / 3, 1e-4);
    std::string camera = "camera05";
    std::vector<int32_t> restarts;
    for (int32_t s = 0; s < end; s++) {
        const Record& r = run.records[size_t(s)];
        if (s > 0 && r.portrait.partTime < run.records[size_t(s - 1)].portrait.partTime) {
            restarts.push_back(s);
            camera = "camera03";
        }
        if (s == kReinitStep) {
            camera = "camera05";
            EXPECT_NEAR(r.portrait.partTime, run.records[size_t(s - 1)].portrait.partTime + 0.5f, 1e-3);
        }
        ASSERT_EQ(r.portraitCamera, camera) << "step " << s;
    }
    ASSERT_GE(restarts.size(), 4u);
    EXPECT_EQ(restarts[0], 200);
    for (size_t i = 1; i < restarts.size(); i++) EXPECT_NEAR(restarts[i] - restarts[i - 1], 200, 1);

    // Every beat drops into the middle cell of the water, negated. A beat
    // above half the peak jolts the camera's roll and fov; any other step
    // leaves them alone (steps that change the camera aside).
    int beats = 0, jolts = 0, weakBeats = 0;
    for (int32_t s = 1; s < end; s++) {
        const Record& r = run.records[size_t(s)];
        const Record& previous = run.records[size_t(s - 1)];
        const float beat = beatOf(r);
        if (beat > 0) {
            beats++;
            ASSERT_EQ(r.portraitCentre, -beat) << "step " << s;
        }
        if (r.portraitCamera != previous.portraitCamera || s == kReinitStep) continue;
        const bool jolt = beat > r.peak * 0.5f;
        jolts += jolt;
        weakBeats += beat > 0 && !jolt;
        EXPECT_EQ(r.portrait.roll != previous.portrait.roll, jolt) << "step " << s;
        EXPECT_EQ(r.portrait.fov != previous.portrait.fov, jolt) << "step " << s;
    }
    EXPECT_GT(beats, 30);
    EXPECT_GT(jolts, 10);
    // Some beats of half the peak or less, which must not move the camera.
    EXPECT_GT(weakBeats, 0);

    // Only the 512 x 512 view at (144, 44) is painted; the rest stays black.
    for (int32_t step : {0, 100, 201, 700}) {
        SCOPED_TRACE(step);
        const Frame* f = frameAt(step);
        ASSERT_NE(f, nullptr);
        int outside = 0;
        double insideSum = 0;
        for (int y = 0; y < 600; y++) {
            for (int x = 0; x < 800; x++) {
                const uint8_t* p = f->at(x, y);
                const bool inside = x >= 144 && x < 656 && y >= 44 && y < 556;
                if (inside)
                    insideSum += p[0] + p[1] + p[2];
                else
                    outside += p[0] != 0 || p[1] != 0 || p[2] != 0;
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(insideSum / (512.0 * 512.0 * 3), 20);
    }
}

TEST_F(PortraitToTerminal, FlowersStrikeTheWaterOnBeatsCarryFirefliesAndHandOverPast249000) {
    const auto [first, end] = stepsOf(&flowersPart);
    ASSERT_GT(first, 0);
    ASSERT_GT(end, first);
    EXPECT_GT(run.records[size_t(end - 1)].musicMs, kFlowersEndMs);
    EXPECT_LE(run.records[size_t(end - 2)].musicMs, kFlowersEndMs);
    EXPECT_EQ(run.records[size_t(end - 1)].after, &terminalScenePart);
    EXPECT_EQ(run.records[size_t(end - 2)].after, &flowersPart);

    int beats = 0;
    for (int32_t s = first; s < end; s++) {
        SCOPED_TRACE(s);
        const Record& r = run.records[size_t(s)];
        // Assigned on every step: the beat times the depth, 0 between beats.
        const float beat = beatOf(r);
        beats += beat > 0;
        for (int i = 0; i < 3; i++) ASSERT_EQ(r.flowersCells[i], kStrikeDepth[i] * beat) << "cell " << kStrikeCells[i];

        // Slot 0 follows "fluga02", slot 1 "fluga01"; slot 2 stays dark.
        ASSERT_EQ(r.fireflyCount, 3);
        ASSERT_EQ(r.fireflies[0].position, r.secondFly);
        ASSERT_EQ(r.fireflies[1].position, r.firstFly);
        const Color4 c0 = r.fireflies[0].color, c1 = r.fireflies[1].color, c2 = r.fireflies[2].color;
        ASSERT_TRUE(c0.r == 0.6f && c0.g == 0.4f && c0.b == 0.9f && c0.a == 1);
        ASSERT_TRUE(c1.r == 1 && c1.g == 0.4f && c1.b == 0.4f && c1.a == 1);
        ASSERT_EQ(c2.a, 0);
    }
    EXPECT_GT(beats, 30);
    // The two flies move apart over the part.
    EXPECT_NE(run.records[size_t(first)].firstFly, run.records[size_t(end - 1)].firstFly);
    EXPECT_NE(run.records[size_t(end - 1)].firstFly, run.records[size_t(end - 1)].secondFly);
}

// Around each struck cell the field 0.3 s after a kick is a ring: the
// centre stands above its nearest neighbours, and a trough has spread to 5
// to 9 cells out, deeper than the level the kick struck (relative to the
// strike: beat times the cell's depth). Means over rings of cells one cell
// wide, so the sign of the checkerboard between them cancels.
TEST_F(PortraitToTerminal, FlowersKicksSpreadARingAroundEachStruckCell) {
    ASSERT_GT(run.rings.size(), 60u); // a kick every half second for 33 s
    for (const RingField& field : run.rings) {
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(testing::Message() << "step " << field.step << ", cell " << kStrikeCells[i]);
            const int cx = int(kStrikeCells[i] % 40), cy = int(kStrikeCells[i] / 40);
            double sum[11] = {};
            int count[11] = {};
            for (int y = 0; y < 40; y++) {
                for (int x = 0; x < 40; x++) {
                    const long r = std::lround(std::hypot(x - cx, y - cy));
                    if (r > 10) continue;
                    sum[r] += field.heights[size_t(y * 40 + x)];
                    count[r]++;
                }
            }
            double mean[11];
            for (int r = 0; r <= 10; r++) mean[r] = sum[r] / count[r];
            const double strike = field.beat * -kStrikeDepth[i];
            EXPECT_GT(mean[0] - mean[1], 0.01 * strike);
            EXPECT_LT(*std::min_element(mean + 5, mean + 10), -0.04 * strike);
        }
    }
}

TEST_F(PortraitToTerminal, TerminalSwingsItsAnimationPrintsItAndLeavesABlackHandOverFrame) {
    const auto [first, end] = stepsOf(&terminalScenePart);
    ASSERT_GT(first, 0);
    ASSERT_GT(end, first);
    EXPECT_GT(run.records[size_t(end - 1)].musicMs, kTerminalEndMs);
    EXPECT_LE(run.records[size_t(end - 2)].musicMs, kTerminalEndMs);
    EXPECT_EQ(run.records[size_t(end - 1)].after, &greetingsPart);
    EXPECT_EQ(run.greetingsInits, 1);

    // The shown animation time after n terminal updates: 50 - 50 cos(n pi / 60).
    struct Case {
        int32_t n;
        float shown;
    };
    const Case cases[] = {{0, 0}, {1, 0.0685233f}, {30, 50}, {60, 100}, {90, 50}, {120, 0}, {150, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // The render of the flowers' hand-over step comes before the first update.
        const Record& r = run.records[size_t(first + c.n - 1)];
        EXPECT_NEAR(r.terminal.shownTime, c.shown, 2e-3);
        EXPECT_TRUE(r.terminal.animatorActive[0]);
        EXPECT_FALSE(r.terminal.animatorActive[1]);
        EXPECT_FALSE(r.terminal.animatorActive[2]);
        EXPECT_EQ(r.terminal.animatorAngle[1], 0);
        EXPECT_EQ(r.terminal.animatorAngle[2], 0);
    }
    EXPECT_TRUE(run.checkedRoot);
    EXPECT_TRUE(run.rootRestored);

    // The number in green at the lower left: after the wash (0.36, 1, 0.36).
    const Frame* numberFrame = frameAt(stepPast(kTerminalEndMs) - 70);
    ASSERT_NE(numberFrame, nullptr);
    int green = 0;
    for (int y = 20; y < 70; y++) {
        for (int x = 60; x < 280; x++) {
            const uint8_t* p = numberFrame->at(x, y);
            green += p[1] > p[0] + 80 && p[1] > p[2] + 80;
        }
    }
    EXPECT_GT(green, 100);

    // The hand-over leaves the window black: the stand-in draws nothing in
    // that step's render, though a magenta clear colour was left set.
    const Frame* handOverFrame = frameAt(end - 1);
    ASSERT_NE(handOverFrame, nullptr) << "hand-over step " << end - 1 << " was not drawn";
    EXPECT_EQ(*std::max_element(handOverFrame->rgb.begin(), handOverFrame->rgb.end()), 0);
    // The frame before it was the terminal's own, washed towards white.
    const Frame* lastTerminal = frameAt(end - 2);
    ASSERT_NE(lastTerminal, nullptr);
    EXPECT_GT(*std::max_element(lastTerminal->rgb.begin(), lastTerminal->rgb.end()), 200);
}

// Run last: it unloads the terminal. The font it borrowed stays the texture
// sets' own, for the intro's figures and for their release.
TEST_F(PortraitToTerminal, TerminalUnloadLeavesItsFontToTheTextureSets) {
    uint32_t font = 0;
    ASSERT_EQ(getTexture("fixedsys.tga", &font, GL_RGB), 0);
    ASSERT_TRUE(glIsTexture(font));
    terminalScenePart.unload();
    EXPECT_TRUE(glIsTexture(font));
}

} // namespace
