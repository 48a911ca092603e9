// The hidden message hands over to the portrait scene by the marker
// "s4start" (at 180000 ms in the show's music, so in fixed-step mode it
// comes in the step that reaches 180000, before the time rule can fire), by
// the time rule alone, or by a marker that comes early. Whichever does it,
// the window around the portrait's 512 x 512 view is black from the
// hand-over to the end of the part, while the piled-up tube filled it just
// before. Real parts, data and music, offscreen, on the stepped clock.
#include "parts/parts_local.h"
#include "render/render.h"

#include "music/music.h"
#include "tests/test_show_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kViewX0 = 144, kViewY0 = 44, kViewX1 = 656, kViewY1 = 556; // the portrait's view
constexpr int32_t kSeekMs = 177000;
constexpr int32_t kSteps = 1160;     // to about 215700 ms, before the flowers take over

struct Surround {
    int outside = 0; // brightest channel outside the view
    int inside = 0;  // inside it
};

Surround measure() {
    std::vector<uint8_t> rgb;
    readFrameRgb(0, 0, kWidth, kHeight, rgb);
    Surround s;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const uint8_t* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            const int m = std::max({p[0], p[1], p[2]});
            const bool in = x >= kViewX0 && x < kViewX1 && y >= kViewY0 && y < kViewY1;
            int& slot = in ? s.inside : s.outside;
            slot = std::max(slot, m);
        }
    return s;
}

struct Rule {
    const char* name;
    bool markers;          // the hidden message's sync callback stays installed
    int32_t earlyMarkerMs; // post "s4start" in the first step past this; 0 never
};

struct HandOverRun {
    const Rule* rule = nullptr;
    SteppedClock clock;
    bool posted = false;
    int32_t handOverMs = -1;
    int filledFrames = 0; // hidden message frames with something around the view
    int portraitFrames = 0;
};

void beforeStep(void* user, int32_t step) {
    HandOverRun& run = *static_cast<HandOverRun*>(user);
    if (step > 0) advanceMusicFixedStep(framePeriod);
    const int32_t ms = musicStreamTime(musicStream);
    if (run.rule->earlyMarkerMs && !run.posted && ms > run.rule->earlyMarkerMs) {
        postMusicMarker(musicStream, "s4start");
        run.posted = true;
    }
    // Every step around the hand-over, then one every three seconds.
    const bool draw = (ms >= 179700 && ms <= 180500) || step % 90 == 0 || step == kSteps - 1;
    if (!draw) run.clock.advance(framePeriod); // late: update only
}

void afterStep(void* user, int32_t, bool drawn) {
    HandOverRun& run = *static_cast<HandOverRun*>(user);
    const int32_t ms = musicStreamTime(musicStream);
    if (run.handOverMs < 0 && currentPart == &portraitScenePart) run.handOverMs = ms;
    if (!drawn) return;
    const Surround s = measure();
    if (currentPart == &hiddenMessagePart && s.outside > 0) run.filledFrames++;
    if (currentPart == &portraitScenePart) {
        run.portraitFrames++;
        EXPECT_EQ(s.outside, 0) << "around the portrait at " << ms << " ms";
        EXPECT_GT(s.inside, 40) << "the portrait at " << ms << " ms";
    }
}

class PortraitSurround : public LoadedShow {};

TEST_F(PortraitSurround, BlackAroundTheViewWhicheverRuleHandsOver) {
    const Rule rules[] = {
        {"the marker at 180000 ms", true, 0},
        {"the time rule", false, 0},
        {"an early marker", true, 178500},
    };
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        ASSERT_TRUE(seekMusicStream(musicStream, kSeekMs));
        handOver(&hiddenMessagePart);
        if (!rule.markers) setMusicSyncCallback(musicStream, nullptr, nullptr);

        HandOverRun run;
        run.rule = &rule;
        LoopOptions options;
        options.maxSteps = kSteps;
        options.beforeStep = beforeStep;
        options.afterStep = afterStep;
        options.user = &run;
        ASSERT_EQ(runMainLoop(run.clock, options), kSteps);

        EXPECT_EQ(currentPart, &portraitScenePart);
        if (!rule.markers)
            EXPECT_GT(run.handOverMs, 180000);
        else if (rule.earlyMarkerMs)
            EXPECT_LT(run.handOverMs, 179000);
        else
            EXPECT_EQ(run.handOverMs, 180000); // the marker, not the time rule
        // Otherwise a black surround would prove nothing.
        EXPECT_GT(run.filledFrames, 0);
        EXPECT_GT(run.portraitFrames, 20);
    }
}

} // namespace
