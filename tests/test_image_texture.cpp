// Textures made from image files through the offscreen GL driver: formats,
// grey values, power-of-two scaling, filters and the small helpers.
#include "image/image.h"

#include "tests/gl_context.h"
#include "tests/test_image_util.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace imagetest;

// Writes small BMP and TGA files with known pixels, turns them into textures through the image
// module, and reads the results back from GL to compare sizes, internal formats, filters and texel
// bytes. Files made through the fixture are listed as they are written and removed in TearDown.
// The loader takes its filter from the global textureFilterMode, so a test sets it before loading
// and the fixture puts the mipmapped default back around every test. The read-back helpers bind
// the texture they query, which changes GL's current binding as a side effect.
class TextureTest : public GlSuite {
  protected:
    void SetUp() override {
        // A fatal failure in the base set-up does not leave this function by itself; the macro
        // does that, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(GlSuite::SetUp());
        textureFilterMode = GL_LINEAR_MIPMAP_NEAREST;
    }
    void TearDown() override {
        textureFilterMode = GL_LINEAR_MIPMAP_NEAREST;
        // gtest runs TearDown even when an ASSERT has ended the test early, so the files go in
        // that case too.
        for (const std::string& f : files)
            std::remove(f.c_str());
    }

    // Returns the name so that the call can stand where a path is wanted. Names are relative to
    // the working directory, and reusing one overwrites the earlier file.
    std::string file(const std::string& name, const Bytes& bytes) {
        writeFile(name, bytes);
        files.push_back(name);
        return name;
    }

    static GLint level(uint32_t handle, GLenum what, GLint mip = 0) {
        glBindTexture(GL_TEXTURE_2D, handle);
        // If GL rejects the query it writes nothing, and -1 then fails the comparison instead of
        // passing as a real size or format.
        GLint value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, mip, what, &value);
        return value;
    }
    // Reads state of the texture object, such as filters and wrap modes, where level() reads one
    // mipmap level.
    static GLint parameter(uint32_t handle, GLenum what) {
        glBindTexture(GL_TEXTURE_2D, handle);
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
        return value;
    }
    // Level 0 texels in `format`, `components` bytes each.
    static Bytes texels(uint32_t handle, GLenum format, int components) {
        // The calls to level() also bind the texture that glGetTexImage reads. The size has no row
        // padding, which holds because GlSuite sets the pack alignment to 1: with GL's default of
        // 4, a row of two 3-byte texels would take 8 bytes, not 6, and overrun the buffer.
        Bytes out(size_t(level(handle, GL_TEXTURE_WIDTH) * level(handle, GL_TEXTURE_HEIGHT) * components));
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }

    std::vector<std::string> files;
};

TEST(NearestPowerOfTwo, RoundsToTheCloserPowerWithTiesUp) {
    // Ties sit midway between two powers: 96 lies between 64 and 128 and goes up, while 95 goes
    // down to 64. In the same way 768 gives 1024 and 767 gives 512. Zero and negative sizes give
    // 0.
    const int32_t cases[][2] = {{0, 0},     {1, 1},      {2, 2},      {3, 4},         {5, 4},   {6, 8},
                                {7, 8},     {12, 16},    {64, 64},    {96, 128},      {95, 64}, {600, 512},
                                {767, 512}, {768, 1024}, {800, 1024}, {16384, 16384}, {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nearestPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST_F(TextureTest, ThirtyTwoBitImageKeepsItsAlphaInBothFormats) {
    // 2 x 2 so that level 0 is the image itself. Pixels in file order.
    Bytes pixels = {10, 20, 30, 40, /**/ 255, 0, 0, 255, /**/ 0, 255, 0, 0, /**/ 0, 0, 255, 128}; // BGRA
    std::string path = file("tex_rgba.tga", tgaHeader(2, 2, 32) + pixels);
    uint32_t handles[2] = {0, 0};
    int32_t formats[2] = {GL_RGB, GL_LUMINANCE};
    // One call reads the file once for the caller and fills handles[i] according to formats[i].
    ASSERT_EQ(loadImageTextures(path.c_str(), handles, formats, 2), 0);
    ASSERT_NE(handles[0], 0u);
    ASSERT_NE(handles[1], 0u);

    // GL_RGB was asked for; the 32-bit source turns it into GL_RGBA so that alpha survives.
    EXPECT_EQ(level(handles[0], GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    // Red and blue change places on the way in: the file's 10, 20, 30, 40 comes back as 30, 20,
    // 10, 40.
    EXPECT_EQ(texels(handles[0], GL_RGBA, 4),
              (Bytes{30, 20, 10, 40, 0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 128}));

    EXPECT_EQ(level(handles[1], GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE_ALPHA);
    // (299 r + 587 g + 114 b) / 1000, truncated: 21.85, 29.07, 149.685, 76.245.
    EXPECT_EQ(texels(handles[1], GL_LUMINANCE_ALPHA, 2), (Bytes{21, 40, 29, 255, 149, 0, 76, 128}));
    deleteTexture(&handles[0]);
    deleteTexture(&handles[1]);
}

TEST_F(TextureTest, TwentyFourBitGreyValuesTruncate) {
    // Each colour's grey value would round differently from its truncation.
    const struct {
        // The last field is the expected result. For {3, 0, 0} the weighted sum is 897 / 1000,
        // which truncates to 0 where rounding would give 1.
        uint8_t r, g, b, grey;
    } cases[] = {{0, 1, 0, 0}, {0, 255, 0, 149}, {1, 1, 1, 1},        {255, 255, 255, 255},
                 {0, 0, 0, 0}, {3, 0, 0, 0},     {200, 100, 50, 124}, {0, 0, 13, 1}};
    const int n = int(sizeof cases / sizeof cases[0]);
    Bytes pixels;
    for (const auto& c : cases)
        pixels.insert(pixels.end(), {c.b, c.g, c.r});
    // The width must equal the number of cases. Since 8 and 1 are both powers of two, no scaling
    // blends neighbours and texel i stays case i.
    std::string path = file("tex_grey.tga", tgaHeader(8, 1, 24) + pixels);
    uint32_t handle = 0;
    ASSERT_EQ(loadTexture(path.c_str(), &handle, GL_LUMINANCE), 0);
    EXPECT_EQ(level(handle, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE);
    Bytes grey = texels(handle, GL_LUMINANCE, 1);
    // Fatal on purpose: the loop below indexes grey by case and would run past its end if the
    // texture were smaller.
    ASSERT_EQ(int(grey.size()), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(grey[i], cases[i].grey) << "pixel " << i;
    deleteTexture(&handle);
}

TEST_F(TextureTest, DefaultFilterBuildsMipmaps) {
    std::string path = file("tex_mip.bmp", solidBmp(16, 8, 90, 60, 30));
    uint32_t handle = 0;
    ASSERT_EQ(loadTexture(path.c_str(), &handle, GL_RGB), 0);
    EXPECT_EQ(level(handle, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // The levels run 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1, so level 4 is the last.
    EXPECT_EQ(level(handle, GL_TEXTURE_WIDTH, 4), 1); // the chain reaches 1 x 1
    EXPECT_EQ(texels(handle, GL_RGB, 3)[0], 90);
    deleteTexture(&handle);
}

TEST_F(TextureTest, WithoutMipmapsNonPowerOfTwoImagesAreScaled) {
    textureFilterMode = GL_LINEAR;
    std::string path = file("tex_800.bmp", solidBmp(800, 600, 200, 100, 50));
    uint32_t handle = 0;
    ASSERT_EQ(loadTexture(path.c_str(), &handle, GL_RGB), 0);
    // 800 is past 768, the midpoint of 512 and 1024, and goes up; 600 is below it and goes down.
    EXPECT_EQ(level(handle, GL_TEXTURE_WIDTH), 1024);
    EXPECT_EQ(level(handle, GL_TEXTURE_HEIGHT), 512);
    // GL reports width 0 for a level that was never defined.
    EXPECT_EQ(level(handle, GL_TEXTURE_WIDTH, 1), 0); // no mipmaps
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    Bytes rgb = texels(handle, GL_RGB, 3);
    EXPECT_EQ((Bytes{rgb[0], rgb[1], rgb[2]}), (Bytes{200, 100, 50}));
    // Checking the last texel as well as the first shows that scaling filled the image to its end;
    // one flat colour must come through unchanged.
    EXPECT_EQ((Bytes(rgb.end() - 3, rgb.end())), (Bytes{200, 100, 50}));
    deleteTexture(&handle);

    textureFilterMode = GL_NEAREST;
    // 5 goes down to 4 and 3, a tie, goes up to 4. Pure green gives grey 149, and alpha 77 is kept
    // beside it.
    path = file("tex_grey5.tga", solidTga(5, 3, 32, 0, 255, 0, 77));
    ASSERT_EQ(loadTexture(path.c_str(), &handle, GL_LUMINANCE), 0);
    EXPECT_EQ(level(handle, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(level(handle, GL_TEXTURE_HEIGHT), 4);
    EXPECT_EQ(level(handle, GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE_ALPHA);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    Bytes la = texels(handle, GL_LUMINANCE_ALPHA, 2);
    EXPECT_EQ((Bytes{la[0], la[1]}), (Bytes{149, 77}));
    EXPECT_EQ((Bytes(la.end() - 2, la.end())), (Bytes{149, 77}));
    deleteTexture(&handle);
}

TEST_F(TextureTest, ReplacesOldTexturesAndMarksUnknownFormats) {
    std::string path = file("tex_fmt.bmp", solidBmp(4, 4, 1, 2, 3));
    uint32_t old = 0;
    createBlankTexture(&old, 4, 4, GL_RGB);
    // The first slot already owns a texture, which a successful load must delete before the slot
    // is lost.
    uint32_t handles[3] = {old, 0, 0};
    int32_t formats[3] = {GL_RGB, GL_RGBA, GL_LUMINANCE};
    ASSERT_EQ(loadImageTextures(path.c_str(), handles, formats, 3), 0);
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_NE(handles[0], 0u);
    // An unsupported format does not fail the call: its handle becomes 0 and its format entry is
    // overwritten with -1, while the other slots are still filled.
    EXPECT_EQ(handles[1], 0u);
    EXPECT_EQ(formats[1], -1);
    EXPECT_NE(handles[2], 0u);
    EXPECT_EQ(level(handles[2], GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE);

    // A failed load touches no handle and no format.
    uint32_t kept[3] = {handles[0], handles[1], handles[2]};
    // A successful load would turn 12345 into -1, so finding it intact shows that the formats were
    // left alone.
    int32_t keptFormats[3] = {GL_RGB, 12345, GL_LUMINANCE};
    for (const char* bad : {"tex_missing.bmp", "tex_fmt.bmp.tmp"}) {
        EXPECT_EQ(loadImageTextures(bad, kept, keptFormats, 3), 1) << bad;
        EXPECT_EQ(kept[0], handles[0]);
        EXPECT_EQ(keptFormats[1], 12345);
    }
    // Header, palette and four pixel bytes would suffice for an uncompressed 4 x 1 image, so the
    // compression field of 1 is what gets this file refused.
    std::string refused = file("tex_rle.bmp", bmpHeaders(4, 1, 8, 1) + rampPalette(256) + Bytes(4, 0));
    EXPECT_EQ(loadTexture(refused.c_str(), &kept[0], GL_RGB), 1);
    EXPECT_EQ(kept[0], handles[0]);
    // The old texture must outlive a refused load, not merely keep its number in the handle.
    EXPECT_TRUE(glIsTexture(handles[0]));

    deleteTexture(&handles[0]);
    deleteTexture(&handles[2]);
    EXPECT_EQ(handles[0], 0u);
    // deleteTexture zeroes the handle it is given, so the copy in kept[0] supplies the old number.
    EXPECT_FALSE(glIsTexture(kept[0]));
}

TEST_F(TextureTest, BlankTextureIsZeroAtPowerOfTwoSizes) {
    uint32_t handle = 0;
    createBlankTexture(&handle, 100, 50, GL_RGB);
    ASSERT_NE(handle, 0u);
    // 100 is past 96, the midpoint of 64 and 128; 50 is past 48, the midpoint of 32 and 64.
    EXPECT_EQ(level(handle, GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(level(handle, GL_TEXTURE_HEIGHT), 64);
    EXPECT_EQ(level(handle, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    // SetUp left textureFilterMode at a mipmapped mode, so a blank texture does not follow that
    // global.
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    Bytes rgb = texels(handle, GL_RGB, 3);
    EXPECT_EQ(rgb, Bytes(rgb.size(), 0));
    deleteTexture(&handle);
}

// The record answers what GL would: level 0's size (after the scaling to
// powers of two, by GLU's rule for mipmaps) and the internal format.
TEST_F(TextureTest, TheRecordHoldsWhatGlMadeUntilDeleted) {
    const std::string rgba = file("rec_rgba.tga", solidTga(5, 3, 32, 1, 2, 3, 4));
    const std::string rgb = file("rec_rgb.bmp", solidBmp(12, 6, 1, 2, 3));
    const struct Case {
        const char* what;
        std::string path; // empty: a blank texture of `width` x `height`
        int32_t filter, format, width, height;
    } cases[] = {
        {"mipmapped, 32 bits", rgba, GL_LINEAR_MIPMAP_NEAREST, GL_RGB, 0, 0},
        {"mipmapped grey, ties go up", rgb, GL_NEAREST_MIPMAP_LINEAR, GL_LUMINANCE, 0, 0},
        {"plain grey, 32 bits", rgba, GL_NEAREST, GL_LUMINANCE, 0, 0},
        {"plain, scaled", rgb, GL_LINEAR, GL_RGB, 0, 0},
        {"blank", "", 0, GL_RGB, 100, 50},
        {"blank alpha", "", 0, GL_ALPHA, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t handle = 0;
        if (c.path.empty()) {
            createBlankTexture(&handle, c.width, c.height, c.format);
        } else {
            // Must come before the load, which picks up the mode at that moment. Blank textures
            // skip this, which is why their filter column is 0.
            textureFilterMode = c.filter;
            ASSERT_EQ(loadTexture(c.path.c_str(), &handle, c.format), 0);
        }
        EXPECT_EQ(boundTextureHandle(), handle); // making a texture binds it
        TextureInfo info;
        ASSERT_TRUE(textureInfo(handle, info));
        // GL's own answers serve as the expected values, so the table needs no sizes for images
        // loaded from files.
        EXPECT_EQ(info.width, level(handle, GL_TEXTURE_WIDTH));
        EXPECT_EQ(info.height, level(handle, GL_TEXTURE_HEIGHT));
        EXPECT_EQ(info.format, level(handle, GL_TEXTURE_INTERNAL_FORMAT));
        const uint32_t deleted = handle;
        deleteTexture(&handle);
        EXPECT_FALSE(textureInfo(deleted, info));
        EXPECT_EQ(boundTextureHandle(), 0u); // as GL unbinds a deleted texture
    }
    // A failed lookup must leave the caller's structure as it was.
    TextureInfo untouched{7, 8, 9};
    EXPECT_FALSE(textureInfo(0, untouched));
    EXPECT_EQ(untouched.width, 7);

    // Only deleting the bound texture unbinds it.
    uint32_t a = 0, b = 0;
    createBlankTexture(&a, 4, 4, GL_RGB);
    createBlankTexture(&b, 4, 4, GL_RGB);
    bindTexture(&a);
    EXPECT_EQ(boundTextureHandle(), a);
    deleteTexture(&b);
    EXPECT_EQ(boundTextureHandle(), a);
    deleteTexture(&a);
}

TEST_F(TextureTest, FilterWrapAndBindingHelpers) {
    uint32_t handle = 0;
    createBlankTexture(&handle, 4, 4, GL_RGB);
    bindTexture(&handle);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(uint32_t(bound), handle);

    // Magnification has no mipmapped modes, so it gets the filter used within a level:
    // GL_NEAREST_MIPMAP_LINEAR gives GL_NEAREST.
    const GLint cases[][2] = {{GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
                              {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
                              {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
                              {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
                              {GL_NEAREST, GL_NEAREST},
                              {GL_LINEAR, GL_LINEAR}};
    for (const auto& c : cases) {
        // applyTextureFilter takes no handle and works on whichever texture is bound.
        bindTexture(&handle);
        applyTextureFilter(c[0]);
        EXPECT_EQ(parameter(handle, GL_TEXTURE_MIN_FILTER), c[0]);
        EXPECT_EQ(parameter(handle, GL_TEXTURE_MAG_FILTER), c[1]) << c[0];
    }

    bindTexture(&handle);
    setTextureWrap(GL_CLAMP);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(parameter(handle, GL_TEXTURE_WRAP_T), GL_CLAMP);

    // The texture was still bound before this call, so the 0 read next shows that an unknown name
    // unbinds rather than keeping the previous texture.
    bindNamedTexture("no such image.tga", GL_RGB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    deleteTexture(&handle);
    EXPECT_EQ(handle, 0u);
}

} // namespace
