// Render settings, clearing, the colour filter, 2D mode, overlays and the
// start-up state, checked by reading pixels and GL state back.
#include "test_render_helpers.h"

#include "image/image.h"

#include <cstring>

using namespace rendertest;

namespace {

// Adds nothing to GlTest but the suite's name. The tests count on an 800x600 window and on the
// start-up state being in force when each begins.
class RenderState : public GlTest {};

// A 2x2 RGB texture, nearest filtering: bottom row red, green; top row
// blue, white.
GLuint makeQuadrantTexture() {
    const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A row is 6 bytes. With GL's default alignment of 4 the second row would be read from byte 8
    // instead of byte 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter needs mipmaps; with only level 0 present the texture would be
    // incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The texture is still bound on return, and callers may draw with it straight away. The caller
    // deletes it.
    return tex;
}

// The default tolerance of 2 absorbs rounding to 8 bits per channel; pass 0 where the colour must
// be exact.
void expectRgbNear(Rgb got, int r, int g, int b, int tolerance = 2) {
    EXPECT_NEAR(got.r, r, tolerance);
    EXPECT_NEAR(got.g, g, tolerance);
    EXPECT_NEAR(got.b, b, tolerance);
}

// Compared whole with memcmp, so it holds only 4-byte members, which leave no padding between
// them. A field of another size could make equal states compare unequal.
struct MatrixSnapshot {
    GLfloat projection[16], modelview[16];
    GLint projectionDepth, modelviewDepth;
    GLint mode;
};

MatrixSnapshot matrices() {
    MatrixSnapshot s{};
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
    glGetIntegerv(GL_MATRIX_MODE, &s.mode);
    return s;
}

} // namespace

// ---- clearView ------------------------------------------------------------

TEST_F(RenderState, DefaultClearIsPlainBlackAndClearsDepth) {
    fillScreen(1, 1, 0);
    // Fills the depth buffer with 0.25, then puts the clear value back to 1, so a depth of 1 read
    // later can only come from clearView.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    // glClear obeys the depth mask: if it stayed off, the old 0.25 would survive the clear.
    glDepthMask(GL_FALSE); // clearView must switch depth writes back on
    clearView(defaultRenderSettings);
    expectRgbNear(pixel(400, 300), 0, 0, 0, 0);
    expectRgbNear(pixel(0, 0), 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(depthAt(400, 300), 1.0f);
    // The plain path leaves the enables alone.
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(RenderState, TranslucentBackgroundMixesWithLastFrame) {
    fillScreen(1, 0, 0);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    RenderSettings& s = *currentRenderSettings;
    // An alpha of 0.4 keeps 0.6 of the red frame: 255 * 0.6 = 153 red and 255 * 0.4 = 102 blue.
    s.backgroundColor = Color4(0, 0, 1, 0.4f);
    clearView(s);
    expectRgbNear(pixel(400, 300), 153, 0, 102);
    // A pixel by the top left corner, to show that the painted background reaches the window's
    // edges.
    expectRgbNear(pixel(1, 598), 153, 0, 102);
    EXPECT_FLOAT_EQ(depthAt(400, 300), 1.0f);
    // The painted path restores its switches.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(in2D);
}

TEST_F(RenderState, BackgroundImageTakesPaintedPathEvenWhenOpaque) {
    const GLuint tex = makeQuadrantTexture();
    fillScreen(0, 0, 0);
    RenderSettings& s = *currentRenderSettings;
    s.backgroundTexture = tex;
    s.backgroundColor = Color4(1, 1, 1, 1); // modulates the image
    clearView(s);
    // Upright over the whole window: texel row 0 at the bottom.
    expectRgbNear(pixel(10, 10), 255, 0, 0);
    // With nearest filtering each texel fills a quarter of the window, so a point near each corner
    // shows one texel, and a flipped image would swap colours.
    expectRgbNear(pixel(790, 10), 0, 255, 0);
    expectRgbNear(pixel(10, 590), 0, 0, 255);
    expectRgbNear(pixel(790, 590), 255, 255, 255);

    // In grey mode the grey handle is painted (none here: untextured).
    s.backgroundGreyTexture = 0;
    // White stays white in grey mode and the factor halves it to 127.5, read as about 128. Had the
    // colour texture still been used, the corners would differ from each other.
    defaultCamera.colorMode = GL_LUMINANCE;
    defaultCamera.colorFactor = Vec3(0.5f, 0.5f, 0.5f);
    clearView(s);
    expectRgbNear(pixel(10, 10), 128, 128, 128);
    expectRgbNear(pixel(790, 590), 128, 128, 128);
    glDeleteTextures(1, &tex);
}

TEST_F(RenderState, SmallViewportPaintsExactlyTheViewport) {
    fillScreen(1, 0, 0);
    RenderSettings& s = *currentRenderSettings;
    // Covers x 100 to 299 and y 50 to 149. The checks below take pixels on both sides of these
    // edges, so an error of one pixel shows.
    s.viewportX = 100, s.viewportY = 50, s.viewportWidth = 200, s.viewportHeight = 100;
    s.backgroundColor = Color4(0, 0, 1, 1);
    // The viewport has to reach GL before the clear. Setting it is not enough by itself, because
    // glClear ignores the viewport and would turn the whole window blue.
    applyRenderSettings(s);
    clearView(s);
    expectRgbNear(pixel(100, 50), 0, 0, 255);
    expectRgbNear(pixel(299, 149), 0, 0, 255);
    expectRgbNear(pixel(99, 50), 255, 0, 0);
    expectRgbNear(pixel(300, 149), 255, 0, 0);
    expectRgbNear(pixel(200, 150), 255, 0, 0);
    expectRgbNear(pixel(200, 49), 255, 0, 0);
}

// ---- Settings and the colour filter ---------------------------------------

TEST_F(RenderState, ApplySettingsSendsViewportScissorFogAndAmbient) {
    RenderSettings s;
    s.fogMode = GL_EXP;
    s.fogDensity = 0.25f;
    s.backgroundColor = Color4(0.5f, 0.25f, 1, 1);
    s.ambientColor = Color4(0.1f, 0.2f, 0.3f, 1);
    s.scissorX = 1, s.scissorWidth = 10, s.scissorHeight = 20;
    // Fog takes the background colour and both fog and ambient pass through the filter: red 0.5
    // becomes 0.25, blue 1 becomes 0.5 and ambient green 0.2 becomes 0.1. Alpha is not scaled.
    defaultCamera.colorFactor = Vec3(0.5f, 0.5f, 0.5f);
    applyRenderSettings(s);
    // The current settings are held by address, not copied, so an edit through
    // currentRenderSettings changes the object that was applied.
    EXPECT_EQ(currentRenderSettings, &s);

    GLint viewport[4], scissor[4], fogMode;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetIntegerv(GL_FOG_MODE, &fogMode);
    // No viewport was set in s, and the result is the whole window.
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(scissor[0], 1);
    EXPECT_EQ(scissor[3], 20);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(fogMode, GL_EXP);
    GLfloat fog[4], ambient[4], density;
    glGetFloatv(GL_FOG_COLOR, fog);
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, 0.25f);
    EXPECT_FLOAT_EQ(fog[0], 0.25f); // filtered
    EXPECT_FLOAT_EQ(fog[2], 0.5f);
    EXPECT_FLOAT_EQ(ambient[1], 0.1f);
    EXPECT_FLOAT_EQ(ambient[3], 1.0f);

    // Fog mode 0 switches fog off whatever the other fields say.
    s.fogMode = 0;
    // A scissor box with no width and height means no scissoring, not an empty box that would hide
    // all drawing.
    s.scissorX = s.scissorWidth = s.scissorHeight = 0;
    applyRenderSettings(s);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // Each glGetError call returns and clears one error, so it takes a loop to leave none behind
    // for later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The filter gives offset + factor * colour for each channel and passes alpha through. Grey mode
// first replaces the colour by its brightness, so pure red becomes 0.299 in all three. The fade
// row gives 0.5 + 2 * 1 = 2.5, 0.5 and -1 + 1 = 0; the 2.5 shows that nothing is cut to 1.
TEST_F(RenderState, ColorFilterModes) {
    struct Case {
        const char* what;
        int mode;
        Vec3 offset, factor;
        Color4 in, out;
    } cases[] = {
        {"neutral", 0, {0, 0, 0}, {1, 1, 1}, {0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f, 0.5f}},
        {"grey red", GL_LUMINANCE, {0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, {0.299f, 0.299f, 0.299f, 1}},
        {"grey white", GL_LUMINANCE, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 0.3f}, {1, 1, 1, 0.3f}},
        {"factor zero gives offset", 0, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, {0.9f, 0.8f, 0.7f, 0.6f}, {0.1f, 0.2f, 0.3f, 0.6f}},
        {"fade, unclamped", 0, {0.5f, 0, -1}, {2, 0.5f, 1}, {1, 1, 1, 1}, {2.5f, 0.5f, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        defaultCamera.colorMode = c.mode;
        defaultCamera.colorOffset = c.offset;
        defaultCamera.colorFactor = c.factor;
        const Color4 f = filterColor(c.in);
        EXPECT_FLOAT_EQ(f.r, c.out.r);
        EXPECT_FLOAT_EQ(f.g, c.out.g);
        EXPECT_FLOAT_EQ(f.b, c.out.b);
        EXPECT_FLOAT_EQ(f.a, c.out.a);
        // The current colour that reaches GL is the filtered one.
        setColorRGBA(c.in.r, c.in.g, c.in.b, c.in.a);
        GLfloat current[4];
        // GL keeps the current colour unclamped, so the 2.5 of the fade row can be read back here
        // as well.
        glGetFloatv(GL_CURRENT_COLOR, current);
        EXPECT_NEAR(current[0], c.out.r, 1e-6);
        EXPECT_NEAR(current[3], c.out.a, 1e-6);
    }
}

// ---- 2D mode ----------------------------------------------------------------

TEST_F(RenderState, Begin2DDoesNotNest) {
    glMatrixMode(GL_MODELVIEW);
    // Makes the modelview matrix differ from the identity, so the test can see both that begin2D
    // replaces it and that end2D brings it back.
    glTranslatef(1, 2, 3);
    const MatrixSnapshot before = matrices();

    begin2D(800, 600, 1);
    EXPECT_TRUE(in2D);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    const MatrixSnapshot inside = matrices();
    // begin2D saves both matrices by pushing them, one entry on each stack, and end2D has to pop
    // exactly as many.
    EXPECT_EQ(inside.projectionDepth, before.projectionDepth + 1);
    EXPECT_EQ(inside.modelviewDepth, before.modelviewDepth + 1);
    // 800 units span the clip range from -1 to 1, hence a scale of 2 / 800. The zero below shows
    // that the earlier translation is gone inside 2D mode.
    EXPECT_FLOAT_EQ(inside.projection[0], 2.0f / 800);
    EXPECT_FLOAT_EQ(inside.modelview[12], 0);

    // Had this call pushed again, the single end2D below would leave one entry on each stack and
    // 2D matrices in force.
    begin2DPercent(); // ignored
    const MatrixSnapshot second = matrices();
    EXPECT_EQ(0, std::memcmp(&second, &inside, sizeof second));

    end2D();
    EXPECT_FALSE(in2D);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    const MatrixSnapshot after = matrices();
    EXPECT_EQ(0, std::memcmp(&after, &before, sizeof after));
    EXPECT_EQ(after.mode, GL_MODELVIEW);

    // Without a matching begin2D there is nothing of its own to pop; popping anyway would remove a
    // caller's matrix or underflow the stack.
    end2D(); // ignored
    const MatrixSnapshot again = matrices();
    EXPECT_EQ(0, std::memcmp(&again, &before, sizeof again));
}

// ---- Small helpers ----------------------------------------------------------

TEST_F(RenderState, PolygonStippleBitsAreRowMajorMostSignificantFirst) {
    // One byte per pixel, 32 to a row, is packed into 128 bytes. Any nonzero value sets the bit,
    // as the 5 below shows: index 9 is byte 1, second bit from the top, so 0x40.
    uint8_t flags[32 * 32] = {};
    flags[0] = 1;           // row 0, column 0: bit 7 of byte 0
    flags[9] = 5;           // row 0, column 9: bit 6 of byte 1
    flags[31 * 32 + 31] = 1; // last bit
    setPolygonStipple(flags);
    GLubyte mask[128];
    glGetPolygonStipple(mask);
    EXPECT_EQ(mask[0], 0x80);
    EXPECT_EQ(mask[1], 0x40);
    EXPECT_EQ(mask[127], 0x01);
    int others = 0;
    // The three bytes checked above are left out; a sum of zero means that no stray bit was set
    // elsewhere.
    for (int i = 2; i < 127; ++i) others += mask[i];
    EXPECT_EQ(others, 0);

    // A null pattern gives the solid one, with every bit set, so polygons are drawn whole even
    // while stippling is enabled.
    setPolygonStipple(nullptr);
    glGetPolygonStipple(mask);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(mask[i], 0xFF) << i;
}

// ---- Overlays ---------------------------------------------------------------

TEST_F(RenderState, TexturedRectCoversPercentViewportUpright) {
    const GLuint tex = makeQuadrantTexture();
    fillScreen(0, 0, 0);
    // With culling off, the result does not depend on which way round the strip is wound.
    glDisable(GL_CULL_FACE);
    begin2DPercent();
    // The current colour modulates the texture, so white leaves the texels as they are.
    setColorRGBA(1, 1, 1, 1);
    // The arguments are u, v, du, dv, then x, y, width and height. In percent units 0 to 100 spans
    // the viewport, so the corner pixels show the four texels.
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);
    end2D();
    expectRgbNear(pixel(0, 0), 255, 0, 0);
    expectRgbNear(pixel(799, 0), 0, 255, 0);
    expectRgbNear(pixel(0, 599), 0, 0, 255);
    expectRgbNear(pixel(799, 599), 255, 255, 255);
    glDeleteTextures(1, &tex);
}

TEST_F(RenderState, TexturedRectVerticesAreTruncatedInStripOrder) {
    glDisable(GL_CULL_FACE);
    begin2D(800, 600, 1);
    // Each far edge is added up first and truncated afterwards: 10.9 + 20.5 = 31.4 gives 31, and
    // 3.7 + 30.9 = 34.6 gives 34. Truncating the parts first would give 30 and 33. The negative du
    // runs the texture backwards, from 0.25 to 0.
    const auto prims = capture([] { drawTexturedRect(0.25f, 0.5f, -0.25f, 0.5f, 10.9f, 3.7f, 20.5f, 30.9f); });
    end2D();
    ASSERT_EQ(prims.size(), 2u); // one strip of four vertices: two triangles
    const Box b = boxOf(prims, 0, 2);
    EXPECT_NEAR(b.x0, 10, 1e-3);
    EXPECT_NEAR(b.x1, 31, 1e-3);
    EXPECT_NEAR(b.y0, 3, 1e-3);
    EXPECT_NEAR(b.y1, 34, 1e-3);
    // (u + du, v + dv) sits at the corner (x + w, y + h), (u, v) at (x, y).
    for (const FeedbackPrimitive& p : prims)
        for (const FeedbackVertex& v : p.vertices) {
            // The corners lie at x 10 or 31 and y 3 or 34, so 20 tells near from far on both axes.
            EXPECT_NEAR(v.s, v.x > 20 ? 0.0f : 0.25f, 1e-6);
            EXPECT_NEAR(v.t, v.y > 20 ? 1.0f : 0.5f, 1e-6);
        }
}

TEST_F(RenderState, ScreenCopyLandsAtTheOffset) {
    fillScreen(0, 0, 0);
    // The scissor limits the clear to 8x8 pixels, leaving a green corner on a black screen.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    uint32_t tex = 0;
    createBlankTexture(&tex, 64, 64, GL_RGB);
    ASSERT_NE(tex, 0u);
    // The copy names no texture: it writes to the bound one, and glGetTexImage below reads from
    // the same binding.
    bindTexture(&tex);
    // Destination 16, 32 comes first, then source 0, 0 and the size. The green block is 8 wide, so
    // it lands on texels 16 to 23 across and 32 to 39 up; the rest of the 16x16 copy is black.
    copyScreenToTexture(16, 32, 0, 0, 16, 16);
    std::vector<unsigned char> texels(64 * 64 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    // The + 1 picks the green channel, the only one that differs between the block and the black
    // around it.
    auto texel = [&](int x, int y) { return texels[size_t((y * 64 + x) * 3 + 1)]; };
    EXPECT_EQ(texel(16, 32), 255);
    EXPECT_EQ(texel(23, 39), 255);
    EXPECT_EQ(texel(24, 32), 0);  // copied black
    EXPECT_EQ(texel(15, 32), 0);  // untouched
    EXPECT_EQ(texel(0, 0), 0);
    deleteTexture(&tex);
}

// ---- Start-up state ---------------------------------------------------------

namespace {

// The state initRenderState is responsible for, as a flat list of values.
std::vector<double> startupSnapshot() {
    // A double holds GL's switches, integers and floats exactly, so two snapshots can be compared
    // with == and no tolerance.
    std::vector<double> v;
    const GLenum switches[] = {GL_ALPHA_TEST, GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING,
                               GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
                               GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T};
    for (GLenum e : switches) v.push_back(glIsEnabled(e));
    for (int i = 0; i < 8; ++i) v.push_back(glIsEnabled(GLenum(GL_LIGHT0 + i)));
    // The number of clip planes depends on the driver, and so does the length of the list. Only
    // snapshots from the same context can be compared.
    GLint maxPlanes = 0;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxPlanes);
    for (int i = 0; i < maxPlanes; ++i) {
        v.push_back(glIsEnabled(GLenum(GL_CLIP_PLANE0 + i)));
        GLdouble eq[4];
        glGetClipPlane(GLenum(GL_CLIP_PLANE0 + i), eq);
        v.insert(v.end(), eq, eq + 4);
    }
    // Only states with a single value belong here: glGetIntegerv writes as many values as the
    // state has, and x has room for one.
    const GLenum ints[] = {GL_SHADE_MODEL, GL_BLEND_SRC, GL_BLEND_DST, GL_DEPTH_FUNC, GL_ALPHA_TEST_FUNC,
                           GL_DEPTH_WRITEMASK, GL_LIGHT_MODEL_LOCAL_VIEWER, GL_LIGHT_MODEL_TWO_SIDE,
                           GL_PERSPECTIVE_CORRECTION_HINT, GL_FOG_HINT, GL_MATRIX_MODE, GL_CULL_FACE_MODE,
                           GL_PROJECTION_STACK_DEPTH, GL_MODELVIEW_STACK_DEPTH};
    for (GLenum e : ints) {
        GLint x = 0;
        glGetIntegerv(e, &x);
        v.push_back(x);
    }
    // Reused for each query. A colour fills only the first 4 of the 16 values, so only those are
    // appended.
    GLfloat f[16];
    glGetFloatv(GL_PROJECTION_MATRIX, f);
    v.insert(v.end(), f, f + 16);
    glGetFloatv(GL_MODELVIEW_MATRIX, f);
    v.insert(v.end(), f, f + 16);
    glGetFloatv(GL_CURRENT_COLOR, f);
    v.insert(v.end(), f, f + 4);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, f);
    v.insert(v.end(), f, f + 4);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    v.insert(v.end(), viewport, viewport + 4);
    GLubyte mask[128];
    glGetPolygonStipple(mask);
    v.insert(v.end(), mask, mask + 128);
    return v;
}

} // namespace

TEST_F(RenderState, InitTwiceEqualsOnceAndUndoesParts) {
    // Taken before the test changes anything, so it holds the state left by the fixture's set-up,
    // which the two later calls must reproduce.
    const std::vector<double> once = startupSnapshot();

    // What a part might leave behind.
    begin2DPercent();
    // With a factor of 0 and an offset of 0.5, any colour would come out mid grey. The check on
    // pure red below fails if either is left in place.
    defaultCamera.colorMode = GL_LUMINANCE;
    defaultCamera.colorOffset = Vec3(0.5f, 0.5f, 0.5f);
    defaultCamera.colorFactor = Vec3(0, 0, 0);
    defaultRenderSettings.fogMode = GL_LINEAR;
    defaultRenderSettings.viewportWidth = 64;
    glEnable(GL_CLIP_PLANE3);
    setClipPlane(3, 1, 2, 3, 4);
    glEnable(GL_LIGHT5);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_TEXTURE_2D);
    // Leaves a matrix mode that neither the projection nor the modelview code wants, so
    // initRenderState has to select its own before it loads a matrix.
    glMatrixMode(GL_TEXTURE);
    uint8_t none[32 * 32] = {};
    setPolygonStipple(none);
    Material odd = flatMaterial(1, 0, 0);
    applyMaterial(&odd);

    // Runs twice because a change made relative to the current state, such as one more pushed
    // matrix, would build up and show in the stack depths. The entries pushed by begin2DPercent
    // above must be gone as well.
    initRenderState();
    initRenderState();
    EXPECT_EQ(startupSnapshot(), once);
    EXPECT_FALSE(in2D);
    EXPECT_EQ(currentCamera, &defaultCamera);
    EXPECT_EQ(currentMaterial, &defaultMaterial);
    EXPECT_EQ(currentRenderSettings, &defaultRenderSettings);
    EXPECT_EQ(defaultRenderSettings.viewportWidth, 0);
    EXPECT_EQ(defaultRenderSettings.fogMode, 0);
    const Color4 red = filterColor(Color4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(red.r, 1);
    EXPECT_FLOAT_EQ(red.g, 0);
    for (Light* slot : lightSlots) EXPECT_EQ(slot, nullptr);
    GLdouble eq[4];
    glGetClipPlane(GL_CLIP_PLANE3, eq);
    // Disabling the plane is not enough: its equation must be zero again too, or enabling it later
    // would bring back the old cut.
    EXPECT_EQ(eq[0], 0);
    EXPECT_EQ(eq[3], 0);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE3));
    EXPECT_EQ(defaultMaterial.flags, MAT_FACETED);
    EXPECT_FLOAT_EQ(defaultMaterial.diffuse.r, 0.8f);
    while (glGetError() != GL_NO_ERROR) {
    }
}
