// BMP and TGA writers, the 256-colour quantiser for the palette BMP, and the
// reader that the self-check decodes the written files with.
#include "tools/gen/images/gen_images.h"

#include "image/image.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace gen {

namespace {

// Turns float pictures into BMP or TGA bytes, writes them to disk and proves each file by reading
// it back. emit drives this: encodeImage builds the bytes in memory, going through the median-cut
// palette and a dither for 8-bit BMP, then the engine's decoder loads the file and its pixels are
// compared. Encoders and comparison share toByte, so both clamp and round alike and an exact match
// can be demanded. checkPlainLayout stands apart and inspects only the headers and size of a file
// already on disk.
uint8_t toByte(float v) { return uint8_t(clamp01(v) * 255.0f + 0.5f); }

// Appends the low 16 bits, least significant byte first as both formats require; higher bits are
// dropped.
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The caller must make sure that the bytes read lie inside the buffer, since nothing is checked
// here.
uint32_t get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t* p) { return get16(p) | get16(p + 2) << 16; }

// BITMAPFILEHEADER + BITMAPINFOHEADER; pixels follow directly.
void bmpHeaders(std::vector<uint8_t>& b, int w, int h, int bits, uint32_t paletteBytes) {
    // Gives 54 for 24 bits and 54 + 1024 = 1078 with a palette.
    uint32_t offset = 14 + 40 + paletteBytes;
    // Counts no row padding, which holds only because encodeImage demands widths that are
    // multiples of 4.
    uint32_t imageBytes = uint32_t(w) * uint32_t(h) * uint32_t(bits / 8);
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + imageBytes);
    put32(b, 0); // reserved
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(w));
    // A positive height declares the bottom row first, matching the order in which the encoders
    // append rows.
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, uint32_t(bits));
    put32(b, 0); // uncompressed
    put32(b, imageBytes);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, bits == 8 ? 256 : 0);
    put32(b, 0);
}

// ---- median-cut palette ----------------------------------------------------

struct ColourCount {
    uint32_t rgb; // 0xRRGGBB
    uint32_t count;
};
// c is 0 for red, 1 for green and 2 for blue, giving shifts of 16, 8 and 0.
int channel(uint32_t rgb, int c) { return int((rgb >> (16 - 8 * c)) & 255); }

// A half-open range of the shared colour list. Splitting a box reorders colours only inside its
// own range, so the ranges of the other boxes stay valid.
struct Box {
    size_t begin, end; // range in the colour list
    uint64_t weight;   // pixels in the box
    int longest;       // channel with the widest range
    int span;          // that range
};

// Measures weight and widest channel in one pass over the range. The span starts at -1 so that a
// box of a single colour ends with span 0; on a tie the earlier channel wins.
Box makeBox(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
    Box box{begin, end, 0, 0, -1};
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.weight += colours[i].count;
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channel(colours[i].rgb, c));
            hi[c] = std::max(hi[c], channel(colours[i].rgb, c));
        }
    }
    for (int c = 0; c < 3; ++c)
        if (hi[c] - lo[c] > box.span) {
            box.span = hi[c] - lo[c];
            box.longest = c;
        }
    return box;
}

// Starts with one box around all distinct colours and keeps splitting until there are size boxes,
// then averages each box into one entry. Needs at least one pixel, because the averages divide by
// the box's weight.
std::vector<V3> medianCutPalette(const std::vector<uint32_t>& pixels, int size) {
    std::vector<uint32_t> sorted = pixels;
    // Sorting puts equal colours side by side, so one pass can count them.
    std::sort(sorted.begin(), sorted.end());
    std::vector<ColourCount> colours;
    for (uint32_t c : sorted) {
        if (!colours.empty() && colours.back().rgb == c)
            ++colours.back().count;
        else
            colours.push_back({c, 1});
    }
    std::vector<Box> boxes{makeBox(colours, 0, colours.size())};
    while (int(boxes.size()) < size) {
        // Split the box with the largest weighted spread; sqrt tempers the
        // pull of big flat areas so small bright details keep their colours.
        int best = -1;
        double bestScore = 0.0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].end - boxes[i].begin < 2 || boxes[i].span == 0) continue;
            // A span of 200 over 100 pixels and a span of 20 over 10000 pixels both score 2000.
            double score = double(boxes[i].span) * std::sqrt(double(boxes[i].weight));
            if (score > bestScore) {
                bestScore = score;
                best = int(i);
            }
        }
        // No box can be split further once each holds a single colour. A picture with fewer
        // colours than size ends here, and the palette is filled up with black.
        if (best < 0) break;
        // A copy, because boxes[best] is overwritten below while the old range is still needed.
        Box box = boxes[best];
        int c = box.longest;
        std::stable_sort(colours.begin() + box.begin, colours.begin() + box.end,
                         [c](const ColourCount& a, const ColourCount& b) { return channel(a.rgb, c) < channel(b.rgb, c); });
        // Cuts where half the pixels are reached, with at least one colour left on each side.
        // Counts of 8, 1, 1 split after the first colour. Counts of 1, 1, 8 never reach the half
        // of 5 before the loop ends, and split before the last.
        uint64_t half = box.weight / 2, acc = 0;
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            acc += colours[i].count;
            split = i + 1;
            if (acc >= half) break;
        }
        boxes[best] = makeBox(colours, box.begin, split);
        boxes.push_back(makeBox(colours, split, box.end));
    }
    std::vector<V3> palette;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c) sum[c] += double(channel(colours[i].rgb, c)) * colours[i].count;
        // Pixel counts weight the mean, so a frequent colour pulls the entry towards itself.
        double w = double(box.weight);
        palette.push_back(V3(float(sum[0] / w / 255.0), float(sum[1] / w / 255.0), float(sum[2] / w / 255.0)));
    }
    while (int(palette.size()) < size) palette.push_back(V3(0, 0, 0));
    return palette;
}

// Reduces the picture to bytes, builds the palette from those undithered colours, then dithers
// each pixel and stores the index of the nearest entry.
std::vector<uint8_t> encodeBmp8(const Image& img) {
    std::vector<uint32_t> pixels(img.pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Rgba& p = img.pixels[i];
        pixels[i] = uint32_t(toByte(p.r)) << 16 | uint32_t(toByte(p.g)) << 8 | toByte(p.b);
    }
    std::vector<V3> palette = medianCutPalette(pixels, 256);
    // The search uses the palette rounded to the bytes that go into the file, so it measures the
    // colours a reader will see.
    std::vector<int> pal8(256 * 3);
    for (int i = 0; i < 256; ++i) {
        pal8[i * 3] = toByte(palette[i].x);
        pal8[i * 3 + 1] = toByte(palette[i].y);
        pal8[i * 3 + 2] = toByte(palette[i].z);
    }
    // Remembers the answer for each colour, as a full search costs 256 comparisons and colours
    // repeat.
    std::unordered_map<uint32_t, uint8_t> nearest;
    auto lookup = [&](int r, int g, int b) {
        uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        auto it = nearest.find(key);
        if (it != nearest.end()) return it->second;
        int best = 0, bestD = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            int dr = r - pal8[i * 3], dg = g - pal8[i * 3 + 1], db = b - pal8[i * 3 + 2];
            // Squared distance with green counting most and blue least. The maximum, 7 * 255 * 255
            // = 455175, stays well below the starting bestD. Equal distances keep the lower index.
            int d = 2 * dr * dr + 4 * dg * dg + db * db;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        nearest.emplace(key, uint8_t(best));
        // The cast is required: both returns of the lambda must have the same type, and the cached
        // value is a uint8_t.
        return uint8_t(best);
    };
    // 4x4 ordered dither of +-3 levels hides the banding of smooth gradients.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> b;
    bmpHeaders(b, img.width, img.height, 8, 1024);
    // BMP palette entries are stored blue, green, red and a zero byte.
    for (int i = 0; i < 256; ++i) {
        b.push_back(uint8_t(pal8[i * 3 + 2]));
        b.push_back(uint8_t(pal8[i * 3 + 1]));
        b.push_back(uint8_t(pal8[i * 3]));
        b.push_back(0);
    }
    for (int y = img.height - 1; y >= 0; --y)
        for (int x = 0; x < img.width; ++x) {
            uint32_t p = pixels[size_t(y) * img.width + x];
            // Runs from -3 to 2: a cell of 0 gives -48 / 16 = -3, and 15 gives 42 / 16, truncated
            // to 2. All three channels get the same offset, and the clamp below keeps black and
            // white in range.
            int d = (bayer[y & 3][x & 3] - 8) * 6 / 16;
            auto ch = [&](int c) { return std::clamp(int((p >> (16 - 8 * c)) & 255) + d, 0, 255); };
            b.push_back(lookup(ch(0), ch(1), ch(2)));
        }
    return b;
}

} // namespace

// The asserts state the caller's duties and vanish in builds with NDEBUG. Only the BMP cases
// restrict the width, since TGA rows have no padding.
std::vector<uint8_t> encodeImage(const Image& img, FileFormat format) {
    assert(img.width > 0 && img.height > 0);
    std::vector<uint8_t> b;
    switch (format) {
    case FileFormat::Bmp8:
        assert(img.width % 4 == 0);
        return encodeBmp8(img);
    case FileFormat::Bmp24:
        assert(img.width % 4 == 0);
        bmpHeaders(b, img.width, img.height, 24, 0);
        for (int y = img.height - 1; y >= 0; --y)
            for (int x = 0; x < img.width; ++x) {
                const Rgba& p = img.at(x, y);
                b.push_back(toByte(p.b));
                b.push_back(toByte(p.g));
                b.push_back(toByte(p.r));
            }
        return b;
    case FileFormat::Tga24:
    case FileFormat::Tga32: {
        bool alpha = format == FileFormat::Tga32;
        b.assign(18, 0);
        b[2] = 2; // uncompressed true-colour
        // Width and height are 16-bit fields, low byte first, so neither may exceed 65535.
        b[12] = uint8_t(img.width);
        b[13] = uint8_t(img.width >> 8);
        b[14] = uint8_t(img.height);
        b[15] = uint8_t(img.height >> 8);
        b[16] = alpha ? 32 : 24;
        b[17] = alpha ? 8 : 0; // alpha bits; origin bottom-left
        for (int y = img.height - 1; y >= 0; --y)
            for (int x = 0; x < img.width; ++x) {
                const Rgba& p = img.at(x, y);
                b.push_back(toByte(p.b));
                b.push_back(toByte(p.g));
                b.push_back(toByte(p.r));
                if (alpha) b.push_back(toByte(p.a));
            }
        return b;
    }
    }
    return b;
}

bool checkPlainLayout(const std::string& path, std::string& error) {
    std::vector<uint8_t> data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    } else {
        error = "cannot open";
        return false;
    }
    // Lets each check set the reason and return false in one statement. On success the error text
    // is left untouched.
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    // TGA has no signature at its start, so whatever is not recognised as a BMP is judged as a
    // TGA, including a BMP shorter than its 54 header bytes.
    if (data.size() >= 54 && data[0] == 'B' && data[1] == 'M') {
        // Read as signed, because a BMP with its top row first has a negative height, which the
        // test below rejects.
        int32_t w = int32_t(get32(&data[18])), h = int32_t(get32(&data[22]));
        uint32_t bits = get16(&data[28]), offset = get32(&data[10]);
        if (get32(&data[30]) != 0) return fail("BMP compressed");
        if (w <= 0 || h <= 0) return fail("BMP size not positive (top-down rows?)");
        if (bits != 8 && bits != 24) return fail("BMP bit count not 8 or 24");
        if ((size_t(w) * (bits / 8)) % 4) return fail("BMP rows need padding");
        if (offset != 54 + (bits == 8 ? 1024u : 0u)) return fail("BMP pixels not right behind the headers");
        if (data.size() != size_t(offset) + size_t(w) * size_t(h) * (bits / 8)) return fail("BMP file size mismatch");
        return true;
    }
    if (data.size() < 18) return fail("too short for a header");
    if (data[2] != 2) return fail("TGA image type not 2");
    if (data[0] != 0 || data[1] != 0) return fail("TGA has an identification field or a colour map");
    size_t w = get16(&data[12]), h = get16(&data[14]), depth = data[16];
    if (depth != 24 && depth != 32) return fail("TGA depth not 24 or 32");
    if (w == 0 || h == 0) return fail("TGA size zero");
    if (data[17] & 0x20) return fail("TGA rows stored top first");
    // The size must match exactly, so a TGA with a footer or other trailing data fails too.
    if (data.size() != 18 + w * h * (depth / 8)) return fail("TGA file size mismatch");
    return true;
}

// Failures are printed and recorded in out.failed, which is never reset here, so one bad picture
// marks the whole run while the others are still written.
void emit(Output& out, const std::string& relPath, FileFormat format, const Image& img) {
    namespace fs = std::filesystem;
    fs::path path = fs::path(out.root) / relPath;
    std::error_code ec;
    // An error here is not reported by itself; if the folder is missing, opening the file fails
    // and is reported.
    fs::create_directories(path.parent_path(), ec);
    std::vector<uint8_t> bytes = encodeImage(img, format);
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "gen-images: %s: cannot write\n", path.string().c_str());
        out.failed = true;
    }
    // Closing flushes buffered data, so a full disk may show up only at this point.
    if (f && std::fclose(f) != 0) {
        std::fprintf(stderr, "gen-images: %s: cannot write\n", path.string().c_str());
        out.failed = true;
    }
    // Listed even after a failed write, so the entries alone don't show that a file is good.
    out.entries.push_back({relPath, format, img.width, img.height});

    ::Image decoded;
    if (::decodeImageFile(path.string().c_str(), decoded) != 0) {
        std::fprintf(stderr, "gen-images: %s: the engine's decoder refuses it\n", path.string().c_str());
        out.failed = true;
        return;
    }
    // The palette BMP is expected to come back expanded to 24 bits.
    int bits = format == FileFormat::Tga32 ? 32 : 24;
    bool same = decoded.width == img.width && decoded.height == img.height && decoded.bitsPerPixel == bits;
    // The palette BMP is left out because quantising and dithering change its pixels on purpose.
    if (same && format != FileFormat::Bmp8) {
        // The decoder keeps the file's bottom-up row order.
        const int channels = bits / 8;
        for (int y = 0; y < img.height && same; ++y)
            for (int x = 0; x < img.width; ++x) {
                // Row 0 of the decoded picture is the bottom row, so it is compared with row
                // height - 1 of the source.
                const Rgba& p = img.at(x, img.height - 1 - y);
                const uint8_t* d = &decoded.pixels[(size_t(y) * img.width + x) * channels];
                // The decoded bytes are expected as red, green, blue, the reverse of the order in
                // the file.
                if (d[0] != toByte(p.r) || d[1] != toByte(p.g) || d[2] != toByte(p.b) ||
                    (channels == 4 && d[3] != toByte(p.a))) {
                    same = false;
                    break;
                }
            }
    }
    if (!same) {
        std::fprintf(stderr, "gen-images: %s: decodes to other pixels than were written\n", path.string().c_str());
        out.failed = true;
    }
}

} // namespace gen
