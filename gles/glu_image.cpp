// GLU's image arithmetic, step for step. The reference keeps its sums in
// single precision and truncates when it stores, and some of its box
// walks read past the pixels they mean (a column that drifts one pixel a
// row, a right edge one pixel beyond the row with a weight of zero or
// nearly so). Every one of those is kept: the point is the same bytes, not
// a better filter. Reads are made by byte offset into the caller's image,
// as the reference's pointer walks are, and an offset outside the image
// reads 0 where the reference would read past its buffer.
#include "gles/glu_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int64_t kMaxImageBytes = INT32_MAX; // GLU sizes its buffers in GLint

bool validAlignment(int32_t alignment) {
    return alignment == 1 || alignment == 2 || alignment == 4 || alignment == 8;
}

// Bytes from one row's start to the next's.
int64_t paddedRow(int64_t width, int32_t components, int32_t alignment) {
    const int64_t row = width * components;
    const int64_t rest = row % alignment;
    return rest ? row + alignment - rest : row;
}

// Bytes an image occupies: the last row carries no padding.
int64_t imageBytes(int64_t width, int64_t height, int32_t components, int32_t alignment) {
    return (height - 1) * paddedRow(width, components, alignment) + width * components;
}

struct ByteImage {
    const uint8_t* data;
    int64_t size;      // bytes readable from data
    int64_t rowStride; // bytes between row starts
};

int32_t byteAt(const ByteImage& image, int64_t offset) {
    return offset >= 0 && offset < image.size ? image.data[offset] : 0;
}

// The reference's float (and double) to integer stores: truncation to a
// 32-bit integer whose low bits are kept.
uint8_t storeByte(float value) { return static_cast<uint8_t>(static_cast<int32_t>(value)); }
uint16_t storeShort(double value) { return static_cast<uint16_t>(static_cast<int32_t>(value)); }

// GLU's nearestPower: halves until 1 or 3 is left, and a 3 rounds up, so a
// value whose two leading bits are both set goes to the next power up.
int64_t nearestPower(int64_t value) {
    int64_t power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

int32_t log2OfPower(int64_t power) {
    int32_t log = 0;
    while (power > 1) {
        power >>= 1;
        ++log;
    }
    return log;
}

// halveImage_ubyte and halve1Dimage_ubyte: 2x2 boxes rounded
// ((a + b + c + d + 2) / 4), a single row or column in pairs truncated
// ((a + b) / 2). `out` holds max(w/2, 1) * max(h/2, 1) pixels, tightly
// packed. Not for 1x1. With an odd width the 2D walk falls one pixel
// short each row, as the reference's does; only sides that are even or 1
// reach it here.
void halveBytes(int32_t components, int32_t width, int32_t height, const ByteImage& in, uint8_t* out) {
    const int64_t group = components;
    const int64_t ysize = in.rowStride;
    const int64_t padBytes = ysize - width * group;
    int64_t t = 0;
    size_t o = 0;
    if (height == 1) {
        for (int32_t j = 0; j < width / 2; ++j) {
            for (int32_t k = 0; k < components; ++k, ++t)
                out[o++] = static_cast<uint8_t>((byteAt(in, t) + byteAt(in, t + group)) / 2);
            t += group;
        }
        return;
    }
    if (width == 1) {
        for (int32_t j = 0; j < height / 2; ++j) {
            for (int32_t k = 0; k < components; ++k, ++t)
                out[o++] = static_cast<uint8_t>((byteAt(in, t) + byteAt(in, t + ysize)) / 2);
            t += padBytes + ysize;
        }
        return;
    }
    for (int32_t i = 0; i < height / 2; ++i) {
        for (int32_t j = 0; j < width / 2; ++j) {
            for (int32_t k = 0; k < components; ++k, ++t) {
                const int32_t sum = byteAt(in, t) + byteAt(in, t + group) + byteAt(in, t + ysize) +
                                    byteAt(in, t + ysize + group);
                out[o++] = static_cast<uint8_t>((sum + 2) / 4);
            }
            t += group;
        }
        t += padBytes + ysize;
    }
}

// scale_internal_ubyte: a box filter whose box edges advance in single
// precision, each edge an integer pixel plus a fraction in (0, 1]. `out`
// is tightly packed. Exactly half in both sides goes to halveBytes.
void scaleBytesBox(int32_t components, int32_t widthIn, int32_t heightIn, const ByteImage& in,
                   int32_t widthOut, int32_t heightOut, uint8_t* out) {
    if (widthIn == widthOut * 2 && heightIn == heightOut * 2) {
        halveBytes(components, widthIn, heightIn, in, out);
        return;
    }
    const int64_t group = components;
    const int64_t ysize = in.rowStride;
    const float convy = static_cast<float>(heightIn) / heightOut;
    const float convx = static_cast<float>(widthIn) / widthOut;
    const int32_t convyInt = static_cast<int32_t>(std::floor(convy));
    const float convyFloat = convy - convyInt;
    const int32_t convxInt = static_cast<int32_t>(std::floor(convx));
    const float convxFloat = convx - convxInt;
    const float area = convx * convy;

    int32_t lowyInt = 0;
    float lowyFloat = 0;
    int32_t highyInt = convyInt;
    float highyFloat = convyFloat;
    for (int32_t i = 0; i < heightOut; ++i) {
        // The reference's only guard against reading past the rows.
        if (highyInt >= heightIn) highyInt = heightIn - 1;
        int32_t lowxInt = 0;
        float lowxFloat = 0;
        int32_t highxInt = convxInt;
        float highxFloat = convxFloat;
        for (int32_t j = 0; j < widthOut; ++j) {
            float totals[4] = {0, 0, 0, 0};
            // One pixel's components at byte `at`, weighted.
            const auto addPixel = [&](int64_t at, float weight) {
                for (int32_t k = 0; k < components; ++k) totals[k] += byteAt(in, at + k) * weight;
            };
            const int64_t xindex = static_cast<int64_t>(lowxInt) * group;
            if (highyInt > lowyInt && highxInt > lowxInt) {
                // First row: left pixel, middle pixels, right pixel.
                float yPercent = 1 - lowyFloat;
                int64_t temp = xindex + lowyInt * ysize;
                float percent = yPercent * (1 - lowxFloat);
                addPixel(temp, percent);
                int64_t left = temp;
                for (int32_t l = lowxInt + 1; l < highxInt; ++l) {
                    temp += group;
                    addPixel(temp, yPercent);
                }
                temp += group;
                int64_t right = temp;
                percent = yPercent * highxFloat;
                addPixel(temp, percent);

                // Last row.
                yPercent = highyFloat;
                percent = yPercent * (1 - lowxFloat);
                temp = xindex + highyInt * ysize;
                addPixel(temp, percent);
                for (int32_t l = lowxInt + 1; l < highxInt; ++l) {
                    temp += group;
                    addPixel(temp, yPercent);
                }
                temp += group;
                percent = yPercent * highxFloat;
                addPixel(temp, percent);

                // First and last column of the rows between. `left` and
                // `right` keep the per-component step when moving down a
                // row, so they drift one pixel right each row, as the
                // reference's do.
                for (int32_t m = lowyInt + 1; m < highyInt; ++m) {
                    left += ysize;
                    right += ysize;
                    for (int32_t k = 0; k < components; ++k, ++left, ++right)
                        totals[k] += byteAt(in, left) * (1 - lowxFloat) + byteAt(in, right) * highxFloat;
                }
            } else if (highyInt > lowyInt) {
                // One column, several rows.
                const float xPercent = highxFloat - lowxFloat;
                float percent = (1 - lowyFloat) * xPercent;
                int64_t temp = xindex + lowyInt * ysize;
                addPixel(temp, percent);
                for (int32_t m = lowyInt + 1; m < highyInt; ++m) {
                    temp += ysize;
                    addPixel(temp, xPercent);
                }
                percent = xPercent * highyFloat;
                temp += ysize;
                addPixel(temp, percent);
            } else if (highxInt > lowxInt) {
                // One row, several columns.
                const float yPercent = highyFloat - lowyFloat;
                float percent = (1 - lowxFloat) * yPercent;
                int64_t temp = xindex + lowyInt * ysize;
                addPixel(temp, percent);
                for (int32_t l = lowxInt + 1; l < highxInt; ++l) {
                    temp += group;
                    addPixel(temp, yPercent);
                }
                temp += group;
                percent = yPercent * highxFloat;
                addPixel(temp, percent);
            } else {
                // Inside one pixel.
                const float percent = (highyFloat - lowyFloat) * (highxFloat - lowxFloat);
                const int64_t temp = xindex + lowyInt * ysize;
                addPixel(temp, percent);
            }

            // Whole pixels inside the box.
            int64_t temp0 = xindex + group + (static_cast<int64_t>(lowyInt) + 1) * ysize;
            for (int32_t m = lowyInt + 1; m < highyInt; ++m) {
                int64_t temp = temp0;
                for (int32_t l = lowxInt + 1; l < highxInt; ++l) {
                    for (int32_t k = 0; k < components; ++k)
                        totals[k] += byteAt(in, temp + k);
                    temp += group;
                }
                temp0 += ysize;
            }

            const int64_t outIndex = (j + static_cast<int64_t>(i) * widthOut) * components;
            for (int32_t k = 0; k < components; ++k)
                out[outIndex + k] = storeByte(totals[k] / area);

            lowxInt = highxInt;
            lowxFloat = highxFloat;
            highxInt += convxInt;
            highxFloat += convxFloat;
            if (highxFloat > 1) {
                highxFloat = static_cast<float>(highxFloat - 1.0);
                highxInt++;
            }
        }
        lowyInt = highyInt;
        lowyFloat = highyFloat;
        highyInt += convyInt;
        highyFloat += convyFloat;
        if (highyFloat > 1) {
            highyFloat = static_cast<float>(highyFloat - 1.0);
            highyInt++;
        }
    }
}

// GLU's halveImage on its 16-bit working copy: (a + b + c + d + 2) / 4.
void halveShorts(int32_t components, int32_t width, int32_t height, const uint16_t* in, uint16_t* out) {
    const int64_t delta = static_cast<int64_t>(width) * components;
    const uint16_t* t = in;
    for (int32_t i = 0; i < height / 2; ++i) {
        for (int32_t j = 0; j < width / 2; ++j) {
            for (int32_t k = 0; k < components; ++k, ++t)
                *out++ =
                    static_cast<uint16_t>((t[0] + t[components] + t[delta] + t[delta + components] + 2) / 4);
            t += components;
        }
        t += delta;
    }
}

// GLU's scale_internal, behind gluScaleImage: each output pixel's box
// (centred on it, at least one input pixel wide) is walked pixel by pixel
// in single precision; indices wrap around the edges, so an enlarged
// image's border pixels take in the opposite border.
void scaleShorts(int32_t components, int32_t widthIn, int32_t heightIn, const uint16_t* in, int32_t widthOut,
                 int32_t heightOut, uint16_t* out) {
    if (widthIn == widthOut * 2 && heightIn == heightOut * 2) {
        halveShorts(components, widthIn, heightIn, in, out);
        return;
    }
    const float convy = static_cast<float>(heightIn) / heightOut;
    const float convx = static_cast<float>(widthIn) / widthOut;
    const float halfconvx = convx / 2;
    const float halfconvy = convy / 2;
    for (int32_t i = 0; i < heightOut; ++i) {
        const float yCentre = static_cast<float>(convy * (i + 0.5));
        float highy, lowy;
        if (heightIn > heightOut) {
            highy = yCentre + halfconvy;
            lowy = yCentre - halfconvy;
        } else {
            highy = static_cast<float>(yCentre + 0.5);
            lowy = static_cast<float>(yCentre - 0.5);
        }
        for (int32_t j = 0; j < widthOut; ++j) {
            const float xCentre = static_cast<float>(convx * (j + 0.5));
            float highx, lowx;
            if (widthIn > widthOut) {
                highx = xCentre + halfconvx;
                lowx = xCentre - halfconvx;
            } else {
                highx = static_cast<float>(xCentre + 0.5);
                lowx = static_cast<float>(xCentre - 0.5);
            }

            float totals[4] = {0, 0, 0, 0};
            float area = 0;
            float y = lowy;
            int32_t yint = static_cast<int32_t>(std::floor(y));
            while (y < highy) {
                const int32_t yindex = (yint + heightIn) % heightIn;
                const float ypercent =
                    highy < static_cast<float>(yint + 1) ? highy - y : static_cast<float>(yint + 1) - y;
                float x = lowx;
                int32_t xint = static_cast<int32_t>(std::floor(x));
                while (x < highx) {
                    const int32_t xindex = (xint + widthIn) % widthIn;
                    const float xpercent =
                        highx < static_cast<float>(xint + 1) ? highx - x : static_cast<float>(xint + 1) - x;
                    const float percent = xpercent * ypercent;
                    area += percent;
                    // Boxes start no further left or down than half a
                    // pixel, so the wrapped index is never negative.
                    if (xindex >= 0 && yindex >= 0) {
                        const int64_t at = (xindex + static_cast<int64_t>(yindex) * widthIn) * components;
                        for (int32_t k = 0; k < components; ++k)
                            totals[k] += in[at + k] * percent;
                    }
                    xint++;
                    x = static_cast<float>(xint);
                }
                yint++;
                y = static_cast<float>(yint);
            }

            const int64_t at = (j + static_cast<int64_t>(i) * widthOut) * components;
            for (int32_t k = 0; k < components; ++k)
                out[at + k] = storeShort((totals[k] + 0.5) / area);
        }
    }
}

// GLU uploads the first level it makes itself (level 0 when it scaled the
// image, level 1 when the image was already the size) from tightly packed
// rows but under the caller's unpack alignment. Where the alignment does
// not divide the row, GL reads those rows at the padded stride: skewed,
// and for the last rows past the end of GLU's buffer. This is that level
// as GL reads it, 0 standing for the bytes past the end.
std::vector<uint8_t> asUnpackedByGl(const MipLevel& level, int32_t components, int32_t alignment) {
    const int64_t tight = static_cast<int64_t>(level.width) * components;
    const int64_t stride = paddedRow(level.width, components, alignment);
    const int64_t size = static_cast<int64_t>(level.pixels.size());
    std::vector<uint8_t> read(level.pixels.size(), 0);
    for (int64_t y = 0; y < level.height; ++y)
        for (int64_t x = 0; x < tight && y * stride + x < size; ++x)
            read[static_cast<size_t>(y * tight + x)] = level.pixels[static_cast<size_t>(y * stride + x)];
    return read;
}

} // namespace

bool scaleImageBytes(int32_t components, int32_t widthIn, int32_t heightIn, const uint8_t* in,
                     int32_t unpackAlignment, int32_t widthOut, int32_t heightOut, uint8_t* out,
                     int32_t packAlignment) {
    if (components < 1 || components > 4 || widthIn <= 0 || heightIn <= 0 || widthOut <= 0 ||
        heightOut <= 0 || !in || !out || !validAlignment(unpackAlignment) || !validAlignment(packAlignment))
        return false;
    if (paddedRow(widthIn, components, unpackAlignment) * heightIn > kMaxImageBytes ||
        paddedRow(widthOut, components, packAlignment) * heightOut > kMaxImageBytes)
        return false;

    // GLU works on a copy widened to 16 bits: v * 257 in, v >> 8 out.
    const int64_t inRow = paddedRow(widthIn, components, unpackAlignment);
    const int64_t inLine = static_cast<int64_t>(widthIn) * components;
    std::vector<uint16_t> before(static_cast<size_t>(inLine * heightIn));
    for (int64_t y = 0; y < heightIn; ++y)
        for (int64_t x = 0; x < inLine; ++x)
            before[static_cast<size_t>(y * inLine + x)] = static_cast<uint16_t>(in[y * inRow + x] * 257);

    const int64_t outLine = static_cast<int64_t>(widthOut) * components;
    std::vector<uint16_t> after(static_cast<size_t>(outLine * heightOut));
    scaleShorts(components, widthIn, heightIn, before.data(), widthOut, heightOut, after.data());

    const int64_t outRow = paddedRow(widthOut, components, packAlignment);
    for (int64_t y = 0; y < heightOut; ++y)
        for (int64_t x = 0; x < outLine; ++x)
            out[y * outRow + x] = static_cast<uint8_t>(after[static_cast<size_t>(y * outLine + x)] >> 8);
    return true;
}

std::vector<MipLevel> buildMipmapLevels(int32_t components, int32_t width, int32_t height,
                                        const uint8_t* data, int32_t unpackAlignment,
                                        int32_t maxTextureSize) {
    std::vector<MipLevel> levels;
    if (components < 1 || components > 4 || width <= 0 || height <= 0 || !data ||
        !validAlignment(unpackAlignment) || maxTextureSize < 1)
        return levels;
    if (paddedRow(width, components, unpackAlignment) * height > kMaxImageBytes) return levels;

    // closestFit: GLU asks a proxy texture whether level 1 of the size
    // fits and halves both sides (each no lower than 1) until it does;
    // with a driver's limits that is "while either side is over the
    // largest texture".
    int64_t newWidth = nearestPower(width);
    int64_t newHeight = nearestPower(height);
    while ((newWidth > maxTextureSize || newHeight > maxTextureSize) && (newWidth > 1 || newHeight > 1)) {
        if (newWidth > 1) newWidth >>= 1;
        if (newHeight > 1) newHeight >>= 1;
    }
    if (newWidth * newHeight * components > kMaxImageBytes) return levels;
    const int32_t levelCount = std::max(log2OfPower(newWidth), log2OfPower(newHeight)) + 1;
    levels.reserve(static_cast<size_t>(levelCount));

    const ByteImage user = {data, imageBytes(width, height, components, unpackAlignment),
                            paddedRow(width, components, unpackAlignment)};
    MipLevel base;
    base.width = static_cast<int32_t>(newWidth);
    base.height = static_cast<int32_t>(newHeight);
    base.pixels.resize(static_cast<size_t>(newWidth * newHeight * components));
    const bool alreadySized = width == newWidth && height == newHeight;
    if (alreadySized) {
        // GLU uploads the caller's image as it is.
        const int64_t line = static_cast<int64_t>(width) * components;
        for (int64_t y = 0; y < height; ++y)
            std::copy(data + y * user.rowStride, data + y * user.rowStride + line,
                      base.pixels.begin() + y * line);
    } else {
        scaleBytesBox(components, width, height, user, base.width, base.height, base.pixels.data());
    }
    levels.push_back(std::move(base));

    // Each level halves the one before; a side that has reached 1 stays 1
    // and the other is halved in pairs along the single row or column.
    while (static_cast<int32_t>(levels.size()) < levelCount) {
        const MipLevel& prev = levels.back();
        MipLevel next;
        next.width = std::max(prev.width / 2, 1);
        next.height = std::max(prev.height / 2, 1);
        next.pixels.resize(static_cast<size_t>(next.width) * next.height * components);
        const ByteImage src = {prev.pixels.data(), static_cast<int64_t>(prev.pixels.size()),
                               static_cast<int64_t>(prev.width) * components};
        halveBytes(components, prev.width, prev.height, src, next.pixels.data());
        levels.push_back(std::move(next));
    }

    // Every later level is built from the level as GLU made it, not as GL
    // read it, and GLU pads those rows itself before uploading them.
    const size_t firstMade = alreadySized ? 1 : 0;
    if (firstMade < levels.size() && paddedRow(levels[firstMade].width, components, unpackAlignment) !=
                                         static_cast<int64_t>(levels[firstMade].width) * components)
        levels[firstMade].pixels = asUnpackedByGl(levels[firstMade], components, unpackAlignment);
    return levels;
}

bool projectPoint(double objX, double objY, double objZ, const double model[16], const double proj[16],
                  const int32_t viewport[4], double* winX, double* winY, double* winZ) {
    // Column-major matrix times column vector, each sum left to right as GLU's.
    const auto transform = [](const double m[16], const double in[4], double out[4]) {
        for (int i = 0; i < 4; ++i)
            out[i] =
                in[0] * m[0 * 4 + i] + in[1] * m[1 * 4 + i] + in[2] * m[2 * 4 + i] + in[3] * m[3 * 4 + i];
    };
    double in[4] = {objX, objY, objZ, 1.0};
    double eye[4];
    transform(model, in, eye);
    transform(proj, eye, in);
    if (in[3] == 0.0) return false;
    in[0] /= in[3];
    in[1] /= in[3];
    in[2] /= in[3];
    in[0] = in[0] * 0.5 + 0.5;
    in[1] = in[1] * 0.5 + 0.5;
    in[2] = in[2] * 0.5 + 0.5;
    *winX = in[0] * viewport[2] + viewport[0];
    *winY = in[1] * viewport[3] + viewport[1];
    *winZ = in[2];
    return true;
}
