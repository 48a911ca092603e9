// Bitmap font layout, read back through GL feedback in a 2D projection whose
// units are window pixels.
#include "test_render_helpers.h"

using namespace rendertest;

namespace {

// Checks where glyph quads land and which part of the texture they take, by drawing inside capture
// and reducing the returned triangles to one box per character. SetUp must run the base first,
// since that creates the context and resets the state which the next two calls change. Culling is
// off because feedback reports only primitives that survive it. The expected numbers share one
// geometry: a default glyph is 4.5 wide and 6 high, and the pen moves 2.25 per character.
class Font : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        glDisable(GL_CULL_FACE);
        begin2D(800, 600, 1);
    }
    void TearDown() override { end2D(); }
};

// One character is one strip of four vertices: two triangles.
constexpr size_t kTrianglesPerQuad = 2;

// Pairs up consecutive triangles, so it holds only while whole glyphs reach the feedback: a
// triangle clipped away would shift the pairs after it. An odd one at the end is dropped, so 5
// primitives give 2 boxes.
std::vector<Box> quads(const std::vector<FeedbackPrimitive>& prims) {
    std::vector<Box> out;
    for (size_t i = 0; i + kTrianglesPerQuad <= prims.size(); i += kTrianglesPerQuad)
        out.push_back(boxOf(prims, i, kTrianglesPerQuad));
    return out;
}

// Tolerance in pixels; texture coordinates are compared at 1e-6 instead, far finer than their
// 0.001 inset.
constexpr float kEps = 1e-3f;

} // namespace

TEST_F(Font, DrawStringAlignsHorizontally) {
    // Two characters advance 2 * 2.25 = 4.5, and the first centre lies half a step past the start:
    // 10 + 1.125 = 11.125, centred 10 - 2.25 + 1.125 = 8.875, ending at x 10 - 4.5 + 1.125 =
    // 6.625.
    struct Case {
        int alignX;
        float centreA, centreB;
    } cases[] = {
        {0, 11.125f, 13.375f}, // starts at x
        {1, 8.875f, 11.125f},  // centred on x
        {2, 6.625f, 8.875f},   // ends at x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignX);
        BitmapFont font;
        font.alignX = c.alignX;
        int32_t drawn = 0;
        const auto q = quads(capture([&] { drawn = drawString(font, 10, 20, 0, "AB"); }));
        EXPECT_EQ(drawn, 2);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_NEAR(q[0].cx(), c.centreA, kEps);
        EXPECT_NEAR(q[1].cx(), c.centreB, kEps);
        // A quad is twice as wide as the pen step, so neighbours overlap by 2.25.
        EXPECT_NEAR(q[0].x1 - q[0].x0, 4.5f, kEps);
        EXPECT_NEAR(q[0].y1 - q[0].y0, 6.0f, kEps);
        // drawString centres vertically on y, where printText with alignY 0 hangs the line below
        // it.
        EXPECT_NEAR(q[0].cy(), 20, kEps);
    }
}

TEST_F(Font, CellsAreSampledWithTheInset) {
    // The texture is a 16x16 grid with code 0 at the top left and t growing upward. 'A' is 65 = 4
    // * 16 + 1, so s runs from 1/16 + 0.001 = 0.0635 to 2/16, and t from 1 - 5/16 = 0.6875 to 1 -
    // 4/16 - 0.001 = 0.749. The inset applies to the left and top edges, not to the right and
    // bottom.
    struct Case {
        unsigned char code;
        float s0, s1, t0, t1;
    } cases[] = {
        {'A', 0.0635f, 0.125f, 0.6875f, 0.749f}, // column 1, row 4
        {0, 0.001f, 0.0625f, 0.9375f, 0.999f},
        {255, 0.9385f, 1.0f, 0.0f, 0.0615f},
    };
    BitmapFont font;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        const auto q = quads(capture([&] { drawGlyph(font, Vec3(100, 100, 0), Color4(1, 1, 1, 1), c.code); }));
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NEAR(q[0].s0, c.s0, 1e-6);
        EXPECT_NEAR(q[0].s1, c.s1, 1e-6);
        EXPECT_NEAR(q[0].t0, c.t0, 1e-6);
        EXPECT_NEAR(q[0].t1, c.t1, 1e-6);
    }
    // The top of the cell goes to the top of the quad.
    const auto prims = capture([&] { drawGlyph(font, Vec3(100, 100, 0), Color4(1, 1, 1, 1), 'A'); });
    // Window y grows upward in GL, so vertices above the centre at 100 must carry the larger t;
    // the boxes alone would not notice an upside-down glyph.
    for (const FeedbackPrimitive& p : prims)
        for (const FeedbackVertex& v : p.vertices) EXPECT_NEAR(v.t, v.y > 100 ? 0.749f : 0.6875f, 1e-6);
}

TEST_F(Font, DrawGlyphCentresOnThePointAfterAlignment) {
    // Each alignment unit moves the centre 1.125 to the left and 3 up: {2, 2} gives 50 - 2.25 =
    // 47.75 and 40 + 6 = 46.
    struct Case {
        int alignX, alignY;
        float cx, cy;
    } cases[] = {
        {0, 0, 50, 40},
        {1, 1, 48.875f, 43},
        {2, 2, 47.75f, 46},
    };
    for (const Case& c : cases) {
        BitmapFont font;
        font.alignX = c.alignX;
        font.alignY = c.alignY;
        const auto q = quads(capture([&] { drawGlyph(font, Vec3(50, 40, 0), Color4(0.5f, 1, 1, 1), 'x'); }));
        ASSERT_EQ(q.size(), 1u);
        EXPECT_NEAR(q[0].cx(), c.cx, kEps);
        EXPECT_NEAR(q[0].cy(), c.cy, kEps);
    }
    // The colour handed to drawGlyph stays current in GL after the call.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
}

TEST_F(Font, PrintTextStepsLines) {
    // Lines are 6 apart. From the top the first centre is 50 - 3 = 47; bottom lifts two lines by
    // their full 12, to 59, and middle by half of that, to 53. Two empty lines use up 47 and 41,
    // so C lands on 35.
    struct Case {
        const char* what;
        int alignY;
        const char* text;
        std::vector<float> centres; // y of each quad in order
    } cases[] = {
        {"top", 0, "A\nB", {47, 41}},
        {"bottom", 2, "A\nB", {59, 53}},
        {"middle", 1, "A\nB", {53, 47}},
        {"empty lines keep their room", 0, "\n\nC", {35}},
        {"trailing newline", 0, "A\n", {47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapFont font;
        font.alignY = c.alignY;
        const auto q = quads(capture([&] { printText(font, 10, 50, "%s", c.text); }));
        ASSERT_EQ(q.size(), c.centres.size());
        for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i].cy(), c.centres[i], kEps) << i;
    }
}

TEST_F(Font, PrintTextFormatsBindsAndColours) {
    BitmapFont font;
    font.color = Color4(0.25f, 0.5f, 0.75f, 1);
    // The name gets no image, which is enough: the test reads back the binding, and feedback mode
    // rasterises nothing.
    GLuint tex = 0;
    glGenTextures(1, &tex);
    font.texture = tex;

    // A '%' that arrives as an argument is drawn like any character.
    auto q = quads(capture([&] { printText(font, 0, 50, "%s", "50% off"); }));
    // The space is drawn as a quad too, which makes 7.
    EXPECT_EQ(q.size(), 7u);
    q = quads(capture([&] { printText(font, 0, 50, "%d:%.1f", 7, 2.5); }));
    EXPECT_EQ(q.size(), 5u);

    // An empty text draws nothing but still binds and colours.
    glBindTexture(GL_TEXTURE_2D, 0);
    // Clears what the calls above left behind, so the texture and the 0.75 found below must come
    // from the empty call.
    setColorRGBA(0, 0, 0, 0);
    q = quads(capture([&] { printText(font, 0, 50, "%s", ""); }));
    EXPECT_TRUE(q.empty());
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), tex);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    // Deleting a bound texture also sets the binding back to 0.
    glDeleteTextures(1, &tex);
}

TEST_F(Font, LongOutputIsCutAt511Characters) {
    BitmapFont font;
    // At the default step of 2.25, 511 characters would run about 1150 pixels, past the right edge
    // at 800, and clipped quads vanish from the feedback.
    font.spacing = 0.001f; // keeps all 600 pens inside the window
    const std::string longLine(600, 'w');
    const auto q = quads(capture([&] { printText(font, 10, 50, "%s", longLine.c_str()); }));
    // The capture buffer is not what limits this: a glyph takes 2 * (2 + 3 * 11) = 70 floats, so
    // even 600 would need 42,000 of its 65,536.
    EXPECT_EQ(q.size(), 511u);
}

// Lines are centred one by one: A and B average to x = 100, and C alone sits on 100 too.
// Vertically they hang from y, at 200 - 3 = 197 and 6 lower at 191.
TEST_F(Font, PrintText3DOffsetsEveryLine) {
    BitmapFont font;
    font.alignX = 1;
    const auto q = quads(capture([&] { printText3D(font, Vec3(100, 200, 0), "%s", "AB\nC"); }));
    ASSERT_EQ(q.size(), 3u);
    EXPECT_NEAR((q[0].cx() + q[1].cx()) / 2, 100, kEps);
    EXPECT_NEAR(q[0].cy(), 197, kEps);
    EXPECT_NEAR(q[2].cx(), 100, kEps);
    EXPECT_NEAR(q[2].cy(), 191, kEps);
}
