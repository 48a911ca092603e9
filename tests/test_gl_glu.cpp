// The back end's software GLU (gles/glu_image.h) against the system's
// libGLU: gluScaleImage and gluBuild2DMipmaps byte for byte, gluProject
// double for double. libGLU reads the pixel-store state and asks proxy
// textures, so the comparisons run on a compatibility context of the
// driver's own, called directly (not through glapi).
#include "gles/glu_image.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes of a W x H image of `components` bytes a pixel, rows padded to
// `alignment`; the last row carries no padding.
size_t rowBytes(int32_t width, int32_t components, int32_t alignment) {
    const size_t row = static_cast<size_t>(width) * components;
    return (row + alignment - 1) / alignment * alignment;
}
size_t imageBytes(int32_t width, int32_t height, int32_t components, int32_t alignment) {
    return (height - 1) * rowBytes(width, components, alignment) + static_cast<size_t>(width) * components;
}

// Noise over the whole buffer, row padding included, so that a read of a
// padding byte shows.
std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t s = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 11);
    }
    return bytes;
}

TEST(GluImage, RejectsBadArgumentsWithoutWriting) {
    const std::vector<uint8_t> in(64, 7);
    struct ScaleCase {
        int32_t components, wIn, hIn, unpack, wOut, hOut, pack;
    } scaleCases[] = {
        {0, 2, 2, 1, 2, 2, 1},  {5, 2, 2, 1, 2, 2, 1},  {1, 0, 2, 1, 2, 2, 1}, {1, 2, -1, 1, 2, 2, 1},
        {1, 2, 2, 1, 0, 2, 1},  {1, 2, 2, 1, 2, -3, 1}, {1, 2, 2, 3, 2, 2, 1}, {1, 2, 2, 1, 2, 2, 0},
        {1, 2, 2, 16, 2, 2, 1}, {1, 2, 2, 1, 2, 2, 5},
    };
    for (const ScaleCase& c : scaleCases) {
        SCOPED_TRACE(testing::Message() << c.components << " " << c.wIn << "x" << c.hIn << "/" << c.unpack
                                        << " -> " << c.wOut << "x" << c.hOut << "/" << c.pack);
        std::vector<uint8_t> out(64, 0xA5);
        EXPECT_FALSE(scaleImageBytes(c.components, c.wIn, c.hIn, in.data(), c.unpack, c.wOut, c.hOut,
                                     out.data(), c.pack));
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xA5));
    }
    std::vector<uint8_t> out(4);
    EXPECT_FALSE(scaleImageBytes(1, 2, 2, nullptr, 1, 2, 2, out.data(), 1));
    EXPECT_FALSE(scaleImageBytes(1, 2, 2, in.data(), 1, 2, 2, nullptr, 1));

    struct MipCase {
        int32_t components, w, h, unpack, maxSize;
    } mipCases[] = {
        {0, 2, 2, 1, 64},  {5, 2, 2, 1, 64}, {1, 0, 2, 1, 64},
        {1, 2, -1, 1, 64}, {1, 2, 2, 3, 64}, {1, 2, 2, 1, 0},
    };
    for (const MipCase& c : mipCases) {
        SCOPED_TRACE(testing::Message()
                     << c.components << " " << c.w << "x" << c.h << "/" << c.unpack << " max " << c.maxSize);
        EXPECT_TRUE(buildMipmapLevels(c.components, c.w, c.h, in.data(), c.unpack, c.maxSize).empty());
    }
    EXPECT_TRUE(buildMipmapLevels(1, 2, 2, nullptr, 1, 64).empty());
}

// The level-0 size: the nearest power of two by GLU's rule (two leading
// one bits round up), then both sides halved, 1 staying 1, while either
// is over the limit; then one level per halving of the longer side.
TEST(GluImage, MipmapSizesFollowGlusFitRule) {
    struct Case {
        int32_t w, h, maxSize, w0, h0, count;
    } cases[] = {
        {800, 600, 4096, 1024, 512, 11}, // 800 = 0b11..: up; 600 = 0b10..: down
        {800, 600, 256, 256, 128, 9},    // halved together, not clamped one by one
        {100, 37, 4096, 128, 32, 8},     {3, 1, 4096, 4, 1, 3},        {5, 1, 4096, 4, 1, 3},
        {1, 1, 4096, 1, 1, 1},           {4096, 2, 1024, 1024, 1, 11}, {1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " max " << c.maxSize);
        const std::vector<uint8_t> in = noise(imageBytes(c.w, c.h, 1, 1), 1);
        const std::vector<MipLevel> levels = buildMipmapLevels(1, c.w, c.h, in.data(), 1, c.maxSize);
        ASSERT_EQ(static_cast<int32_t>(levels.size()), c.count);
        EXPECT_EQ(levels[0].width, c.w0);
        EXPECT_EQ(levels[0].height, c.h0);
        for (size_t i = 1; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].width, std::max(levels[i - 1].width / 2, 1));
            EXPECT_EQ(levels[i].height, std::max(levels[i - 1].height / 2, 1));
            EXPECT_EQ(levels[i].pixels.size(), static_cast<size_t>(levels[i].width) * levels[i].height);
        }
        EXPECT_EQ(levels.back().width, 1);
        EXPECT_EQ(levels.back().height, 1);
    }
}

// A single row halves by truncation, a 2x2 box with rounding.
TEST(GluImage, RowHalvesTruncatingBoxHalvesRounding) {
    const uint8_t row[4] = {0, 1, 255, 254};
    const std::vector<MipLevel> rowLevels = buildMipmapLevels(1, 4, 1, row, 1, 64);
    ASSERT_EQ(rowLevels.size(), 3u);
    EXPECT_EQ(rowLevels[1].pixels, (std::vector<uint8_t>{0, 254}));
    EXPECT_EQ(rowLevels[2].pixels, (std::vector<uint8_t>{127}));
    const uint8_t box[4] = {0, 1, 1, 0};
    const std::vector<MipLevel> boxLevels = buildMipmapLevels(1, 2, 2, box, 1, 64);
    ASSERT_EQ(boxLevels.size(), 2u);
    EXPECT_EQ(boxLevels[1].pixels, (std::vector<uint8_t>{1}));
}

// Where GL reads GLU's first own level past the end of its buffer (1x4
// rows of 1 byte at alignment 4: only the first row is inside), the
// software version gives 0.
TEST(GluImage, SkewedLevelReadsZeroPastGlusBuffer) {
    const uint8_t column[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<MipLevel> packed = buildMipmapLevels(1, 1, 8, column, 1, 64);
    ASSERT_EQ(packed.size(), 4u);
    EXPECT_EQ(packed[1].pixels, (std::vector<uint8_t>{15, 35, 55, 75}));
    // The same column at alignment 4: one pixel a 4-byte row.
    std::vector<uint8_t> rows(29, 0);
    for (size_t i = 0; i < 8; ++i)
        rows[i * 4] = column[i];
    const std::vector<MipLevel> skewed = buildMipmapLevels(1, 1, 8, rows.data(), 4, 64);
    ASSERT_EQ(skewed.size(), 4u);
    EXPECT_EQ(skewed[0].pixels, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_EQ(skewed[1].pixels, (std::vector<uint8_t>{15, 0, 0, 0}));
    EXPECT_EQ(skewed[2].pixels, (std::vector<uint8_t>{25, 65})); // halved from the level GLU made
}

TEST(GluProject, MatchesGluProject) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // glFrustum(-0.8, 0.8, -0.6, 0.6, 1, 100)
    const double n = 1, f = 100;
    const double frustum[16] = {
        2 * n / 1.6,          0, 0, 0, 0, 2 * n / 1.2, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0,
        -2 * f * n / (f - n), 0};
    // glOrtho(0, 640, 0, 480, -1, 1)
    const double ortho[16] = {2.0 / 640, 0, 0, 0, 0, 2.0 / 480, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    // A rotation of 30 degrees about z, then a move of (0.3, -1.7, -12.5).
    const double c = 0.8660254037844387, s = 0.5;
    const double model[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0.3, -1.7, -12.5, 1};
    // No zero anywhere: every product and sum rounds, so the order of the
    // sums shows.
    const double dense[16] = {0.917,  -0.233, 0.318,  0.0021, 0.1234, 1.0731, -0.377,  0.0107,
                              -0.291, 0.442,  0.8093, -0.013, 3.3,    -7.77,  -21.125, 1.37};
    const int32_t viewports[][4] = {{0, 0, 800, 600}, {17, -3, 640, 480}};
    struct Case {
        const double* model;
        const double* proj;
        double x, y, z;
    };
    std::vector<Case> cases = {
        {identity, identity, 0.25, -0.5, 0.75}, {model, frustum, 1.1, 2.2, 3.3},
        {model, frustum, -4.0, 0.1, -30.0},     {identity, ortho, 320.5, 17.25, 0.5},
        {model, ortho, 100, 200, 0.1},          {identity, frustum, 1, 2, 0}, // w = 0: GL_FALSE
    };
    const std::vector<uint8_t> r = noise(3 * 40, 9);
    for (size_t i = 0; i < r.size(); i += 3)
        cases.push_back({dense, i % 2 ? frustum : dense, (r[i] - 128) / 2.7, (r[i + 1] - 128) / 3.1,
                         (r[i + 2] - 128) / 1.3});
    for (const int32_t* viewport : viewports) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message()
                         << k.x << "," << k.y << "," << k.z << " viewport " << viewport[0]);
            const GLint view[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
            double ex = -1, ey = -1, ez = -1, gx = -1, gy = -1, gz = -1;
            const GLint expectedOk = ::gluProject(k.x, k.y, k.z, k.model, k.proj, view, &ex, &ey, &ez);
            const bool ok = projectPoint(k.x, k.y, k.z, k.model, k.proj, viewport, &gx, &gy, &gz);
            EXPECT_EQ(ok, expectedOk == GL_TRUE);
            // Bit for bit, not merely near.
            EXPECT_EQ(std::memcmp(&gx, &ex, sizeof gx), 0) << gx << " " << ex;
            EXPECT_EQ(std::memcmp(&gy, &ey, sizeof gy), 0) << gy << " " << ey;
            EXPECT_EQ(std::memcmp(&gz, &ez, sizeof gz), 0) << gz << " " << ez;
        }
    }
}

} // namespace

#if __has_include(<SDL.h>)

#include "gl_context.h"

namespace {

GLenum formatOf(int32_t components) {
    const GLenum formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    return formats[components - 1];
}

// One context for the program; each test leaves the pixel-store
// alignments at their defaults.
class GluReference : public testing::Test {
  protected:
    static TestGlContext& context() {
        static TestGlContext c(64, 64);
        return c;
    }
    void SetUp() override { ASSERT_TRUE(context().ok()) << SDL_GetError(); }
    void TearDown() override {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
};

TEST_F(GluReference, ScaleImageMatchesGluScaleImage) {
    struct Size {
        int32_t wIn, hIn, wOut, hOut;
    } sizes[] = {
        {64, 64, 32, 32},   // exact halving: GLU's own shortcut
        {16, 16, 16, 16},   // same size
        {8, 8, 64, 64},     // enlarged: edges wrap round
        {100, 37, 128, 32}, // mixed
        {37, 100, 64, 64},  {640, 480, 512, 512}, {800, 600, 1024, 512}, {7, 7, 3, 5},
        {5, 3, 17, 9},      {3, 1, 4, 1},         {1, 5, 1, 8},          {1, 1, 4, 4},
        {256, 1, 1, 1},     {30, 20, 7, 3},       {33, 17, 11, 2},       {2, 2, 1, 1},
    };
    for (const Size& s : sizes) {
        for (int32_t components = 1; components <= 4; ++components) {
            for (int32_t unpack : {1, 4}) {
                for (int32_t pack : {1, 4}) {
                    SCOPED_TRACE(testing::Message()
                                 << s.wIn << "x" << s.hIn << " -> " << s.wOut << "x" << s.hOut << ", "
                                 << components << " bytes, unpack " << unpack << ", pack " << pack);
                    const std::vector<uint8_t> in =
                        noise(imageBytes(s.wIn, s.hIn, components, unpack), s.wIn * 31 + s.hOut + components);
                    const size_t outSize = imageBytes(s.wOut, s.hOut, components, pack);
                    std::vector<uint8_t> expected(outSize, 0xA5), got(outSize, 0xA5);
                    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
                    glPixelStorei(GL_PACK_ALIGNMENT, pack);
                    ASSERT_EQ(::gluScaleImage(formatOf(components), s.wIn, s.hIn, GL_UNSIGNED_BYTE, in.data(),
                                              s.wOut, s.hOut, GL_UNSIGNED_BYTE, expected.data()),
                              0);
                    ASSERT_TRUE(scaleImageBytes(components, s.wIn, s.hIn, in.data(), unpack, s.wOut, s.hOut,
                                                got.data(), pack));
                    EXPECT_EQ(got, expected);
                }
            }
        }
    }
}

// What gluBuild2DMipmaps left in a texture, level by level.
std::vector<MipLevel> uploadedLevels(GLenum format, int32_t components, GLint maxSize) {
    std::vector<MipLevel> levels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0; (maxSize >> level) > 0; ++level) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0) break;
        MipLevel m;
        m.width = w;
        m.height = h;
        m.pixels.resize(static_cast<size_t>(w) * h * components);
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, m.pixels.data());
        levels.push_back(std::move(m));
    }
    return levels;
}

// GLU uploads the first level it makes itself (level 0 when it scaled the
// image, else level 1) as tight rows under the caller's alignment: where
// the alignment does not divide the row, GL reads that level's rows at the
// padded stride, the last ones past the end of GLU's buffer. The stride GL
// read each level's rows at:
size_t strideGlRead(const std::vector<MipLevel>& levels, size_t level, int32_t width, int32_t height,
                    int32_t components, int32_t alignment) {
    const bool scaled = levels[0].width != width || levels[0].height != height;
    const size_t tight = static_cast<size_t>(levels[level].width) * components;
    return level == (scaled ? 0u : 1u) ? rowBytes(levels[level].width, components, alignment) : tight;
}

bool glReadsPastGlusBuffer(const std::vector<MipLevel>& levels, int32_t width, int32_t height,
                           int32_t components, int32_t alignment) {
    for (size_t i = 0; i < levels.size(); ++i)
        if (strideGlRead(levels, i, width, height, components, alignment) !=
            static_cast<size_t>(levels[i].width) * components)
            return true;
    return false;
}

// Compares every byte but those GL read past the end of GLU's buffer.
void expectSameLevels(const std::vector<MipLevel>& got, const std::vector<MipLevel>& expected, int32_t width,
                      int32_t height, int32_t components, int32_t alignment) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "level " << i);
        ASSERT_EQ(got[i].width, expected[i].width);
        ASSERT_EQ(got[i].height, expected[i].height);
        const size_t tight = static_cast<size_t>(got[i].width) * components;
        const size_t stride = strideGlRead(got, i, width, height, components, alignment);
        size_t differences = 0, firstDifference = 0;
        for (size_t y = 0; y < static_cast<size_t>(got[i].height); ++y) {
            for (size_t x = 0; x < tight && y * stride + x < got[i].pixels.size(); ++x) {
                const size_t at = y * tight + x;
                if (got[i].pixels[at] == expected[i].pixels[at]) continue;
                if (differences++ == 0) firstDifference = at;
            }
        }
        EXPECT_EQ(differences, 0u) << "first at byte " << firstDifference;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(GluReference, MipmapLevelsMatchGluBuild2DMipmaps) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    // Powers of two (passed through, or one side 1 from the start), sizes
    // GLU scales up or down, and two over the largest texture, which GLU
    // halves on both sides (the second shrinks by over 2 down the columns).
    struct Size {
        int32_t w, h;
    } sizes[] = {
        {64, 64},
        {256, 16},
        {1, 8},
        {8, 1},
        {1, 1},
        {2, 2},
        {3, 1},
        {1, 3},
        {5, 5},
        {2, 48},
        {100, 37},
        {37, 100},
        {640, 480},
        {800, 600},
        {48, 64},
        {300, 7},
        {128, 3},
        {maxSize * 2 - 1, 3},
        {maxSize * 2 - 1, 11},
    };
    GLuint texture = 0;
    for (const Size& s : sizes) {
        for (int32_t components = 1; components <= 4; ++components) {
            if (s.w > maxSize && components > 1) continue; // one large case is enough
            for (int32_t unpack : {1, 4, 8}) {
                SCOPED_TRACE(testing::Message()
                             << s.w << "x" << s.h << ", " << components << " bytes, unpack " << unpack);
                // Zeros past the image: GLU's box walk may read a byte
                // beyond the last row, where the software version reads 0.
                std::vector<uint8_t> in =
                    noise(imageBytes(s.w, s.h, components, unpack), s.w + s.h * 7 + components);
                in.resize(in.size() + 16, 0);
                const std::vector<MipLevel> got =
                    buildMipmapLevels(components, s.w, s.h, in.data(), unpack, maxSize);
                // The driver's read past GLU's buffer stops a sanitized run.
                if (kAddressSanitizer && glReadsPastGlusBuffer(got, s.w, s.h, components, unpack)) continue;
                // A fresh texture: a smaller image would leave a larger
                // one's deeper levels behind.
                glGenTextures(1, &texture);
                glBindTexture(GL_TEXTURE_2D, texture);
                while (glGetError() != GL_NO_ERROR) {
                }
                const GLenum format = formatOf(components);
                glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
                ASSERT_EQ(::gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), s.w, s.h, format,
                                              GL_UNSIGNED_BYTE, in.data()),
                          0);
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                expectSameLevels(got, uploadedLevels(format, components, maxSize), s.w, s.h, components,
                                 unpack);
                glDeleteTextures(1, &texture);
            }
        }
    }
}

} // namespace

#else

// libGLU needs a context to read its pixel-store state from, and this
// program's context comes from SDL (gl_context.h).
TEST(GluReference, NeedsSdl) {
    FAIL() << "SDL2 is not linked into test_gl_glu: no libGLU comparison was made";
}

#endif
