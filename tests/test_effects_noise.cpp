// The noise texture: creation and seeding, the byte range, the static
// timer, the pulsing elements, the tiled quad and release.
#include "effects/effects.h"

#include "test_effects_helpers.h"
#include "test_render_helpers.h"

#include <algorithm>

using namespace rendertest;
using namespace effectstest;

namespace {

// Fixture for the noise texture tests. It has no TearDown check, so a test that cares about GL
// errors calls glGetError itself; that is why the queue is drained here, after the base set-up.
class Noise : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        // One-byte texels are packed without padding. With GL's default alignment of 4, an image
        // one texel wide would be read with its rows four bytes apart.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // initRenderState sends fog mode 0, which GL flags; start clean.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// Element k of a Rows / Columns buffer.
struct Element {
    // These point into the vector noise.pixels, so writing through them changes the noise
    // directly. A later create or release may leave them dangling.
    uint8_t *texel, *level, *rate, *direction;
};
Element element(NoiseTexture& noise, size_t k) {
    // The buffer holds four runs of n bytes: texels, levels, rates, directions. With 16 bytes, n
    // is 4 and element 1 owns bytes 1, 5, 9 and 13. This does not apply to Static, whose n x n
    // bytes are all texels.
    const size_t n = noise.pixels.size() / 4;
    return {&noise.pixels[k], &noise.pixels[n + k], &noise.pixels[2 * n + k], &noise.pixels[3 * n + k]};
}

} // namespace

// Settings are changed before create to show that it overwrites them. Callers must therefore set
// scale, speed, low and high after create, as the tests below do.
TEST_F(Noise, CreateResetsSettingsAndSeedsLevelRateDirectionPerElement) {
    NoiseTexture noise;
    noise.scale = 7;
    noise.high = 0.2f;
    // randomSequence seeds again after reading, so create draws these same 12 numbers: three for
    // each of the four elements, in the order level, rate, direction.
    const std::vector<int32_t> v = randomSequence(11, 12);
    ASSERT_EQ(noise.create(NoiseTexture::Rows, GL_LUMINANCE, 4), 0);
    EXPECT_EQ(noise.mode, NoiseTexture::Rows);
    EXPECT_EQ(noise.width, 1);
    EXPECT_EQ(noise.height, 4);
    EXPECT_EQ(noise.scale, 1.0f);
    EXPECT_EQ(noise.speed, 1.0f);
    EXPECT_EQ(noise.low, 0.0f);
    EXPECT_EQ(noise.high, 1.0f);
    EXPECT_EQ(noise.color.a, 1.0f);
    ASSERT_EQ(noise.pixels.size(), 16u);
    for (size_t k = 0; k < 4; ++k) {
        const Element e = element(noise, k);
        EXPECT_EQ(*e.texel, 0);
        EXPECT_EQ(*e.level, v[k * 3] % 255);
        EXPECT_EQ(*e.rate, v[k * 3 + 1] % 15);
        EXPECT_EQ(*e.direction, v[k * 3 + 2] % 2);
    }
    ASSERT_NE(noise.texture, 0u);
    GLint w = 0, h = 0;
    // This queries whatever is bound to GL_TEXTURE_2D, so it relies on create leaving its new
    // texture bound.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 4);

    NoiseTexture columns;
    ASSERT_EQ(columns.create(NoiseTexture::Columns, GL_ALPHA, 8), 0);
    EXPECT_EQ(columns.width, 8);
    EXPECT_EQ(columns.height, 1);

    // Static draws nothing at creation: all texels zero, timer 0.
    NoiseTexture still;
    // Peeks at the first number after seeding. If randomInt still returns it after create, then
    // create drew none.
    const std::vector<int32_t> next = randomSequence(12, 1);
    ASSERT_EQ(still.create(NoiseTexture::Static, GL_ALPHA, 8), 0);
    EXPECT_EQ(still.pixels, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(still.timer, 0.0f);
    EXPECT_EQ(randomInt(), next[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A refused create must leave an object on which step and draw are harmless, because the caller
// may ignore the return value. Mode 0 is also what release leaves behind.
TEST_F(Noise, RefusedModesFormatsAndSizesDoNothing) {
    const struct {
        int32_t mode;
        uint32_t format;
        int32_t n;
    } cases[] = {{0, GL_LUMINANCE, 8},
                 {4, GL_LUMINANCE, 8},
                 {-1, GL_ALPHA, 8},
                 {NoiseTexture::Static, GL_RGB, 8},
                 {NoiseTexture::Rows, GL_RGBA, 8},
                 {NoiseTexture::Columns, 0, 8},
                 {NoiseTexture::Rows, GL_ALPHA, 0},
                 {NoiseTexture::Static, GL_ALPHA, -3}};
    for (const auto& c : cases) {
        NoiseTexture noise;
        EXPECT_NE(noise.create(c.mode, c.format, c.n), 0) << c.mode << " " << c.format << " " << c.n;
        EXPECT_TRUE(noise.pixels.empty());
        EXPECT_EQ(noise.texture, 0u);
        noise.step();
        EXPECT_TRUE(capture([&] { noise.draw(); }).empty());
    }
}

// New noise on step 0, then after 1 / speed more steps (any timer above 0
// costs one step; speed 0 or below counts as 1).
TEST_F(Noise, StaticRenewsByItsTimer) {
    // A renewal sets the timer to 1 / speed, and each later step takes 1 off while it is above 0.
    // Speed 0.8 gives 1.25, then 0.25, then -0.75, so the noise renews on the third step. Speed 3
    // gives 0.33, which still costs a whole step, hence the same rhythm as speed 1.
    const struct {
        float speed;
        std::vector<int> renewals;
    } cases[] = {{1.0f, {0, 2, 4, 6, 8}}, {3.0f, {0, 2, 4, 6, 8}},  {0.5f, {0, 3, 6}},
                 {0.0f, {0, 2, 4, 6, 8}}, {-1.0f, {0, 2, 4, 6, 8}}, {0.8f, {0, 3, 6}}};
    for (const auto& c : cases) {
        NoiseTexture noise;
        noise.create(NoiseTexture::Static, GL_LUMINANCE, 8);
        noise.speed = c.speed;
        std::vector<int> renewals;
        for (int step = 0; step < 9; ++step) {
            const std::vector<uint8_t> before = noise.pixels;
            noise.step();
            // A renewal shows only as a change in the texels. Step 0 is certain to show, since
            // create leaves zeros and new noise is never below 1.
            if (noise.pixels != before) renewals.push_back(step);
        }
        EXPECT_EQ(renewals, c.renewals) << "speed " << c.speed;
    }
}

// Both ends are clamped to 1..255, and low >= high collapses to high.
TEST_F(Noise, StaticStaysInsideTheByteRange) {
    // The ends are scaled by 255 and cut to whole numbers: 0.5 gives 127, 0.2 gives 51, and 0.01
    // gives 2, while a low of 0 is raised to 1.
    const struct {
        float low, high;
        int min, max;
    } cases[] = {{0.0f, 1.0f, 1, 255}, {0.5f, 0.5f, 127, 127}, {0.8f, 0.2f, 51, 51},
                 {0.0f, 0.004f, 1, 1}, {0.0f, 0.01f, 1, 2},    {-1.0f, 2.0f, 1, 255}};
    for (const auto& c : cases) {
        NoiseTexture noise;
        noise.create(NoiseTexture::Static, GL_LUMINANCE, 64);
        noise.low = c.low;
        noise.high = c.high;
        // Both start outside the byte range, so the first texels replace them.
        int lo = 256, hi = -1;
        // At speed 1 the ten steps renew five times, giving 5 * 64 * 64 = 20480 texels, enough to
        // expect both ends of the widest range to turn up.
        for (int step = 0; step < 10; ++step) {
            noise.step();
            const auto [a, b] = std::minmax_element(noise.pixels.begin(), noise.pixels.end());
            lo = std::min(lo, int(*a));
            hi = std::max(hi, int(*b));
        }
        EXPECT_EQ(lo, c.min) << c.low << ".." << c.high;
        EXPECT_EQ(hi, c.max) << c.low << ".." << c.high;
    }
}

// low 0.1, high 1: lo8 25, hi8 255, span 231; texel = 24 + 231 * level / 255.
TEST_F(Noise, PulsingElementsClimbFallAndRestart) {
    // The division drops the fraction. Level 110 gives 231 * 110 / 255 = 99, so the texel is 123;
    // level 1 gives 0, so the texel is 24, one below lo8.
    const struct {
        int level, rate, direction;
        int newLevel, newDirection, texel;
    } cases[] = {
        {100, 10, 1, 110, 1, 123}, // rising
        {250, 10, 1, 255, 0, 255}, // clamped at the top, turns
        {100, 10, 0, 90, 0, 105},  // falling
        {11, 10, 0, 1, 0, 24},     // reaching 1 still falls
        {5, 10, 0, 1, 1, 24},      // below 1: restarts rising from 1
        {0, 0, 1, 0, 1, 24},       // level 0, rate 0, rising: stuck at lo8 - 1
        {100, 0, 0, 100, 0, 114},  // rate 0 never moves
        {100, 0, 1, 100, 1, 114},
    };
    NoiseTexture noise;
    noise.create(NoiseTexture::Columns, GL_LUMINANCE, int32_t(std::size(cases)));
    noise.low = 0.1f;
    for (size_t k = 0; k < std::size(cases); ++k) {
        // Replaces the random state from create with the case's own, so that one step has a known
        // result.
        const Element e = element(noise, k);
        *e.level = uint8_t(cases[k].level);
        *e.rate = uint8_t(cases[k].rate);
        *e.direction = uint8_t(cases[k].direction);
    }
    // Seeded after create, which draws three numbers per element itself. Only element 4 falls
    // below 1, so the first number becomes its new rate.
    const std::vector<int32_t> v = randomSequence(3, 1); // one restart draws one number
    noise.step();
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Element e = element(noise, k);
        EXPECT_EQ(*e.level, cases[k].newLevel) << k;
        EXPECT_EQ(*e.direction, cases[k].newDirection) << k;
        EXPECT_EQ(*e.texel, cases[k].texel) << k;
    }
    EXPECT_EQ(*element(noise, 4).rate, v[0] % 15 + 1);

    // Elements with rate 0 must hold their level and texel however long the noise runs.
    for (int i = 0; i < 50; ++i)
        noise.step();
    for (size_t k : {5, 6, 7}) {
        EXPECT_EQ(*element(noise, k).level, cases[k].level) << k;
        EXPECT_EQ(*element(noise, k).texel, cases[k].texel) << k;
    }
}

TEST_F(Noise, RestartRateFollowsSpeedWithin1To16) {
    // The remainder is at most 14, so speed 2 can reach 29 and is cut to 16, while 0 and -2 always
    // end at 1. A remainder of 10 at speed 0.3 gives 4.
    for (float speed : {0.0f, -2.0f, 2.0f, 0.3f}) {
        NoiseTexture noise;
        noise.create(NoiseTexture::Rows, GL_ALPHA, 1);
        noise.speed = speed;
        // Level 0, falling at rate 3, drops below 1 on the very next step and so forces a restart.
        const Element e = element(noise, 0);
        *e.level = 0;
        *e.rate = 3;
        *e.direction = 0;
        const std::vector<int32_t> v = randomSequence(9, 1);
        noise.step();
        const int expected = std::clamp(int(float(v[0] % 15) * speed + 1), 1, 16);
        EXPECT_EQ(*e.rate, expected) << speed;
    }
}

// With low and high both at 127 the span is 1, so a texel is 126 + level / 255: it stays 126 until
// the level reaches 255, and only then becomes 127.
TEST_F(Noise, FlatRangeKeepsPulsingTexelsWithinOneStep) {
    NoiseTexture noise;
    noise.create(NoiseTexture::Rows, GL_LUMINANCE, 64);
    noise.low = noise.high = 0.5f;
    for (int step = 0; step < 100; ++step) {
        noise.step();
        for (int k = 0; k < 64; ++k) {
            ASSERT_GE(noise.pixels[size_t(k)], 126);
            ASSERT_LE(noise.pixels[size_t(k)], 127);
        }
    }
}

// The quad covers the view; its texture extents make one texel `scale`
// pixels, or stretch the texture once with scale 0.
TEST_F(Noise, QuadCoversTheViewWithTiledCoordinates) {
    // Each extent is the view's size divided by the texture's size and by scale. Rows are one
    // texel wide, giving 800 / 1 / 18 across and 440 / 64 / 18 up; Columns are one texel high,
    // giving 600 / 1 / 2 = 300 up. A viewport of zeros stands for the full 800 x 600.
    const struct {
        int32_t mode, n;
        float scale;
        int32_t viewport[4];
        float s, t;
    } cases[] = {{NoiseTexture::Rows, 64, 18, {0, 80, 800, 440}, 800.0f / 18, 440.0f / 64 / 18},
                 {NoiseTexture::Columns, 32, 2, {0, 0, 0, 0}, 800.0f / 32 / 2, 300},
                 {NoiseTexture::Static, 8, 0, {0, 0, 0, 0}, 1, 1},
                 {NoiseTexture::Static, 8, 4, {144, 44, 512, 512}, 16, 16}};
    for (const auto& c : cases) {
        RenderSettings settings;
        settings.viewportX = c.viewport[0], settings.viewportY = c.viewport[1];
        settings.viewportWidth = c.viewport[2], settings.viewportHeight = c.viewport[3];
        applyRenderSettings(settings);
        // Drains errors raised while applying the settings, so that the check at the end of the
        // loop speaks for the noise alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        NoiseTexture noise;
        noise.create(c.mode, GL_LUMINANCE, c.n);
        noise.scale = c.scale;
        noise.step();
        const std::vector<FeedbackPrimitive> prims = capture([&] { noise.draw(); });
        ASSERT_EQ(prims.size(), 2u);
        const Box b = boxOf(prims, 0, 2);
        const float top = c.viewport[2] ? float(c.viewport[1] + c.viewport[3]) : 600;
        const float right = c.viewport[2] ? float(c.viewport[0] + c.viewport[2]) : 800;
        EXPECT_NEAR(b.x0, float(c.viewport[0]), 0.01f);
        EXPECT_NEAR(b.x1, right, 0.01f);
        EXPECT_NEAR(b.y0, float(c.viewport[1]), 0.01f);
        EXPECT_NEAR(b.y1, top, 0.01f);
        EXPECT_NEAR(b.s0, 0, 1e-5f);
        EXPECT_NEAR(b.t0, 0, 1e-5f);
        EXPECT_NEAR(b.s1, c.s, 1e-3f);
        EXPECT_NEAR(b.t1, c.t, 1e-3f);
        EXPECT_FALSE(in2D);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The camera's colour factor multiplies red and green but not alpha, which stays 0.1. Blending and
// texturing are switched off first to show that draw does not enable them; the caller must.
TEST_F(Noise, DrawUsesTheFilteredColourAndLeavesBlendingAlone) {
    NoiseTexture noise;
    noise.create(NoiseTexture::Rows, GL_ALPHA, 16);
    noise.color = Color4(1, 1, 1, 0.1f);
    currentCamera->colorFactor = Vec3(0.5f, 0.25f, 1);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    noise.draw();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat c[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[1], 0.25f);
    EXPECT_FLOAT_EQ(c[3], 0.1f);
    // The camera is shared state that outlives this test, so the neutral factor is put back.
    currentCamera->colorFactor = Vec3(1, 1, 1);
}

// 64 alternating texels at 18 pixels each over the 440-line letterbox: about
// 24 bands, uniform across the width.
TEST_F(Noise, RowsTileIntoBandsOverTheLetterbox) {
    RenderSettings settings;
    settings.viewportY = 80;
    settings.viewportWidth = 800;
    settings.viewportHeight = 440;
    applyRenderSettings(settings);
    // Blue has red 0 and blue 255, so any letterbox pixel the quad missed would fail the grey
    // comparison below.
    fillScreen(0, 0, 1);
    NoiseTexture noise;
    noise.create(NoiseTexture::Rows, GL_LUMINANCE, 64);
    noise.scale = 18;
    // The texels are written straight into the buffer and step is not called, as it would
    // recompute them. The bands can appear only if draw itself sends the buffer to the texture.
    for (int k = 0; k < 64; ++k)
        noise.pixels[size_t(k)] = k % 2 ? 255 : 0;
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    setColorRGBA(1, 1, 1, 1);
    noise.draw();

    std::vector<int> runs;
    bool bright = pixel(400, 80).r > 128;
    int length = 0;
    // Measures the bands up one column: a change between bright and dark closes the current run
    // and starts the next.
    for (int y = 80; y < 520; ++y) {
        const Rgb p = pixel(400, y);
        EXPECT_EQ(p.r, p.b) << y; // grey: the quad covers the whole letterbox
        const Rgb edge = pixel(5, y);
        EXPECT_NEAR(edge.r, p.r, 1) << y;
        if ((p.r > 128) != bright) {
            runs.push_back(length);
            bright = !bright;
            length = 0;
        }
        ++length;
    }
    // No change follows the last band, so it is stored here.
    runs.push_back(length);
    // 440 / 18 is 24.4, so 24 whole bands and a partial one are expected, with one either way for
    // rounding.
    EXPECT_GE(runs.size(), 24u);
    EXPECT_LE(runs.size(), 26u);
    // The first and last runs are left out because the letterbox edge may cut them short.
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        EXPECT_NEAR(runs[i], 18, 1) << i;
    EXPECT_EQ(pixel(400, 79).b, 255); // the bars stay untouched
    EXPECT_EQ(pixel(400, 520).b, 255);
}

TEST_F(Noise, ReleaseAndRecreateFreeTheTexture) {
    NoiseTexture noise;
    noise.create(NoiseTexture::Rows, GL_ALPHA, 8);
    const uint32_t first = noise.texture;
    // Creating again without release must free the earlier texture. The check below needs the new
    // texture to have a different name, since a reused name would count as a texture again.
    noise.create(NoiseTexture::Static, GL_ALPHA, 8);
    EXPECT_FALSE(glIsTexture(first));
    const uint32_t second = noise.texture;
    ASSERT_TRUE(glIsTexture(second));
    noise.release();
    EXPECT_EQ(noise.mode, 0);
    EXPECT_EQ(noise.texture, 0u);
    EXPECT_TRUE(noise.pixels.empty());
    EXPECT_FALSE(glIsTexture(second));
    // A second release, and step or draw after it, must do nothing, and the object must still
    // accept a new create.
    noise.release();
    noise.step();
    EXPECT_TRUE(capture([&] { noise.draw(); }).empty());
    EXPECT_EQ(noise.create(NoiseTexture::Columns, GL_LUMINANCE, 4), 0);
    EXPECT_NE(noise.texture, 0u);
}
