// Software versions of the GLU calls the back end answers itself (OpenGL ES
// has no GLU): gluScaleImage, the levels of gluBuild2DMipmaps and
// gluProject. Each gives the same bytes (and doubles) as SGI/Mesa libGLU
// 9.0.2 on x86-64, odd box weights and rounding included, for
// GL_UNSIGNED_BYTE data under the default pixel-store state apart from the
// alignment (row length, skip pixels and skip rows 0, no byte swapping).
// Pure CPU: no GL call.
#pragma once

#include <cstdint>
#include <vector>

// Pixel rows are padded to `alignment` bytes (1, 2, 4 or 8), as GL_UNPACK_ALIGNMENT / GL_PACK_ALIGNMENT.
// components: bytes per pixel of GL_UNSIGNED_BYTE data: 1 (GL_LUMINANCE / GL_RED / GL_ALPHA), 2
// (GL_LUMINANCE_ALPHA), 3 (GL_RGB), 4 (GL_RGBA). An image of W x H pixels occupies (H - 1) * paddedRow + W *
// components bytes: the last row needs no padding.

// gluScaleImage for GL_UNSIGNED_BYTE in and out. Returns false for sizes <= 0, components outside 1..4, an
// alignment other than 1, 2, 4, 8, a null pointer or an image over 2^31 - 1 bytes (no output written). The
// padding bytes at the end of output rows are left as they were.
bool scaleImageBytes(int32_t components, int32_t widthIn, int32_t heightIn, const uint8_t* in,
                     int32_t unpackAlignment, int32_t widthOut, int32_t heightOut, uint8_t* out,
                     int32_t packAlignment);

struct MipLevel {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // tightly packed rows (alignment 1), bottom row first as given
};
// The levels gluBuild2DMipmaps uploads for GL_UNSIGNED_BYTE data: level 0 is the image scaled to GLU's
// chosen power-of-two size (GLU's own "nearest power" rule, then both sides halved, each no lower than 1,
// while either is larger than maxTextureSize), then every level down to 1x1 made by GLU's own halving.
// One level is given as GL reads GLU's upload of it: the first GLU makes itself (level 0 when it scales,
// level 1 when the image already has the size) goes up as tight rows under the caller's alignment, so
// when the alignment does not divide its row (rows of 1, 2, 3 or 6 bytes at alignment 4) its rows come
// out skewed, and the bytes GL reads past the end of GLU's buffer are 0 here. Empty for sizes <= 0,
// components outside 1..4, a bad alignment, maxTextureSize < 1, a null pointer, or an image (given or level
// 0) over 2^31 - 1 bytes.
std::vector<MipLevel> buildMipmapLevels(int32_t components, int32_t width, int32_t height,
                                        const uint8_t* data, int32_t unpackAlignment, int32_t maxTextureSize);

// gluProject: false where GLU returns GL_FALSE (w == 0). model and proj are column-major; the window
// coordinates are left unwritten on false.
bool projectPoint(double objX, double objY, double objZ, const double model[16], const double proj[16],
                  const int32_t viewport[4], double* winX, double* winY, double* winZ);
