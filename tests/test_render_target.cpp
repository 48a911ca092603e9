// The render target: picture sizes and --render-size, the units-to-pixels
// scale of viewports, scissor boxes and screen copies, reading back from
// the picture, and presenting it into a wider window between black bars.
#include "gl_context.h"

#include "framework/framework.h"
#include "framework/present.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/render_size.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(RenderTargetSize, LargestCentredFourByThreePicture) {
    struct Case {
        int32_t w, h;
        PixelRect picture;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},       {1440, 1080, {0, 0, 1440, 1080}}, {1920, 1080, {240, 0, 1440, 1080}},
        {3840, 2160, {480, 0, 2880, 2160}}, {1366, 768, {171, 0, 1024, 768}}, {1000, 1000, {0, 125, 1000, 750}},
        {801, 601, {0, 0, 801, 600}},       {3, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const PixelRect r = fitPicture(c.w, c.h);
        EXPECT_EQ(r.x, c.picture.x);
        EXPECT_EQ(r.y, c.picture.y);
        EXPECT_EQ(r.width, c.picture.width);
        EXPECT_EQ(r.height, c.picture.height);
    }
}

TEST(RenderTargetSize, ParsesSizesAndNative) {
    RenderSizeOption o;
    ASSERT_TRUE(parseRenderSize("1920x1080", o));
    EXPECT_TRUE(o.given);
    EXPECT_FALSE(o.native);
    EXPECT_EQ(o.width, 1920);
    EXPECT_EQ(o.height, 1080);
    ASSERT_TRUE(parseRenderSize("native", o));
    EXPECT_TRUE(o.native);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(parseRenderSize("16x16384", w, h));
    EXPECT_FALSE(parseRenderSize("native", w, h)); // a capture size is always WxH
    for (const char* bad : {"", "1920", "1920x", "x1080", "0x600", "15x600", "16385x600", "+800x600", "800x+600",
                            "800x600x", "800X600", " 800x600", "-800x600", "99999999999999999999x600", "nativex"}) {
        SCOPED_TRACE(bad);
        RenderSizeOption before;
        before.width = 7;
        EXPECT_FALSE(parseRenderSize(bad, before));
        EXPECT_EQ(before.width, 7); // untouched on failure
    }
}

// A 1000x600 window: an 800x600 picture fits it with 100-pixel bars.
class RenderTarget : public testing::Test {
  protected:
    static TestGlContext& window() {
        static TestGlContext context(1000, 600);
        return context;
    }
    void SetUp() override {
        ASSERT_TRUE(window().ok()) << SDL_GetError();
        initRenderState();
    }
    void TearDown() override { closeRenderTarget(); }
};

GLint viewportOf(int i) {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    return v[i];
}

std::vector<uint8_t> pictureAt(int x, int y) {
    std::vector<uint8_t> rgb;
    readFrameRgb(x, y, 1, 1, rgb);
    return rgb;
}

TEST_F(RenderTarget, ViewportAndScissorScaleByTheRenderSize) {
    // Without a target the units are the window's pixels.
    EXPECT_EQ(renderWidth(), 1000);
    const PixelRect same = unitsToPixels(3, 5, 64, 64);
    EXPECT_EQ(same.x + same.y + same.width + same.height, 3 + 5 + 64 + 64);

    ASSERT_TRUE(openRenderTarget(1920, 1080, 32)) << renderTargetFailure();
    EXPECT_EQ(renderWidth(), 1440);
    EXPECT_EQ(renderHeight(), 1080);
    EXPECT_EQ(viewWindowWidth(), 800); // parts keep their units
    EXPECT_EQ(viewportOf(2), 1440);

    RenderSettings s;
    s.viewportX = 144, s.viewportY = 44, s.viewportWidth = 512, s.viewportHeight = 512; // the portrait square
    s.scissorX = 0, s.scissorY = 80, s.scissorWidth = 800, s.scissorHeight = 440;
    applyRenderSettings(s);
    GLint v[4], b[4];
    glGetIntegerv(GL_VIEWPORT, v);
    glGetIntegerv(GL_SCISSOR_BOX, b);
    EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{259, 79, 922, 922})); // 144*1.8 = 259.2 ...
    EXPECT_EQ(std::vector<GLint>(b, b + 4), (std::vector<GLint>{0, 144, 1440, 792}));

    // Touching rectangles still touch: 0..333 and 333..800 units.
    const PixelRect left = unitsToPixels(0, 0, 333, 600), right = unitsToPixels(333, 0, 467, 600);
    EXPECT_EQ(left.x + left.width, right.x);
    EXPECT_EQ(right.x + right.width, 1440);

    applyRenderSettings(defaultRenderSettings);
    EXPECT_EQ(viewportOf(2), 1440);
    EXPECT_EQ(viewportOf(3), 1080);
}

TEST_F(RenderTarget, ReadBackAndScreenCopiesComeFromThePicture) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT); // the window stays blue
    ASSERT_TRUE(openRenderTarget(1440, 1080, 32)) << renderTargetFailure();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1440, 1080);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 115, 115); // the 64x64 unit corner, in pixels
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(pictureAt(1439, 1079), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(pictureAt(114, 114), (std::vector<uint8_t>{0, 255, 0}));

    // A 64x64 copy target grows to 115x115 and takes the corner whole.
    uint32_t texture = 0;
    createBlankTexture(&texture, 64, 64, GL_RGB);
    for (int copy = 0; copy < 2; copy++) {
        copyScreenToTexture(0, 0, 0, 0, 64, 64);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 115);
        EXPECT_EQ(h, 115);
        std::vector<uint8_t> texels(size_t(w) * size_t(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        size_t green = 0;
        for (size_t i = 0; i < texels.size(); i += 3)
            green += texels[i] == 0 && texels[i + 1] == 255 && texels[i + 2] == 0;
        EXPECT_EQ(green, size_t(w) * size_t(h));
        TextureInfo info; // the record follows, format kept
        ASSERT_TRUE(textureInfo(texture, info));
        EXPECT_EQ(info.width, 115);
        EXPECT_EQ(info.height, 115);
        EXPECT_EQ(info.format, GL_RGB);
    }
    deleteTexture(&texture);

    // Sizes come from the texture record alone: a texture made by direct GL
    // calls is not grown.
    GLuint stranger = 0;
    glGenTextures(1, &stranger);
    bindTexture(&stranger);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    growCopyTarget();
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 64);
    glDeleteTextures(1, &stranger);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The automatic size's resize: the picture is kept, scaled; the units
// follow the new size; a grown copy target is made again at the new scale.
TEST_F(RenderTarget, AResizeKeepsThePictureAndRegrowsCopyTargets) {
    EXPECT_FALSE(resizeRenderTarget(400, 300)) << "no target to resize";
    ASSERT_TRUE(openRenderTarget(1440, 1080, 32)) << renderTargetFailure();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint32_t texture = 0;
    createBlankTexture(&texture, 64, 64, GL_RGB);
    copyScreenToTexture(0, 0, 0, 0, 64, 64); // grown to 115x115
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);

    ASSERT_TRUE(resizeRenderTarget(1000, 600)); // the largest 4:3 within: 800x600
    EXPECT_EQ(renderWidth(), 800);
    EXPECT_EQ(renderHeight(), 600);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(pictureAt(0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(pictureAt(799, 599), (std::vector<uint8_t>{255, 0, 0}));
    const PixelRect all = unitsToPixels(0, 0, 800, 600);
    EXPECT_EQ(all.width, 800);
    TextureInfo info;
    ASSERT_TRUE(textureInfo(texture, info));
    EXPECT_EQ(info.width, 64); // back to its own size at scale 1
    ASSERT_TRUE(resizeRenderTarget(720, 540));
    ASSERT_TRUE(textureInfo(texture, info));
    EXPECT_EQ(info.width, 58); // 64 * 0.9, rounded
    GLint w = 0;
    bindTexture(&texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 58);
    glDisable(GL_SCISSOR_TEST);
    deleteTexture(&texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTarget, PresentScalesIntoTheWindowBetweenBarsAndKeepsState) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT); // white where no bar is drawn
    ASSERT_TRUE(openRenderTarget(1600, 1200, 32)) << renderTargetFailure();
    // Left half blue, right half red, in pixels of the 1600x1200 picture.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 800, 1200);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(800, 0, 800, 1200);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(1, 2, 3, 4);
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    presentFrame(); // no platform window to swap here: the present hook alone runs

    // The state the parts set survives.
    GLfloat clear[4];
    GLboolean mask[4];
    GLint box[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    EXPECT_FALSE(mask[1]);
    EXPECT_EQ(box[2], 3);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(pictureAt(10, 10), (std::vector<uint8_t>{0, 0, 255})); // the picture is bound again

    // The window: bars, then the picture scaled to 800x600 at x = 100.
    closeRenderTarget();
    EXPECT_EQ(pictureAt(50, 300), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(pictureAt(950, 300), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(pictureAt(150, 300), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(pictureAt(850, 10), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(viewportOf(2), 1000); // back to the window
}

TEST_F(RenderTarget, SixteenBitColourAndSizesBeyondTheDriver) {
    ASSERT_TRUE(openRenderTarget(800, 600, 16)) << renderTargetFailure();
    GLint red = 0, green = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(red, 5);
    EXPECT_EQ(green, 6);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 1);

    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    EXPECT_FALSE(openRenderTarget(limit * 2, limit * 2, 32));
    EXPECT_NE(std::strstr(renderTargetFailure(), "beyond"), nullptr) << renderTargetFailure();
    EXPECT_FALSE(renderTargetOpen());
    EXPECT_EQ(renderWidth(), 1000); // drawing goes to the window again
}

} // namespace
