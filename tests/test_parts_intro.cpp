// The intro: its scroll-text line rule, and, with the real show data loaded
// the way the entry point loads it (music in fixed-step mode), its marker
// rules, its text slots' steps, its fades and the hand-over on "s2start".
// The part's state lives for the whole process, so the data scenario is one
// test.
#include "parts/parts_local.h"

#include "data/data.h"
#include "music/music.h"
#include "render/render.h"
#include "tests/test_show_data.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {


TEST(IntroScrollText, SplitsAtLineFeedsOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"\n\n", {"", ""}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"printf(\"%d%%\\n\", n);\n}", {"printf(\"%d%%\\n\", n);", "}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitTextLines(c.text, std::string(c.text).size()), c.lines);
    }
    // The length bounds the text: no terminator needed.
    const char unterminated[] = {'a', '\n', 'b'};
    EXPECT_EQ(splitTextLines(unterminated, sizeof unterminated), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(splitTextLines(nullptr, 5).empty());
}

void sendMarker(const char* name) {
    postMusicMarker(musicStream, name);
    deliverMusicMarkers();
}

struct SlotCase {
    const char* marker;
    int32_t slot;
    int32_t x, y;
    float glyphWidth, glyphHeight;
    float spacing, lineSpacing;
    Color4 color;
    float spacingGrowth;
};

const SlotCase kSlotCases[] = {
    {"s1text1", 0, 25, 20, 6, 8, 0.1f, 1, {1, 1, 1, 1}, 0.004f},
    {"s1text2", 1, 36, 23, 6, 8, 0.04f, 1, {1, 1, 1, 1}, 0.004f},
    {"s1text3", 2, 50, 30, 6, 8, 0.17f, 1, {1, 1, 1, 2}, 0.004f},
    {"s1text4", 3, 24, 20, 10, 10, 0.7f, 1, {1, 0.3f, 0.3f, 1}, 0.01f},
    {"s1text5", 4, 87, 65, 10, 10, 0, 0.3f, {0.3f, 0.3f, 1, 2}, 0.012f},
    {"s1text6", 5, 45, 73, 6, 8, 0.2f, 1, {1, 1, 1, 1}, 0.005f},
    {"s1text7", 6, 38, 13, 6, 8, 0.2f, 1, {1, 1, 1, 1}, 0.001f},
    {"s1text8", 7, 60, 20, 6, 8, 0.2f, 1, {1, 1, 1, 1}, 0.001f},
    {"s1text9", 8, 60, 10, 6, 8, 0.2f, 1, {1, 1, 1, 1}, 0.001f},
    {"s1text10", 9, 50, 80, 8, 12, 5.0f, 1, {1, 0.2f, 0.2f, 2}, -0.01f},
};

void expectSlot(const IntroSlotView& s, const SlotCase& c) {
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_FLOAT_EQ(s.glyphWidth, c.glyphWidth);
    EXPECT_FLOAT_EQ(s.glyphHeight, c.glyphHeight);
    EXPECT_FLOAT_EQ(s.spacing, c.spacing);
    EXPECT_FLOAT_EQ(s.lineSpacing, c.lineSpacing);
    EXPECT_FLOAT_EQ(s.color.r, c.color.r);
    EXPECT_FLOAT_EQ(s.color.g, c.color.g);
    EXPECT_FLOAT_EQ(s.color.b, c.color.b);
    EXPECT_FLOAT_EQ(s.color.a, c.color.a);
    EXPECT_FLOAT_EQ(s.spacingGrowth, c.spacingGrowth);
    EXPECT_EQ(s.phase, 0.0f);
}

int32_t activeSlots(const IntroView& v) {
    int32_t n = 0;
    for (const IntroSlotView& s : v.slots) n += s.active;
    return n;
}

class IntroPart : public testing::Test {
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

TEST_F(IntroPart, FollowsItsMarkersAndStepsItsTexts) {
    ASSERT_EQ(currentPart, &introPart);

    // Every line of the scroll text, as the archive holds it.
    std::unique_ptr<Stream> scroll(openStream("sce.dat|scrollkod.txt", OPEN_READ));
    ASSERT_TRUE(scroll);
    std::string text(size_t(scroll->size()), '\0');
    ASSERT_EQ(scroll->read(text.data(), int32_t(text.size())), int32_t(text.size()));
    IntroView v = introView();
    EXPECT_EQ(v.scrollLineCount, int32_t(splitTextLines(text.data(), text.size()).size()));
    EXPECT_GT(v.scrollLineCount, 100);

    // init: black filter, no text yet.
    EXPECT_EQ(v.colorFactor, Vec3(0, 0, 0));
    EXPECT_EQ(v.colorOffset, Vec3(0, 0, 0));
    EXPECT_EQ(activeSlots(v), 0);
    EXPECT_FALSE(v.fadeGreenBlue || v.fadeRed || v.armVisible);

    // Names are compared exactly.
    const char* const others[] = {"S1TEXT1", "s1text", "s1text11", "s1text1 ", "s2", "s2firstbass", "s4start", ""};
    for (const char* other : others) sendMarker(other);
    v = introView();
    EXPECT_EQ(activeSlots(v), 0);
    EXPECT_FALSE(v.fadeGreenBlue || v.fadeRed || v.armVisible);
    EXPECT_EQ(currentPart, &introPart);

    // Each text marker resets and starts its own slot, and only that one.
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(c.marker);
        const int32_t before = activeSlots(introView());
        sendMarker(c.marker);
        v = introView();
        expectSlot(v.slots[c.slot], c);
        EXPECT_EQ(activeSlots(v), before + 1);
    }
    EXPECT_TRUE(v.armVisible);

    // Per step: alpha -0.005 while above 0, phase +0.01, spacing + growth;
    // the title's growth speeds up by 1 % a step.
    for (int32_t i = 0; i < 10; i++) introPart.update();
    v = introView();
    EXPECT_NEAR(v.slots[0].color.a, 0.95f, 1e-5);
    EXPECT_NEAR(v.slots[2].color.a, 1.95f, 1e-5);
    EXPECT_NEAR(v.slots[0].phase, 0.1f, 1e-5);
    EXPECT_NEAR(v.slots[0].spacing, 0.1f + 10 * 0.004f, 1e-5);
    EXPECT_NEAR(v.slots[9].spacingGrowth, -0.01f * std::pow(1.01f, 10.0f), 1e-6);
    EXPECT_NEAR(v.sceneTime, 1.0f, 1e-4);
    EXPECT_NEAR(v.scrollPosition, 1.0f, 1e-4);

    // Alpha stops at about 0 while phase and spacing go on.
    for (int32_t i = 0; i < 300; i++) introPart.update();
    v = introView();
    EXPECT_LE(v.slots[0].color.a, 0.0f);
    EXPECT_GT(v.slots[0].color.a, -0.005f);
    EXPECT_NEAR(v.slots[0].phase, 3.1f, 1e-3);
    EXPECT_NEAR(v.slots[0].spacing, 0.1f + 310 * 0.004f, 1e-3);
    EXPECT_TRUE(v.slots[0].active);

    // A marker again restarts its slot.
    sendMarker("s1text1");
    expectSlot(introView().slots[0], kSlotCases[0]);

    // The fades act on the current camera: the intro's once it has drawn.
    introPart.render();
    sendMarker("s1fadeBias");
    for (int32_t i = 0; i < 10; i++) introPart.update();
    v = introView();
    EXPECT_NEAR(v.colorFactor.y, 0.5f, 1e-5);
    EXPECT_NEAR(v.colorFactor.z, 0.5f, 1e-5);
    EXPECT_EQ(v.colorFactor.x, 0.0f);
    sendMarker("s1fadeScale");
    for (int32_t i = 0; i < 30; i++) introPart.update();
    v = introView();
    for (float channel : {v.colorFactor.x, v.colorFactor.y, v.colorFactor.z}) {
        EXPECT_GE(channel, 0.999f);
        EXPECT_LE(channel, 1.051f);
    }
    EXPECT_EQ(v.colorOffset, Vec3(0, 0, 0)); // the bias rule never fires from (0, 0, 0)

    // The scene time wraps past 100.
    float highest = 0;
    bool wrapped = false;
    for (int32_t i = 0; i < 1000; i++) {
        const float before = introView().sceneTime;
        introPart.update();
        const float after = introView().sceneTime;
        highest = std::max(highest, after);
        wrapped = wrapped || after < before;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_LE(highest, 100.0f);

    // "s2start" hands over at once; from then on the data scene's callback
    // gets the markers.
    const float alpha = introView().slots[0].color.a;
    sendMarker("s2start");
    EXPECT_EQ(currentPart, &dataScenePart);
    sendMarker("s1text1");
    sendMarker("s2start");
    EXPECT_EQ(currentPart, &dataScenePart);
    EXPECT_EQ(introView().slots[0].color.a, alpha);
}

} // namespace
