// BMP and TGA decoding: files built in memory and files written by
// ImageMagick, refusals, cut files and the extension rule.
#include "image/image.h"

#include "data/data.h"
#include "tests/test_image_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace imagetest;

// Feeds byte strings, mostly built by hand, to the BMP and TGA decoders and compares the resulting
// pixel buffer byte for byte. The decoded form expected throughout is tightly packed RGB or RGBA
// with the picture's bottom row first, whatever order the file used. This helper wraps the bytes
// in a stream and picks the decoder, while tests that need the error text or a stream of unknown
// size call the decoders directly. Later tests cover refusals, the rule that at least half the
// pixels must be present, choice by extension, and a comparison with outside tools.
int32_t decode(ImageKind kind, const Bytes& bytes, Image& image) {
    MemoryStream stream(bytes);
    return kind == IMAGE_TGA ? decodeTga(stream, image) : decodeBmp(stream, image);
}

// Row y counts in buffer order, so y = 0 is the bottom of the picture. Rows have no padding: in a
// 24-bit image 4 wide, pixel (1, 1) starts at byte (1 * 4 + 1) * 3 = 15. A 32-bit image yields
// four bytes, alpha last. Coordinates are not checked against the size.
Bytes rgbAt(const Image& image, int x, int y) {
    int bpp = image.bitsPerPixel / 8;
    auto p = image.pixels.begin() + (size_t(y) * image.width + x) * bpp;
    return Bytes(p, p + bpp);
}

TEST(DecodeBmp, EightBitTakesEveryColourFromThePalette) {
    // 4 x 2, rows a multiple of 4 bytes: the plain layout.
    Bytes file = bmpHeaders(4, 2, 8) + rampPalette(256) + Bytes{0, 1, 2, 255, 7, 8, 9, 128};
    Image image;
    ASSERT_EQ(decode(IMAGE_BMP, file, image), 0);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bitsPerPixel, 24);
    ASSERT_EQ(image.pixels.size(), 4u * 2 * 3);
    const uint8_t indices[] = {0, 1, 2, 255, 7, 8, 9, 128};
    // The expected colour follows the ramp palette, where index n reads as (n ^ 0x55, 255 - n, n).
    // The three channels differ, so a swapped red and blue would show. For i = 4 the index is 7,
    // found at column 0 of row 1 with the colour (0x52, 248, 7).
    for (int i = 0; i < 8; ++i) {
        uint8_t n = indices[i];
        EXPECT_EQ(rgbAt(image, i % 4, i / 4), (Bytes{uint8_t(n ^ 0x55), uint8_t(255 - n), n}))
            << "pixel " << i;
    }
}

TEST(DecodeBmp, TwentyFourBitSwapsToRgbAndSkipsRowPadding) {
    // 3 x 2: 9 bytes of pixels and 3 of padding per row.
    Bytes rows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xEE, 0xEE, 0xEE,
                  10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
    Image image;
    ASSERT_EQ(decode(IMAGE_BMP, bmpHeaders(3, 2, 24) + rows, image), 0);
    EXPECT_EQ(image.bitsPerPixel, 24);
    // The 0xEE filler must not appear here. If the padding were taken for pixels, the second row
    // would start three bytes early and its colours would shift.
    EXPECT_EQ(image.pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
}

TEST(DecodeBmp, TopDownRowsComeOutBottomUp) {
    // Each row is 6 bytes of pixels and 2 of padding. Both pixels have equal channels, so this
    // checks row order alone, without the channel swap playing a part.
    Bytes rows = {1, 1, 1, 2, 2, 2, 0, 0, /* top */ 3, 3, 3, 4, 4, 4, 0, 0 /* bottom */};
    Image image;
    ASSERT_EQ(decode(IMAGE_BMP, bmpHeaders(2, -2, 24) + rows, image), 0);
    // The sign of the height only tells the row order, and the image reports the positive value.
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (Bytes{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
}

TEST(DecodeBmp, ShortPaletteAndPixelOffsetAreHonoured) {
    // Two palette entries, then a 6-byte gap the offset skips.
    uint32_t offset = 54 + 8 + 6;
    Bytes file = bmpHeaders(4, 1, 8, 0, 2, offset) + rampPalette(2) + Bytes(6, 0xAA) + Bytes{1, 0, 1, 3};
    Image image;
    ASSERT_EQ(decode(IMAGE_BMP, file, image), 0);
    // Index 3 lies beyond the stored entries: black.
    EXPECT_EQ(image.pixels, (Bytes{0x54, 254, 1, 0x55, 255, 0, 0x54, 254, 1, 0, 0, 0}));
}

TEST(DecodeBmp, OffsetInsideTheHeadersMeansDirectlyBehindThem) {
    // Each of these offsets is no greater than 54, the end of the headers, so the pixels are
    // expected at byte 54 in all three cases.
    for (uint32_t offset : {1u, 14u, 54u}) {
        Image image;
        ASSERT_EQ(decode(IMAGE_BMP, bmpHeaders(1, 1, 24, 0, 0, offset) + Bytes{1, 2, 3, 0}, image), 0)
            << offset;
        EXPECT_EQ(image.pixels, (Bytes{3, 2, 1})) << offset;
    }
    // More than 256 colours claimed in an 8-bit file: the full palette is read.
    Image image;
    // The claimed 1000 entries would run far past the file. With the count held to 256, the
    // palette ends at 54 + 1024 = 1078, where the four indices begin.
    ASSERT_EQ(decode(IMAGE_BMP, bmpHeaders(4, 1, 8, 0, 1000) + rampPalette(256) + Bytes{9, 9, 9, 9}, image),
              0);
    EXPECT_EQ(rgbAt(image, 3, 0), (Bytes{9 ^ 0x55, 246, 9}));
}

TEST(DecodeTga, KeepsFileRowOrderAndAlpha) {
    Image rgb;
    // Unlike BMP rows, TGA rows are not padded: two 24-bit pixels take 6 bytes and the next row
    // follows at once. A decoder sharing the BMP stride of 8 would go wrong from the second row.
    ASSERT_EQ(decode(IMAGE_TGA, tgaHeader(2, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, rgb), 0);
    EXPECT_EQ(rgb.bitsPerPixel, 24);
    EXPECT_EQ(rgb.pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

    Image rgba;
    ASSERT_EQ(decode(IMAGE_TGA, tgaHeader(2, 1, 32) + Bytes{1, 2, 3, 200, 4, 5, 6, 0}, rgba), 0);
    EXPECT_EQ(rgba.bitsPerPixel, 32);
    // Red and blue trade places while alpha stays fourth and unchanged. The second pixel keeps its
    // colour although its alpha is 0, so colours are not multiplied by alpha.
    EXPECT_EQ(rgba.pixels, (Bytes{3, 2, 1, 200, 6, 5, 4, 0}));
}

TEST(DecodeTga, SkipsIdentificationFieldAndColourMap) {
    // 5 id bytes and a colour map of 3 entries of 24 bits ahead of the pixels.
    Bytes file = tgaHeader(1, 1, 24, 2, 5, 1, 3, 24) + Bytes(5, 0x11) + Bytes(9, 0x22) + Bytes{7, 8, 9};
    Image image;
    ASSERT_EQ(decode(IMAGE_TGA, file, image), 0);
    EXPECT_EQ(image.pixels, (Bytes{9, 8, 7}));
    // A colour map type of 0 has no map, whatever its length fields say.
    file = tgaHeader(1, 1, 24, 2, 0, 0, 3, 24) + Bytes{7, 8, 9};
    ASSERT_EQ(decode(IMAGE_TGA, file, image), 0);
    EXPECT_EQ(image.pixels, (Bytes{9, 8, 7}));
}

// The size limits apply to the decoded buffer, not to the file: the 8-bit BMP of 10000 x 9000
// expands to three bytes a pixel, 270,000,000 bytes, which is above 256 MB (268,435,456). The most
// negative height is listed because its positive counterpart does not fit in 32 bits, so negating
// it would overflow.
TEST(Decode, RefusesBadFilesWithStatusOneAndNoBuffer) {
    const Bytes pal = rampPalette(256);
    Bytes swappedSignature = bmpHeaders(1, 1, 24) + Bytes(4, 0);
    std::swap(swappedSignature[0], swappedSignature[1]);
    struct Case {
        const char* what;
        ImageKind kind;
        Bytes file;
    } cases[] = {
        {"empty file", IMAGE_BMP, {}},
        {"cut file header", IMAGE_BMP, Bytes{'B', 'M', 0, 0}},
        {"cut info header", IMAGE_BMP, cut(bmpHeaders(1, 1, 24), 40)},
        {"signature", IMAGE_BMP, swappedSignature},
        {"RLE8", IMAGE_BMP, bmpHeaders(4, 1, 8, 1) + pal + Bytes(4, 0)},
        {"RLE4", IMAGE_BMP, bmpHeaders(4, 1, 4, 2) + Bytes(64, 0)},
        {"bit fields", IMAGE_BMP, bmpHeaders(1, 1, 24, 3) + Bytes(4, 0)},
        {"1 bit", IMAGE_BMP, bmpHeaders(8, 1, 1) + Bytes(12, 0)},
        {"4 bits", IMAGE_BMP, bmpHeaders(8, 1, 4) + Bytes(68, 0)},
        {"16 bits", IMAGE_BMP, bmpHeaders(2, 1, 16) + Bytes(4, 0)},
        {"32 bits", IMAGE_BMP, bmpHeaders(1, 1, 32) + Bytes(4, 0)},
        {"zero width", IMAGE_BMP, bmpHeaders(0, 1, 24) + Bytes(4, 0)},
        {"zero height", IMAGE_BMP, bmpHeaders(1, 0, 24) + Bytes(4, 0)},
        {"negative width", IMAGE_BMP, bmpHeaders(-4, 1, 24) + Bytes(12, 0)},
        {"most negative height", IMAGE_BMP, bmpHeaders(1, INT32_MIN, 24) + Bytes(4, 0)},
        {"width above 16384", IMAGE_BMP, bmpHeaders(16385, 1, 24) + Bytes(64, 0)},
        {"height above 16384", IMAGE_BMP, bmpHeaders(1, -16385, 24) + Bytes(64, 0)},
        {"buffer above 256 MB", IMAGE_BMP, bmpHeaders(10000, 9000, 8) + pal},
        {"pixel offset past the end", IMAGE_BMP, bmpHeaders(1, 1, 24, 0, 0, 5000) + Bytes(100, 0)},
        {"palette past the end", IMAGE_BMP, bmpHeaders(4, 1, 8) + Bytes(100, 0)},
        {"cut TGA header", IMAGE_TGA, cut(tgaHeader(1, 1, 24), 17)},
        {"TGA RLE", IMAGE_TGA, tgaHeader(1, 1, 24, 10) + Bytes(4, 0)},
        {"TGA colour-mapped", IMAGE_TGA, tgaHeader(1, 1, 8, 1, 0, 1, 2, 24) + Bytes(7, 0)},
        {"TGA grey", IMAGE_TGA, tgaHeader(1, 1, 8, 3) + Bytes(1, 0)},
        {"TGA 16 bits", IMAGE_TGA, tgaHeader(1, 1, 16) + Bytes(2, 0)},
        {"TGA zero width", IMAGE_TGA, tgaHeader(0, 1, 24)},
        {"TGA zero height", IMAGE_TGA, tgaHeader(1, 0, 24)},
        {"TGA side above 16384", IMAGE_TGA, tgaHeader(65535, 1, 24) + Bytes(64, 0)},
        {"TGA buffer above 256 MB", IMAGE_TGA, tgaHeader(16384, 5000, 32)},
        {"TGA id field past the end", IMAGE_TGA, tgaHeader(1, 1, 24, 2, 200) + Bytes(10, 0)},
        {"TGA colour map past the end", IMAGE_TGA, tgaHeader(1, 1, 24, 2, 0, 1, 60000, 32) + Bytes(100, 0)},
        {"BMP without pixels", IMAGE_BMP, bmpHeaders(1, 1, 24)},
        {"BMP with a quarter of its pixels", IMAGE_BMP, bmpHeaders(2, 2, 24) + Bytes{1, 2, 3, 4, 5}},
        {"8-bit BMP with one pixel of four", IMAGE_BMP, bmpHeaders(4, 1, 8) + pal + Bytes{1}},
        {"BMP claiming 8000 x 8000", IMAGE_BMP, bmpHeaders(8000, 8000, 24) + Bytes(100, 0)},
        {"TGA without pixels", IMAGE_TGA, tgaHeader(2, 2, 32)},
    };
    for (const Case& c : cases) {
        Image image;
        // The buffer starts non-empty so that the check below proves that a refusal clears what
        // the caller passed in, rather than just leaving an empty image alone.
        image.pixels.assign(5, 1);
        MemoryStream stream(c.file);
        std::string error;
        EXPECT_EQ(c.kind == IMAGE_TGA ? decodeTga(stream, image, &error) : decodeBmp(stream, image, &error),
                  1)
            << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Decode, LargestAcceptedSizesNeedHalfTheirPixels) {
    // 16384 x 4096 x 4 bytes is exactly 256 MB, the largest buffer allowed:
    // a 22-byte file that claims it is refused before any of it is made.
    Image image;
    std::string error;
    MemoryStream tiny(tgaHeader(16384, 4096, 32) + Bytes{1, 2, 3, 4});
    ASSERT_EQ(decodeTga(tiny, image, &error), 1);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_NE(error.find("less than half"), std::string::npos) << error;

    // Half of a large picture is enough; the rest stays zero.
    const int32_t side = 2048;
    // Half of 2048 x 2048 pixels is exactly 1024 full rows. The last stored pixel is therefore
    // (2047, 1023) and the first missing one (0, 1024), the two places checked below.
    Bytes half = tgaHeader(side, side, 24) + Bytes(size_t(side) * side / 2 * 3, 0x40);
    ASSERT_EQ(decode(IMAGE_TGA, half, image), 0);
    EXPECT_EQ(rgbAt(image, side - 1, side / 2 - 1), (Bytes{0x40, 0x40, 0x40}));
    EXPECT_EQ(rgbAt(image, 0, side / 2), (Bytes{0, 0, 0}));
    // One byte less leaves the last pixel incomplete, so only 2,097,151 of the 2,097,152 pixels
    // needed are whole, and the same picture is refused.
    half.pop_back();
    EXPECT_EQ(decode(IMAGE_TGA, half, image), 1);
}

// A stream that cannot tell its size, like a compressed one whose header
// may lie: the decoders find out by reading, and allocate as data arrives.
class UnsizedStream : public MemoryStream {
  public:
    using MemoryStream::MemoryStream;
    // Only the reported size changes; reading works as in the base class. A decoder must take 0 as
    // unknown and not as an empty file, or the accepted cases below would fail.
    int32_t size() override { return 0; }
};

// Only whole pixels count, and half is not rounded down. For the 3 x 3 TGA, 14 bytes hold 4 whole
// pixels and 2 * 4 < 9, so it is refused, while 15 bytes hold 5 and pass. The 3 x 4 BMP has two
// padded rows of 4 bytes, which is 6 of 12 pixels: exactly half is enough.
TEST(Decode, ThePixelRuleHoldsWithoutAKnownSize) {
    struct Case {
        const char* what;
        ImageKind kind;
        Bytes file;
        int32_t status;
    } cases[] = {
        {"BMP claiming 8000 x 8000", IMAGE_BMP, bmpHeaders(8000, 8000, 24) + Bytes(12, 1), 1},
        {"TGA claiming 16384 x 4096", IMAGE_TGA, tgaHeader(16384, 4096, 32) + Bytes(4, 1), 1},
        {"BMP with half its rows", IMAGE_BMP, bmpHeaders(3, 4, 8) + rampPalette(256) + Bytes(8, 1), 0},
        {"TGA with 4 of its 9 pixels", IMAGE_TGA, tgaHeader(3, 3, 24) + Bytes(3 * 5 - 1, 1), 1},
        {"TGA with 5 of its 9 pixels", IMAGE_TGA, tgaHeader(3, 3, 24) + Bytes(3 * 5, 1), 0},
    };
    for (const Case& c : cases) {
        UnsizedStream stream(c.file);
        Image image;
        EXPECT_EQ(c.kind == IMAGE_TGA ? decodeTga(stream, image) : decodeBmp(stream, image), c.status)
            << c.what;
    }
}

// Each file holds at least half its pixels, so it is accepted. A pixel cut partway is dropped
// whole: the lone byte 7 in the first case leaves no trace. In the top-down file the row that
// arrived is the top one, so it lands last and the zeros come first. Missing 8-bit pixels are
// plain zero, not palette entry 0, which would be (0x55, 255, 0).
TEST(Decode, CutPixelDataLeavesTheMissingPixelsZero) {
    struct Case {
        const char* what;
        ImageKind kind;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"24-bit BMP cut inside the third pixel", IMAGE_BMP,
         bmpHeaders(2, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7}, Bytes{3, 2, 1, 6, 5, 4, 0, 0, 0, 0, 0, 0}},
        {"24-bit BMP cut in the padding", IMAGE_BMP, bmpHeaders(1, 2, 24) + Bytes{1, 2, 3, 0},
         Bytes{3, 2, 1, 0, 0, 0}},
        {"top-down BMP cut after one row", IMAGE_BMP, bmpHeaders(1, -2, 24) + Bytes{1, 2, 3, 0},
         Bytes{0, 0, 0, 3, 2, 1}},
        {"8-bit BMP cut after two pixels", IMAGE_BMP, bmpHeaders(4, 1, 8) + rampPalette(256) + Bytes{1, 0},
         Bytes{0x54, 254, 1, 0x55, 255, 0, 0, 0, 0, 0, 0, 0}},
        {"32-bit TGA cut inside a pixel", IMAGE_TGA, tgaHeader(2, 1, 32) + Bytes{1, 2, 3, 4, 5, 6},
         Bytes{3, 2, 1, 4, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_EQ(decode(c.kind, c.file, image), 0) << c.what;
        EXPECT_EQ(image.pixels, c.expected) << c.what;
    }
}

// Case does not matter, and just the last component of the path counts, whether a slash or an
// archive bar comes before it. That is why an archive named gfx.tga does not lend its extension to
// a member without one. The extension must match in full and needs a dot, so a bare "bmp" has
// none.
TEST(Decode, ExtensionChoosesTheDecoder) {
    struct Case {
        const char* path;
        ImageKind kind;
    } cases[] = {
        {"splash.bmp", IMAGE_BMP},
        {"SPLASH.BMP", IMAGE_BMP},
        {"x.Bmp", IMAGE_BMP},
        {"font.tga", IMAGE_TGA},
        {"a.b.TgA", IMAGE_TGA},
        {"gfx.dat|splash.bmp", IMAGE_BMP},
        {"gfx.dat|fonts\\c64.tga", IMAGE_TGA},
        {"dir.bmp/readme", IMAGE_NONE},
        {"gfx.tga|noext", IMAGE_NONE},
        {"x.bmp.tmp", IMAGE_NONE},
        {"x.bmpx", IMAGE_NONE},
        {"x.tg", IMAGE_NONE},
        {"bmp", IMAGE_NONE},
        {"x.", IMAGE_NONE},
        {"", IMAGE_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageKindOfPath(c.path), c.kind) << c.path;
}

TEST(Decode, UnknownExtensionFailsBeforeOpening) {
    // The file exists and is a valid BMP; only its name is wrong.
    const char* path = "decode_ext_probe.bmp.tmp";
    writeFile(path, bmpHeaders(1, 1, 24) + Bytes{1, 2, 3, 0});
    Image image;
    std::string error;
    EXPECT_EQ(decodeImageFile(path, image, &error), 1);
    EXPECT_EQ(error, "not a .bmp or .tga name");
    // With an accepted extension the file is actually opened, so the error is now the system's
    // text for a missing file. The two messages together show that the name is checked first.
    EXPECT_EQ(decodeImageFile("decode_missing_file.bmp", image, &error), 1);
    EXPECT_EQ(error, "No such file or directory");
}

// ---- Files written by ImageMagick, checked against ffmpeg's reading ----
// ffmpeg honours the row order that each file declares (bottom-up for all
// of these), so its top row must be the decoder's last.

bool haveTools() {
    return std::system("convert -version >/dev/null 2>&1") == 0 &&
           std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

// A file that cannot be opened gives an empty result and no error, which the comparison of sizes
// in the test then catches.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The odd widths make BMP row padding necessary: 7 pixels of 24 bits take 21 bytes and are padded
// to 24, and 5 indices are padded to 8. In the 32-bit TGA alpha grows from column to column, so a
// lost or constant alpha would be noticed.
TEST(DecodeImageMagick, MatchesAnIndependentReader) {
    if (!haveTools()) GTEST_SKIP() << "ImageMagick's convert or ffmpeg is not installed";
    struct Case {
        const char* file;
        const char* make; // convert arguments before the output name
        int bits;
    } cases[] = {
        {"im_p8.bmp", "-size 5x20 gradient:red-blue -type Palette -compress None BMP3:", 24},
        {"im_p8v5.bmp", "-size 5x20 gradient:red-blue -type Palette -compress None BMP:", 24},
        {"im_t24.bmp", "-size 7x3 plasma:fractal -type TrueColor -compress None BMP3:", 24},
        {"im_t24v5.bmp", "-size 7x3 gradient:yellow-navy -type TrueColor -compress None BMP:", 24},
        {"im_t24.tga", "-size 5x4 plasma:fractal -type TrueColor -compress None TGA:", 24},
        {"im_t32.tga",
         "-size 5x4 gradient:red-blue -alpha set -channel A -fx 'i/5' +channel -compress None TGA:", 32},
    };
    for (const Case& c : cases) {
        // The arguments end in a format prefix such as BMP3:, which must touch the file name, so
        // no space is added between them. The fixed seed makes the random plasma pictures the same
        // on each run.
        std::string make = std::string("convert -seed 3 ") + c.make + c.file + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        std::string raw = std::string(c.file) + ".raw";
        // The raw dump is asked for in the layout the decoder should produce, so rows can be
        // compared without conversion. Palette files are dumped as rgb24 because their colours are
        // expanded on decoding.
        std::string dump = std::string("ffmpeg -loglevel error -y -i ") + c.file + " -f rawvideo -pix_fmt " +
                           (c.bits == 32 ? "rgba " : "rgb24 ") + raw;
        ASSERT_EQ(std::system(dump.c_str()), 0) << dump;
        Bytes reference = readFile(raw); // top row first

        Image image;
        ASSERT_EQ(decode(std::strstr(c.file, ".tga") ? IMAGE_TGA : IMAGE_BMP, readFile(c.file), image), 0)
            << c.file;
        ASSERT_EQ(image.bitsPerPixel, c.bits) << c.file;
        // Equal sizes must be certain before the loop, since std::equal takes its second range on
        // trust and would read past a shorter buffer.
        ASSERT_EQ(image.pixels.size(), reference.size()) << c.file;
        size_t rowBytes = size_t(image.width) * (c.bits / 8);
        for (int y = 0; y < image.height; ++y) {
            // Decoder row y pairs with reference row height - 1 - y. For a 24-bit picture of 5 x 4
            // a row is 15 bytes, so y = 0 is compared with the reference bytes from 45 on, its
            // last row.
            size_t from = size_t(image.height - 1 - y) * rowBytes;
            EXPECT_TRUE(std::equal(reference.begin() + from, reference.begin() + from + rowBytes,
                                   image.pixels.begin() + size_t(y) * rowBytes))
                << c.file << " row " << y;
        }
        std::remove(c.file);
        std::remove(raw.c_str());
    }
}

} // namespace
