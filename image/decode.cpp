// BMP and TGA decoders. Both read through a Stream only and check every
// size and offset against what they have really read, so a crafted or cut
// file ends in status 1 or in zero pixels, never in a read out of bounds.
#include "image/image.h"

#include "data/data.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

uint32_t readU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t readU32(const uint8_t* p) { return readU16(p) | readU16(p + 2) << 16; }
int32_t readS32(const uint8_t* p) { return int32_t(readU32(p)); }

// Reads exactly `count` bytes; false when the stream ends first.
bool readExactly(Stream& stream, void* dst, int32_t count) {
    return count <= 0 || stream.read(dst, count) == count;
}

// Discards `count` bytes; false when the stream ends first.
bool skipBytes(Stream& stream, int64_t count) {
    uint8_t scratch[512];
    while (count > 0) {
        int32_t chunk = count < int64_t(sizeof scratch) ? int32_t(count) : int32_t(sizeof scratch);
        if (stream.read(scratch, chunk) != chunk) return false;
        count -= chunk;
    }
    return true;
}

// Sizes refused before anything is allocated: non-positive, above the
// side limit, or a buffer above the byte limit.
bool sizesAcceptable(int64_t width, int64_t height, int64_t bytesPerPixel) {
    if (width <= 0 || height <= 0) return false;
    if (width > kMaxImageSide || height > kMaxImageSide) return false;
    return width * height * bytesPerPixel <= kMaxImageBytes;
}

int32_t fail(Image& image, std::string* error, const std::string& cause) {
    image = Image();
    if (error) *error = cause;
    return 1;
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Bytes the stream still holds, or -1 when it cannot say. A compressed
// stream's size comes from its header, which may lie: unknown.
int64_t bytesLeft(Stream& stream) {
    if (stream.mode() & MODE_COMPRESSED) return -1;
    int64_t size = stream.size(), at = stream.tell();
    return size > 0 && at >= 0 && size >= at ? size - at : -1;
}

// A file whose pixel data covers less than half of its picture is refused:
// a tiny file must not claim a huge picture. One cut a little short keeps
// its missing pixels zero.
bool enoughPixels(int64_t decoded, int64_t total) { return decoded * 2 >= total; }

std::string tooFewPixels(int64_t decoded, int64_t width, int64_t height) {
    return "the pixel data ends early: " + std::to_string(decoded) + " of the " + sizeText(width, height) +
           " pixels, less than half";
}

// Room for the whole picture when the stream's size is known (and so has
// been checked against the picture); otherwise the buffer grows with what
// really arrives.
void reserveFor(Stream& stream, std::vector<uint8_t>& pixels, size_t bytes) {
    if (bytesLeft(stream) >= 0) pixels.reserve(bytes);
}

// Info-header sizes whose layout starts like the 40-byte one; any other
// stored value is treated as 40, as older writers left it unreliable.
int64_t bmpInfoHeaderSize(uint32_t stored) {
    switch (stored) {
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return stored;
    default:
        return 40;
    }
}

constexpr int32_t kBmpFileHeaderSize = 14;
constexpr int32_t kBmpInfoSize = 40;
constexpr int32_t kTgaHeaderSize = 18;

} // namespace

int32_t decodeBmp(Stream& stream, Image& image, std::string* error) {
    image = Image();
    uint8_t fileHeader[kBmpFileHeaderSize];
    uint8_t info[kBmpInfoSize];
    if (!readExactly(stream, fileHeader, sizeof fileHeader))
        return fail(image, error, "the file ends inside its headers");
    if (readU16(fileHeader) != 0x4D42) return fail(image, error, "not a BMP file (no \"BM\" signature)");
    if (!readExactly(stream, info, sizeof info))
        return fail(image, error, "the file ends inside its headers");

    uint32_t pixelOffset = readU32(fileHeader + 10);
    int64_t infoSize = bmpInfoHeaderSize(readU32(info));
    int64_t width = readS32(info + 4);
    int64_t height = readS32(info + 8);
    uint32_t bitCount = readU16(info + 14);
    uint32_t compression = readU32(info + 16);
    uint32_t coloursUsed = readU32(info + 32);

    if (compression != 0)
        return fail(image, error,
                    "compression " + std::to_string(compression) + " is not supported (only 0, none)");
    if (bitCount != 8 && bitCount != 24)
        return fail(image, error,
                    std::to_string(bitCount) + " bits per pixel are not supported (only 8 or 24)");
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (!sizesAcceptable(width, height, 3))
        return fail(image, error,
                    "the picture size " + sizeText(width, height) + " is outside the supported range");

    int64_t position = kBmpFileHeaderSize + kBmpInfoSize;
    if (!skipBytes(stream, kBmpFileHeaderSize + infoSize - position))
        return fail(image, error, "the file ends inside its headers");
    position = kBmpFileHeaderSize + infoSize;

    // Palette entries beyond the stored ones stay zero (black).
    uint8_t palette[256 * 4] = {};
    if (bitCount == 8) {
        int64_t entries = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
        if (!readExactly(stream, palette, int32_t(entries * 4)))
            return fail(image, error, "the palette is cut short");
        position += entries * 4;
    }
    // An offset that points into the headers or palette is taken to mean
    // "directly behind them"; one beyond the end of the file is refused.
    if (pixelOffset > position) {
        if (!skipBytes(stream, pixelOffset - position))
            return fail(image, error,
                        "the pixel data offset " + std::to_string(pixelOffset) + " lies past the end");
    }

    const int32_t w = int32_t(width), h = int32_t(height);
    const int64_t fileRowBytes = bitCount == 8 ? width : width * 3;
    const int64_t padding = (4 - fileRowBytes % 4) % 4;
    const int64_t total = width * height;
    const int64_t left = bytesLeft(stream);
    if (left >= 0 && !enoughPixels(left / (bitCount / 8), total))
        return fail(image, error, tooFewPixels(left / (bitCount / 8), width, height));

    // Rows go into the buffer in file order; a top-down file is turned
    // over once the whole picture is there.
    const size_t outRowBytes = size_t(w) * 3;
    reserveFor(stream, image.pixels, size_t(total) * 3);
    std::vector<uint8_t> row(static_cast<size_t>(fileRowBytes));
    int64_t decoded = 0;
    for (int32_t r = 0; r < h; ++r) {
        int32_t got = stream.read(row.data(), int32_t(fileRowBytes));
        if (got < 0) got = 0;
        if (got > fileRowBytes) got = int32_t(fileRowBytes);
        int32_t whole = bitCount == 8 ? got : got / 3; // complete pixels read
        image.pixels.resize(size_t(r + 1) * outRowBytes);
        uint8_t* dst = &image.pixels[size_t(r) * outRowBytes];
        for (int32_t x = 0; x < whole; ++x, dst += 3) {
            if (bitCount == 8) {
                const uint8_t* entry = &palette[row[x] * 4]; // blue, green, red, unused
                dst[0] = entry[2];
                dst[1] = entry[1];
                dst[2] = entry[0];
            } else {
                const uint8_t* src = &row[size_t(x) * 3]; // blue, green, red
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
        decoded += whole;
        if (got < fileRowBytes || !skipBytes(stream, padding)) break; // the file ends early
    }
    if (!enoughPixels(decoded, total)) return fail(image, error, tooFewPixels(decoded, width, height));
    image.pixels.resize(size_t(total) * 3);
    if (topDown)
        for (int32_t r = 0; r < h / 2; ++r)
            std::swap_ranges(image.pixels.begin() + std::ptrdiff_t(size_t(r) * outRowBytes),
                             image.pixels.begin() + std::ptrdiff_t(size_t(r + 1) * outRowBytes),
                             image.pixels.begin() + std::ptrdiff_t(size_t(h - 1 - r) * outRowBytes));
    image.width = w;
    image.height = h;
    image.bitsPerPixel = 24;
    return 0;
}

int32_t decodeTga(Stream& stream, Image& image, std::string* error) {
    image = Image();
    uint8_t header[kTgaHeaderSize];
    if (!readExactly(stream, header, sizeof header))
        return fail(image, error, "the file ends inside its header");

    uint32_t idLength = header[0];
    uint32_t colourMapType = header[1];
    uint32_t imageType = header[2];
    uint32_t colourMapLength = readU16(header + 5);
    uint32_t colourMapEntryBits = header[7];
    int64_t width = readU16(header + 12);
    int64_t height = readU16(header + 14);
    uint32_t depth = header[16];

    if (imageType != 2)
        return fail(image, error,
                    "image type " + std::to_string(imageType) +
                        " is not supported (only 2, uncompressed true-colour)");
    if (depth != 24 && depth != 32)
        return fail(image, error,
                    "a pixel depth of " + std::to_string(depth) + " bits is not supported (only 24 or 32)");
    const int64_t bytesPerPixel = depth / 8;
    if (!sizesAcceptable(width, height, bytesPerPixel))
        return fail(image, error,
                    "the picture size " + sizeText(width, height) + " is outside the supported range");

    // True-colour files may still carry an identification field and a colour
    // map; neither is used, and both must be present in full.
    int64_t skip = idLength;
    if (colourMapType == 1) skip += int64_t(colourMapLength) * ((colourMapEntryBits + 7) / 8);
    if (!skipBytes(stream, skip))
        return fail(image, error, "the identification field or colour map is cut short");

    const int64_t total = width * height;
    const int64_t left = bytesLeft(stream);
    if (left >= 0 && !enoughPixels(left / bytesPerPixel, total))
        return fail(image, error, tooFewPixels(left / bytesPerPixel, width, height));
    reserveFor(stream, image.pixels, size_t(total) * size_t(bytesPerPixel));

    // Pixels are stored blue, green, red[, alpha]; the buffer wants red first.
    // Read in slices so a cut file stops at its last complete pixel.
    const int32_t sliceBytes = int32_t(4096 * bytesPerPixel);
    std::vector<uint8_t> slice(static_cast<size_t>(sliceBytes));
    int64_t decoded = 0;
    while (decoded < total) {
        int64_t want = total - decoded < 4096 ? total - decoded : 4096;
        int32_t got = stream.read(slice.data(), int32_t(want * bytesPerPixel));
        if (got < 0) got = 0;
        int64_t whole = got / bytesPerPixel;
        if (whole > want) whole = want;
        image.pixels.resize(size_t(decoded + whole) * size_t(bytesPerPixel));
        uint8_t* dst = &image.pixels[size_t(decoded) * size_t(bytesPerPixel)];
        for (int64_t i = 0; i < whole; ++i, dst += bytesPerPixel) {
            const uint8_t* src = &slice[size_t(i * bytesPerPixel)];
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (bytesPerPixel == 4) dst[3] = src[3];
        }
        decoded += whole;
        if (whole < want) break;
    }
    if (!enoughPixels(decoded, total)) return fail(image, error, tooFewPixels(decoded, width, height));
    image.pixels.resize(size_t(total) * size_t(bytesPerPixel));
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.bitsPerPixel = int32_t(depth);
    return 0;
}

ImageKind imageKindOfPath(const char* path) {
    if (!path) return IMAGE_NONE;
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == '|') base = p + 1;
    const char* dot = std::strrchr(base, '.');
    if (!dot) return IMAGE_NONE;
    char ext[4] = {};
    size_t length = std::strlen(dot + 1);
    if (length != 3) return IMAGE_NONE;
    for (int i = 0; i < 3; ++i) {
        char c = dot[1 + i];
        ext[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    if (!std::strcmp(ext, "TGA")) return IMAGE_TGA;
    if (!std::strcmp(ext, "BMP")) return IMAGE_BMP;
    return IMAGE_NONE;
}
