// OpenGL textures made from decoded images, blank copy targets and the
// small binding and filtering helpers.
#include "image/image_local.h"

#include "glapi/glapi.h"

#include <cstdint>
#include <vector>

// Turns decoded images into OpenGL textures and keeps the texture record in step with each
// creation, bind and delete. loadImageTextures decodes a file once, then for each requested format
// picks the pixels, uploads them by the mipmapped or the plain path and applies textureFilterMode.
// Creating a texture leaves it bound, and the filter and wrap calls act on whatever is bound, so
// the order is create or bind first, then set parameters.
int32_t textureFilterMode = GL_LINEAR_MIPMAP_NEAREST;

namespace {

// Decides which upload path is used: a mipmap filter on a texture that has only level 0 leaves it
// incomplete, and OpenGL then does not sample it.
bool isMipmapFilter(int32_t mode) {
    return mode == GL_NEAREST_MIPMAP_NEAREST || mode == GL_LINEAR_MIPMAP_NEAREST ||
           mode == GL_NEAREST_MIPMAP_LINEAR || mode == GL_LINEAR_MIPMAP_LINEAR;
}

// GLU scales level 0 to the nearest powers of two by the same rule as
// nearestPowerOfTwo.
void makeMipmappedTexture(uint32_t* handle, int32_t width, int32_t height, GLenum format,
                          const uint8_t* data) {
    glGenTextures(1, handle);
    bindTexture(handle);
    // Zero is GLU's success value; on failure the handle stays allocated and bound, but no size is
    // recorded for it.
    if (gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), width, height, format, GL_UNSIGNED_BYTE, data) == 0)
        recordTexture(*handle, {nearestPowerOfTwo(width), nearestPowerOfTwo(height), int32_t(format)});
}

// Level 0 only, at power-of-two sizes; `data` is scaled there when the
// image's own sizes differ. Linear filters.
void makePlainTexture(uint32_t* handle, int32_t width, int32_t height, GLenum format, const uint8_t* data,
                      bool scale) {
    int32_t targetWidth = nearestPowerOfTwo(width);
    int32_t targetHeight = nearestPowerOfTwo(height);
    std::vector<uint8_t> scaled;
    // With `scale` false the buffer must already have the target size. Otherwise a 100x60 image is
    // scaled to 128x64, in a buffer of 32768 bytes.
    if (scale && (targetWidth != width || targetHeight != height)) {
        // 4 bytes per texel covers every format and the rows' pack padding.
        scaled.assign(size_t(targetWidth) * size_t(targetHeight) * 4, 0);
        gluScaleImage(format, width, height, GL_UNSIGNED_BYTE, data, targetWidth, targetHeight,
                      GL_UNSIGNED_BYTE, scaled.data());
        // `scaled` is declared outside this block because `data` points into it until the upload
        // below.
        data = scaled.data();
    }
    glGenTextures(1, handle);
    bindTexture(handle);
    // OpenGL's default minifying filter expects mipmaps, so a level-0 texture needs this even when
    // no caller sets a filter later.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), targetWidth, targetHeight, 0, format, GL_UNSIGNED_BYTE,
                 data);
    recordTexture(*handle, {targetWidth, targetHeight, int32_t(format)});
}

// One byte per pixel, plus the alpha byte for 32-bit images.
std::vector<uint8_t> greyPixels(const Image& image) {
    const size_t count = size_t(image.width) * size_t(image.height);
    const bool alpha = image.bitsPerPixel == 32;
    const size_t stride = alpha ? 4 : 3;
    std::vector<uint8_t> grey(count * (alpha ? 2 : 1));
    const uint8_t* src = image.pixels.data();
    uint8_t* dst = grey.data();
    // The weights add up to 1000, so white stays 255 and pure red gives 76245 / 1000 = 76. Grey
    // then alpha is the byte order of GL_LUMINANCE_ALPHA.
    for (size_t i = 0; i < count; ++i, src += stride) {
        *dst++ = uint8_t((299 * src[0] + 587 * src[1] + 114 * src[2]) / 1000);
        if (alpha) *dst++ = src[3];
    }
    return grey;
}

} // namespace

// Finds the first power not below n and compares it with the one before. A tie goes up: 95 gives
// 64, but 96, equally far from 64 and 128, gives 128. Zero and negative sizes give 0.
int32_t nearestPowerOfTwo(int32_t n) {
    if (n <= 0) return 0;
    int64_t b = 1;
    while (b < n)
        b *= 2;
    int64_t half = b / 2;
    return int32_t(n - half < b - n ? half : b);
}

void applyTextureFilter(int32_t mode) {
    // Magnification accepts only GL_NEAREST or GL_LINEAR, so a mipmap mode is reduced to its
    // filter within a level; the two plain modes pass unchanged.
    GLint mag = mode;
    if (mode == GL_NEAREST_MIPMAP_NEAREST || mode == GL_NEAREST_MIPMAP_LINEAR) mag = GL_NEAREST;
    if (mode == GL_LINEAR_MIPMAP_NEAREST || mode == GL_LINEAR_MIPMAP_LINEAR) mag = GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
}

void setTextureWrap(int32_t mode) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

void bindTexture(const uint32_t* handle) {
    glBindTexture(GL_TEXTURE_2D, *handle);
    noteBoundTexture(*handle);
}

void bindNamedTexture(const char* name, int32_t format) {
    // getTexture leaves the handle alone when the name or format is not found, so texture 0 is
    // bound then, not the previous one.
    uint32_t handle = 0;
    getTexture(name, &handle, format);
    bindTexture(&handle);
}

void deleteTexture(uint32_t* handle) {
    glDeleteTextures(1, handle);
    // The record is keyed by the handle, so this must come before the handle is zeroed.
    forgetTexture(*handle);
    *handle = 0;
}

void createBlankTexture(uint32_t* handle, int32_t width, int32_t height, int32_t format) {
    // The buffer is sized for the rounded dimensions, which is why no scaling is asked for:
    // 640x480 becomes 512x512, 1048576 bytes.
    const size_t bytes = size_t(nearestPowerOfTwo(width)) * size_t(nearestPowerOfTwo(height)) * 4;
    std::vector<uint8_t> zeros(bytes, 0);
    makePlainTexture(handle, width, height, GLenum(format), zeros.data(), false);
}

// `handles` and `formats` are parallel arrays of n. Each handle must be 0 or a texture that may be
// deleted, as it is replaced. A failed decode returns before either array is touched; an
// unsupported format is marked -1 and its handle ends as 0.
int32_t loadImageTextures(const char* path, uint32_t* handles, int32_t* formats, int32_t n,
                          std::string* error) {
    Image image;
    if (decodeImageFile(path, image, error) != 0) return 1;
    const bool alpha = image.bitsPerPixel == 32;
    for (int32_t i = 0; i < n; ++i) {
        if (handles[i] != 0) deleteTexture(&handles[i]);
        GLenum format;
        std::vector<uint8_t> grey;
        const uint8_t* data;
        if (formats[i] == GL_RGB) {
            // An alpha image widens the uploaded format only; formats[i] keeps the requested
            // value, which getTexture compares against.
            format = alpha ? GL_RGBA : GL_RGB;
            data = image.pixels.data();
        } else if (formats[i] == GL_LUMINANCE) {
            format = alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
            grey = greyPixels(image);
            data = grey.data();
        } else {
            formats[i] = -1;
            continue;
        }
        if (isMipmapFilter(textureFilterMode))
            makeMipmappedTexture(&handles[i], image.width, image.height, format, data);
        else
            makePlainTexture(&handles[i], image.width, image.height, format, data, true);
        // Runs while the new texture is still bound, and replaces the linear filters that
        // makePlainTexture set.
        applyTextureFilter(textureFilterMode);
    }
    return 0;
}

int32_t loadTexture(const char* path, uint32_t* handle, int32_t format) {
    return loadImageTextures(path, handle, &format, 1);
}
