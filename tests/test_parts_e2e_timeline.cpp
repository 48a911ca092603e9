// The whole show end to end, as the capture tool runs it: offscreen, the
// stepped clock, the fixed-step music and the generated data. Every step
// updates; only chosen steps draw, so the run stays short. Step n is at
// n periods of music. The parts play once per process: one scenario.
#include "parts/parts_local.h"
#include "render/render.h"

#include "image/image.h"
#include "music/music.h"
#include "tests/test_show_data.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The show is run once and recorded, and the checks follow on the record. For each step
// beforeStep() moves the music and decides whether the step will draw, the main loop runs it, and
// afterStep() notes the music time, the current part and the active greeting lines and keeps the
// chosen frames. MusicSteps repeats the music's arithmetic separately, so the expected steps come
// from markers and fixed times and not from the run being checked. They have to be worked out
// before the loop starts, because they also select which steps draw and which frames are kept.
constexpr int32_t kSteps = 9000; // 300 s: past the last greeting line
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Rows bottom-up as glReadPixels gives them; x1, y1 exclusive.
struct Rect {
    int x0, y0, x1, y1;
};
constexpr Rect kWhole{0, 0, kWidth, kHeight};
// The 440 rows between two black bars of 80 rows each.
constexpr Rect kLetterbox{0, 80, kWidth, 520};
constexpr Rect kBottomBar{0, 0, kWidth, 80};
constexpr Rect kTopBar{0, 520, kWidth, kHeight};
// A centred square of 512 pixels: (800 - 512) / 2 = 144 and (600 - 512) / 2 = 44.
constexpr Rect kPortraitView{144, 44, 656, 556};

struct Frame {
    std::vector<uint8_t> rgb;

    // Calls f with a pointer to the first of the three bytes of each pixel. Nothing is clipped, so
    // the rectangle must lie inside the window.
    template <typename F> void each(const Rect& r, F f) const {
        for (int y = r.y0; y < r.y1; y++)
            for (int x = r.x0; x < r.x1; x++)
                f(&rgb[(size_t(y) * kWidth + size_t(x)) * 3]);
    }
    // The smallest value of any colour channel, so a result of 250 or more means the whole area is
    // nearly white, not just bright in one channel.
    int minimum(const Rect& r) const {
        int m = 255;
        each(r, [&](const uint8_t* p) { m = std::min({m, int(p[0]), int(p[1]), int(p[2])}); });
        return m;
    }
    // The counterpart of minimum(): a result of 0 proves that every pixel in the area is black.
    int maximum(const Rect& r) const {
        int m = 0;
        each(r, [&](const uint8_t* p) { m = std::max({m, int(p[0]), int(p[1]), int(p[2])}); });
        return m;
    }
    double mean(const Rect& r) const {
        double sum = 0;
        each(r, [&](const uint8_t* p) { sum += p[0] + p[1] + p[2]; });
        return sum / (3.0 * (r.x1 - r.x0) * (r.y1 - r.y0));
    }
    // Pixels outside `inside` that differ from the other frame.
    int differencesOutside(const Frame& other, const Rect& inside) const {
        int count = 0;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                // With an empty `inside`, such as {0, 0, 0, 0}, no pixel is skipped and the whole
                // window is compared.
                if (x >= inside.x0 && x < inside.x1 && y >= inside.y0 && y < inside.y1) continue;
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
                if (std::memcmp(&rgb[i], &other.rgb[i], 3) != 0) count++;
            }
        return count;
    }
};

Frame grab() {
    Frame f;
    readFrameRgb(0, 0, kWidth, kHeight, f.rgb);
    return f;
}

// `size` must be the texture's real side length, because the buffer is sized from it while OpenGL
// writes the complete level 0.
bool textureHasContent(uint32_t texture, int size) {
    std::vector<uint8_t> texels(size_t(size) * size * 3);
    bindTexture(&texture);
    // OpenGL pads rows to 4 bytes by default, which would overrun a tightly sized buffer whenever
    // a row's length is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    return std::any_of(texels.begin(), texels.end(), [](uint8_t b) { return b != 0; });
}

// Which of the greetings' backgrounds d1..d16 a frame shows: the picture
// whose small mipmap level best matches the frame's block means along the
// left, right and bottom edges, where neither the sprites nor the lines
// reach.
int nearestBackground(const Frame& frame) {
    // Stays 0 if no background could be compared, which matches no picture number and so fails the
    // caller's check.
    int best = 0;
    double bestError = 1e30;
    for (int k = 1; k <= 16; k++) {
        uint32_t texture = 0;
        getTexture(("d" + std::to_string(k) + ".bmp").c_str(), &texture, GL_RGB);
        if (!texture) continue;
        bindTexture(&texture);
        int level = 0, w = 0, h = 0;
        for (;; level++) {
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
            // Stops at the first level at most 8 texels wide: a picture 512 wide is read at level
            // 6. A level past the last one reports a width of 0, which ends the loop too and is
            // turned away by the size check below.
            if (w <= 8 || w == 0) break;
        }
        if (w < 4 || h < 2) continue;
        std::vector<uint8_t> texels(size_t(w) * size_t(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        double error = 0;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                // Keeps the left and right columns and row 0, the bottom one. For a level of 8 x 8
                // that is 8 + 8 + 6 = 22 blocks.
                if (i != 0 && i != w - 1 && j != 0) continue;
                // Neighbouring blocks share their edges, so rounding leaves no gap or overlap.
                // With w = 8, column 3 covers x from 300 up to, but not including, 400.
                const Rect block{i * kWidth / w, j * kHeight / h, (i + 1) * kWidth / w,
                                 (j + 1) * kHeight / h};
                double sum[3] = {0, 0, 0};
                frame.each(block, [&](const uint8_t* p) {
                    for (int c = 0; c < 3; c++)
                        sum[c] += p[c];
                });
                const double n = double(block.x1 - block.x0) * (block.y1 - block.y0);
                for (int c = 0; c < 3; c++) {
                    // Compares the block's average with the texel, which is itself a reduced
                    // version of the same area of the picture, so small differences in filtering
                    // matter little.
                    const double d = sum[c] / n - texels[(size_t(j) * size_t(w) + size_t(i)) * 3 + size_t(c)];
                    error += d * d;
                }
            }
        if (error < bestError) {
            bestError = error;
            best = k;
        }
    }
    return best;
}

struct HandOver {
    const DemoPart* to;
    int32_t step;
    int32_t musicMs;
};

struct ShowRun {
    SteppedClock clock;
    std::set<int32_t> drawSteps; // every other step is made late and draws nothing
    std::set<int32_t> readSteps; // frames kept, drawn or not
    std::map<int32_t, Frame> frames;
    std::map<int32_t, bool> screenContent; // data scene's live screen, per drawn step
    std::vector<HandOver> handOvers;
    std::vector<int32_t> musicMs;     // per step
    std::vector<int32_t> activeLines; // greetings lines active after each step
    // Starts as null so that the first step is recorded as a hand-over to the intro, which gives
    // the timeline its entry at step 0.
    const DemoPart* part = nullptr;
};

void beforeStep(void* user, int32_t step) {
    ShowRun& run = *static_cast<ShowRun*>(user);
    // Step 0 is left at music time 0. Advancing there as well would put every later step one
    // period ahead of MusicSteps.
    if (step > 0) advanceMusicFixedStep(framePeriod);
    // The extra period makes the loop late, so it updates this step without drawing it.
    if (!run.drawSteps.count(step)) run.clock.advance(framePeriod);
}

void afterStep(void* user, int32_t step, bool drawn) {
    ShowRun& run = *static_cast<ShowRun*>(user);
    const int32_t ms = musicStreamTime(musicStream);
    run.musicMs.push_back(ms);
    if (currentPart != run.part) {
        run.part = currentPart;
        run.handOvers.push_back({currentPart, step, ms});
    }
    const GreetingsView greetings = greetingsView();
    run.activeLines.push_back(int32_t(std::count(greetings.lineActive, greetings.lineActive + 35, true)));
    // Confirms that the clock trick worked both ways. A step that failed to draw would otherwise
    // leave an older picture to be checked as its own.
    if (drawn != (run.drawSteps.count(step) != 0)) ADD_FAILURE() << "step " << step << " drawn " << drawn;
    if (run.readSteps.count(step)) run.frames[step] = grab();
    // The live screen is read only while the data scene is the current part, so screenContent has
    // no entries for drawn steps of other parts.
    if (drawn && currentPart == &dataScenePart)
        run.screenContent[step] = textureHasContent(dataSceneScreen.texture, 64);
}

// The music position after n steps, as the fixed-step layer computes it:
// the sum of n frame periods rounded to the nearest output frame.
struct MusicSteps {
    std::vector<int64_t> frames; // per step
    explicit MusicSteps(int32_t steps) {
        double ms = 0.0;
        for (int32_t n = 0; n < steps; n++) {
            // The period is added step by step, not multiplied by n, so that floating-point
            // rounding builds up as it does in the music layer.
            if (n > 0) ms += double(framePeriod);
            frames.push_back(std::llround(ms * 44100.0 / 1000.0));
        }
    }
    // Truncates to whole milliseconds: frame 1470 is 33.3 ms and gives 33. The product needs 64
    // bits, since 300 s are 13,230,000 frames and a thousand times that is beyond 32.
    int32_t msAt(int32_t step) const { return int32_t(frames[size_t(step)] * 1000 / 44100); }
    // The step whose advance reaches the frame: a marker there is delivered in it.
    int32_t reaching(int64_t frame) const {
        // Takes the first step at or after the frame. With 1470 frames a step, a marker at 1470
        // belongs to step 1 and one at 1471 to step 2. A frame beyond the run gives the number of
        // steps.
        return int32_t(std::lower_bound(frames.begin(), frames.end(), frame) - frames.begin());
    }
    // The comparison is strict: at 30 steps a second, step 6480 stands at 216000 ms and does not
    // count, so the answer for 216000 is 6481.
    int32_t firstPast(int32_t ms) const {
        int32_t n = 0;
        while (n < int32_t(frames.size()) && msAt(n) <= ms)
            n++;
        return n;
    }
};

class ShowTimeline : public LoadedShow {};

TEST_F(ShowTimeline, PartsHandOverOnTheirMarkersAndTimesAndDrawTheirFrames) {
    std::vector<MusicMarker> markers;
    int32_t rate = 0;
    std::string error;
    ASSERT_TRUE(readMusicMarkers("music.wav", markers, rate, error)) << error;
    ASSERT_EQ(rate, 44100);
    auto markerFrame = [&](const char* name) -> int64_t {
        for (const MusicMarker& m : markers)
            if (m.name == name) return m.sampleOffset;
        // A missing marker is reported but does not stop the test. Frame 0 then maps to step 0, so
        // the checks built on it are likely to fail as well.
        ADD_FAILURE() << "no marker " << name;
        return 0;
    };
    const MusicSteps music(kSteps);
    const int32_t fadeBiasStep = music.reaching(markerFrame("s1fadeBias"));
    const int32_t fadeScaleStep = music.reaching(markerFrame("s1fadeScale"));
    const int32_t dataStep = music.reaching(markerFrame("s2start"));
    const int32_t bassStep = music.reaching(markerFrame("s2firstbass"));
    // The data scene lasts 2500 updates, about 83333 ms, which puts this hand-over near 50000 +
    // 83333 = 133333 ms.
    const int32_t hiddenStep = dataStep + 2500;
    // The portrait starts on its marker or once 180000 ms have passed, whichever comes first.
    const int32_t portraitStep = std::min(music.reaching(markerFrame("s4start")), music.firstPast(180000));
    const int32_t flowersStep = music.firstPast(216000);
    const int32_t terminalStep = music.firstPast(249000);
    const int32_t greetingsStep = music.firstPast(272000);
    const int32_t d2Step = music.firstPast(274000);

    ShowRun run;
    // Steps that are compared with each other are both drawn: the one before the bass marker and
    // its flash, and two portrait frames 30 steps, or one second, apart.
    run.drawSteps = {fadeBiasStep - 3,  fadeScaleStep + 60, dataStep,          bassStep - 1,
                     bassStep,          dataStep + 1700,    dataStep + 2000,   portraitStep + 30,
                     portraitStep + 60, greetingsStep - 1,  greetingsStep + 1, d2Step};
    run.readSteps = run.drawSteps;
    run.readSteps.insert(greetingsStep); // not drawn: what the terminal's hand-over left
    LoopOptions options;
    options.maxSteps = kSteps;
    options.beforeStep = beforeStep;
    options.afterStep = afterStep;
    options.user = &run;
    ASSERT_EQ(runMainLoop(run.clock, options), kSteps);

    // The timeline.
    const HandOver expected[] = {
        {&introPart, 0, 0},
        {&dataScenePart, dataStep, music.msAt(dataStep)},
        {&hiddenMessagePart, hiddenStep, music.msAt(hiddenStep)},
        {&portraitScenePart, portraitStep, music.msAt(portraitStep)},
        {&flowersPart, flowersStep, music.msAt(flowersStep)},
        {&terminalScenePart, terminalStep, music.msAt(terminalStep)},
        {&greetingsPart, greetingsStep, music.msAt(greetingsStep)},
    };
    // Stops here on a wrong count, because the loop below uses the same index for both lists.
    ASSERT_EQ(run.handOvers.size(), std::size(expected));
    for (size_t i = 0; i < run.handOvers.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.handOvers[i].to, expected[i].to);
        EXPECT_EQ(run.handOvers[i].step, expected[i].step);
        EXPECT_EQ(run.handOvers[i].musicMs, expected[i].musicMs);
    }
    EXPECT_EQ(run.handOvers[1].musicMs, 50000);
    EXPECT_NEAR(run.handOvers[2].musicMs, 133333, 1);
    // When the time limit triggers the hand-over, it falls at most one period past 180000 ms.
    EXPECT_LE(run.handOvers[3].musicMs, 180033);
    EXPECT_GT(run.handOvers[4].musicMs, 216000);
    EXPECT_GT(run.handOvers[5].musicMs, 249000);
    EXPECT_GT(run.handOvers[6].musicMs, 272000);
    EXPECT_LE(run.handOvers[6].musicMs, 272034);
    // Compares the real music position with MusicSteps at ten steps from 0 to 8973. If the two
    // drifted apart, every expected step above would be unfounded.
    for (int32_t n = 0; n < kSteps; n += 997)
        EXPECT_EQ(run.musicMs[size_t(n)], music.msAt(n)) << n;

    // The greetings: no line before the hand-over, every line from the first
    // step past 294150 ms.
    EXPECT_EQ(run.activeLines[size_t(greetingsStep - 1)], 0);
    // The step just before must still lack at least one of the 35 lines, which pins the last start
    // to this very step.
    const int32_t allLines = music.firstPast(294150);
    EXPECT_LT(run.activeLines[size_t(allLines - 1)], 35);
    EXPECT_EQ(run.activeLines[size_t(allLines)], 35);
    EXPECT_EQ(run.activeLines.back(), 35);
    EXPECT_EQ(currentPart, &greetingsPart);

    // Frames.
    ASSERT_EQ(run.frames.size(), run.readSteps.size());
    // at() throws for a step that was not kept, where operator[] would insert an empty frame.
    auto frame = [&](int32_t step) -> const Frame& { return run.frames.at(step); };
    EXPECT_EQ(frame(fadeBiasStep - 3).maximum(kWhole), 0) << "intro before s1fadeBias";
    EXPECT_GT(frame(fadeScaleStep + 60).mean(kWhole), 10.0) << "intro after its fade";
    EXPECT_GT(frame(fadeScaleStep + 60).maximum(kWhole), 128) << "intro after its fade";

    EXPECT_GE(frame(dataStep).minimum(kLetterbox), 250) << "data scene's first frame";
    for (int32_t step : {dataStep, bassStep, dataStep + 2000}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(frame(step).maximum(kBottomBar), 0);
        EXPECT_EQ(frame(step).maximum(kTopBar), 0);
    }
    EXPECT_GE(frame(bassStep).minimum(kLetterbox), 250) << "flash on s2firstbass";
    EXPECT_LT(frame(bassStep - 1).minimum(kLetterbox), 250) << "no flash before it";
    // Scene time grows by about 0.2 a step, so these two steps lie near 340 and 400, on either
    // side of 350.
    EXPECT_FALSE(run.screenContent.at(dataStep + 1700)) << "screen before scene time 350";
    EXPECT_TRUE(run.screenContent.at(dataStep + 2000)) << "hidden message's picture on the screen";

    const Frame& portraitA = frame(portraitStep + 30);
    const Frame& portraitB = frame(portraitStep + 60);
    // Outside the square the two frames must match exactly, while the check with the empty
    // rectangle below wants more than 1000 changed pixels.
    EXPECT_EQ(portraitA.differencesOutside(portraitB, kPortraitView), 0) << "portrait outside its viewport";
    EXPECT_GT(portraitA.maximum(kPortraitView), 40);
    EXPECT_GT(portraitA.differencesOutside(portraitB, Rect{0, 0, 0, 0}), 1000) << "portrait does not move";

    EXPECT_GT(frame(greetingsStep - 1).maximum(kWhole), 0) << "terminal's last frame";
    EXPECT_EQ(frame(greetingsStep).maximum(kWhole), 0) << "terminal's hand-over";
    // Read one step after the hand-over, since the hand-over step itself draws nothing and its
    // frame is still black.
    EXPECT_EQ(nearestBackground(frame(greetingsStep + 1)), 1);
    // The second background is expected at the first step past 274000 ms, two seconds after the
    // greetings' own time limit.
    EXPECT_EQ(nearestBackground(frame(d2Step)), 2);
}

} // namespace
