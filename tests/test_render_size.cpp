// The automatic render size: the controller's decisions over stretches of
// live play, and the sizes of its levels. No clock, no context.
#include "framework/framework.h"
#include "render/render_size.h"

#include <gtest/gtest.h>

namespace {

// Sets the fields by name, so the rows below can give steps, skipped and roomy in this order
// whatever order StepLoad declares them in.
StepLoad load(int32_t steps, int32_t skipped, int32_t roomy) {
    StepLoad l;
    l.steps = steps;
    l.skipped = skipped;
    l.roomy = roomy;
    return l;
}

// Level 0 is the full size and higher levels are smaller, so a row that says one level down
// expects a larger number.
TEST(AutoRenderSize, DecidesOneLevelPerStretch) {
    constexpr int32_t kLeast = kAutoSizeLevels - 1;
    struct Case {
        const char* what;
        AutoSize before;
        StepLoad load;
        int32_t level;          // after
        int32_t roomyStretches; // after
    } cases[] = {
        {"frames dropped: one level down", {0, 0}, load(30, 3, 0), 1, 0},
        {"dropped at the least size: stays", {kLeast, 0}, load(30, 15, 0), kLeast, 0},
        {"dropped after a roomy stretch: down, and the count starts again", {2, 1}, load(30, 2, 20), 3, 0},
        {"one late step in 30 is noise: no change, but no room either", {2, 1}, load(30, 1, 29), 2, 0},
        {"one late step in 20 is still noise", {2, 0}, load(20, 1, 19), 2, 0},
        {"two late steps in 20 step down", {2, 0}, load(20, 2, 18), 3, 0},
        {"a first roomy stretch: counted, not yet up", {2, 0}, load(30, 0, 30), 2, 1},
        {"a second roomy stretch in a row: one level up", {2, 1}, load(30, 0, 23), 1, 0},
        {"room at fewer than 3 steps in 4: no change", {2, 1}, load(30, 0, 22), 2, 0},
        {"roomy at the full size: stays", {0, 1}, load(30, 0, 30), 0, 2},
        {"no steps (a stretch spent loading): nothing", {3, 1}, load(0, 0, 0), 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoSize state = c.before;
        // The call updates state in place and also returns the new level, so both must agree with
        // the table.
        EXPECT_EQ(nextAutoSizeLevel(state, c.load), c.level);
        EXPECT_EQ(state.level, c.level);
        EXPECT_EQ(state.roomyStretches, c.roomyStretches);
    }
}

// A steady overload walks down to half each way and no further; steady
// room walks back up a level every second stretch.
TEST(AutoRenderSize, WalksToHalfAndBack) {
    AutoSize state;
    // One level goes per stretch, so ten stretches are enough only while kAutoSizeLevels - 1 is at
    // most ten.
    for (int32_t i = 0; i < 10; i++) nextAutoSizeLevel(state, load(30, 10, 0));
    EXPECT_EQ(state.level, kAutoSizeLevels - 1);
    int32_t stretches = 0;
    // The cap ends the loop if the level stops falling; the checks below then fail instead of the
    // test hanging.
    while (state.level > 0 && stretches < 100) {
        nextAutoSizeLevel(state, load(30, 0, 30));
        stretches++;
    }
    EXPECT_EQ(state.level, 0);
    EXPECT_EQ(stretches, 2 * (kAutoSizeLevels - 1));
}

// Each level takes a tenth off the full size: 800 gives 720 at level 1 and 1440 gives 720 at level
// 5. At level 3, 1024 becomes 716.8, rounded to 717, while the height for 768 comes out as 537,
// not 538, so its fraction is dropped.
TEST(AutoRenderSize, LevelsRunFromTheFullSizeToHalfOfItEachWay) {
    struct Case {
        int32_t fullWidth, fullHeight, level, width, height;
    } cases[] = {
        {800, 600, 0, 800, 600},   {800, 600, 1, 720, 540},  {800, 600, kAutoSizeLevels - 1, 400, 300},
        {1440, 1080, 5, 720, 540}, {1024, 768, 3, 717, 537}, {16, 12, 5, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullWidth << "x" << c.fullHeight << " level " << c.level);
        const PixelRect r = autoSizeAt(c.fullWidth, c.fullHeight, c.level);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST(AutoRenderSize, ParsesAuto) {
    RenderSizeOption o;
    ASSERT_TRUE(parseRenderSize("auto", o));
    EXPECT_TRUE(o.given);
    EXPECT_TRUE(o.automatic);
    EXPECT_FALSE(o.native);
    // The same object is parsed again, so this also shows that a plain size clears the automatic
    // flag.
    ASSERT_TRUE(parseRenderSize("800x600", o));
    EXPECT_FALSE(o.automatic);
    int32_t w = 0, h = 0;
    EXPECT_FALSE(parseRenderSize("auto", w, h)); // a capture size is always WxH
    for (const char* bad : {"Auto", "auto ", "autox600"}) EXPECT_FALSE(parseRenderSize(bad, o)) << bad;
}

} // namespace
