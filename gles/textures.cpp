// Textures: GL 1.1's formats on ES's sized ones, the record that answers
// the texture queries, GLU's image calls, and reading pixels back.
#include "gles/gles_local.h"
#include "gles/glu_image.h"

#include <GL/glu.h>

#include <vector>

namespace gles {

namespace {

// GL 1.1 accepts the component count as an internal format.
GLenum baseFormatOf(GLint internalFormat) {
    // An unsized name, its 8-bit sized name and the old component count fall on one base format,
    // so 3, GL_RGB and GL_RGB8 all give GL_RGB. Other sizes end at 0, which uploadTextureLevel
    // treats as a refusal.
    switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
    case GL_LUMINANCE8: return GL_LUMINANCE;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8: return GL_LUMINANCE_ALPHA;
    case 3:
    case GL_RGB:
    case GL_RGB8: return GL_RGB;
    case 4:
    case GL_RGBA:
    case GL_RGBA8: return GL_RGBA;
    case GL_ALPHA:
    case GL_ALPHA8: return GL_ALPHA;
    default: return 0;
    }
}

// Doubles as the test for a supported pixel format: 0 means refuse. With GL_UNSIGNED_BYTE, the one
// type the callers let through, the count is also the bytes per pixel. GL_RED is accepted for
// incoming pixels but is never a base format.
int componentsOf(GLenum format) {
    switch (format) {
    case GL_LUMINANCE:
    case GL_RED:
    case GL_ALPHA: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
    }
}

// How the driver holds a base format.
struct DriverFormat {
    // Sized format the driver stores the texels in.
    GLint internalFormat;
    // Layout of the bytes handed over with it; it has as many components as the base format, so
    // tightly packed base-format pixels fit without change.
    GLenum format;
};
// Luminance and alpha share one red channel, so the driver's format can't tell them apart; the
// record's baseFormat keeps the difference. The default stands for GL_RGBA, the only other value
// baseFormatOf gives for a supported format.
DriverFormat driverFormat(GLenum base) {
    switch (base) {
    case GL_LUMINANCE:
    case GL_ALPHA: return {GL_R8, GL_RED};
    case GL_LUMINANCE_ALPHA: return {GL_RG8, GL_RG};
    case GL_RGB: return {GL_RGB8, GL_RGB};
    default: return {GL_RGBA8, GL_RGBA};
    }
}

// Rounds a row up to the next multiple of the alignment: 5 RGB pixels are 15 bytes, and with
// alignment 4 that is (15 + 3) / 4 * 4 = 16. Widening to size_t first keeps the product from
// overflowing an int.
size_t rowBytes(int width, int components, int alignment) {
    const size_t raw = size_t(width) * size_t(components);
    return (raw + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
}

// Pixels of `format` (rows padded to the unpack alignment) as the base
// format's components, tightly packed: GL's unpacking to RGBA (luminance
// goes to red, green and blue; a missing alpha is 1) and back to the base
// format (luminance is red).
std::vector<uint8_t> convertPixels(const uint8_t* src, int width, int height, GLenum format, GLenum base) {
    // Both formats must have passed their checks, and the sizes must not be negative, since they
    // are cast to size_t for the buffer below.
    const int inC = componentsOf(format), outC = componentsOf(base);
    std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(outC));
    const size_t stride = rowBytes(width, inC, context.unpackAlignment);
    uint8_t* d = out.data();
    for (int y = 0; y < height; ++y) {
        // Starting each row from the stride skips the source's padding, while d runs on without a
        // gap.
        const uint8_t* p = src + size_t(y) * stride;
        for (int x = 0; x < width; ++x, p += inC) {
            // These defaults supply what the source lacks: an RGB pixel keeps alpha 255, and an
            // alpha-only pixel has black colour.
            uint8_t rgba[4] = {0, 0, 0, 255};
            switch (format) {
            case GL_LUMINANCE: rgba[0] = rgba[1] = rgba[2] = p[0]; break;
            case GL_LUMINANCE_ALPHA: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = p[1]; break;
            case GL_ALPHA: rgba[3] = p[0]; break;
            case GL_RED: rgba[0] = p[0]; break;
            default:
                for (int c = 0; c < inC; ++c) rgba[c] = p[c];
            }
            // An RGBA pixel 10, 20, 30, 40 becomes 10 for luminance, 40 for alpha and 10, 40 for
            // luminance with alpha; green and blue are dropped, not averaged in.
            switch (base) {
            case GL_LUMINANCE: *d++ = rgba[0]; break;
            case GL_ALPHA: *d++ = rgba[3]; break;
            case GL_LUMINANCE_ALPHA: *d++ = rgba[0], *d++ = rgba[3]; break;
            default:
                for (int c = 0; c < outC; ++c) *d++ = rgba[c];
            }
        }
    }
    return out;
}

// Grows the table so that the name is a valid index. A later call may grow it again and move the
// records, so don't hold the reference across one.
TextureRecord& recordFor(GLuint name) {
    if (name >= context.textures.size()) context.textures.resize(size_t(name) + 1);
    TextureRecord& t = context.textures[name];
    t.exists = true;
    return t;
}

// Uploads one level of the bound texture; `pixels` may be null (a blank
// image). Returns false after raising an error.
bool uploadTextureLevel(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void* pixels, const char* function) {
    const GLenum base = baseFormatOf(internalFormat);
    if (base == 0) {
        unsupported(function, unsigned(internalFormat));
        return false;
    }
    // The error names the type when that is at fault, otherwise the format.
    if (type != GL_UNSIGNED_BYTE || componentsOf(format) == 0) {
        unsupported(function, type != GL_UNSIGNED_BYTE ? type : format);
        return false;
    }
    // Levels stop at 31 because each one needs a bit in the record's 32-bit mask. Negative sizes
    // must be caught before convertPixels casts them to size_t.
    if (width < 0 || height < 0 || level < 0 || level > 31) {
        raiseError(GL_INVALID_VALUE);
        return false;
    }
    const DriverFormat d = driverFormat(base);
    // Without pixels there is nothing to convert, so the caller's format no longer matters.
    // Matching pixels go straight through with the caller's row padding, which the driver skips by
    // its own unpack alignment.
    if (pixels == nullptr || format == base) {
        driver.TexImage2D(GL_TEXTURE_2D, level, d.internalFormat, width, height, 0, d.format, GL_UNSIGNED_BYTE, pixels);
    } else {
        const std::vector<uint8_t> converted =
            convertPixels(static_cast<const uint8_t*>(pixels), width, height, format, base);
        // Converted rows are tight. Three RGB pixels take 9 bytes, but under alignment 4 the
        // driver would step 12 per row and run past the vector.
        driver.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        driver.TexImage2D(GL_TEXTURE_2D, level, d.internalFormat, width, height, 0, d.format, GL_UNSIGNED_BYTE,
                      converted.data());
        driver.PixelStorei(GL_UNPACK_ALIGNMENT, context.unpackAlignment);
    }
    TextureRecord& t = recordFor(context.attrib.boundTexture);
    // Level 0 defines the texture's size and format and starts the mask afresh, so levels must be
    // uploaded from 0 upwards: 0, 1 and 2 in turn give the masks 1, 3 and 7.
    if (level == 0) {
        t.internalFormat = internalFormat;
        t.baseFormat = base;
        t.width = width;
        t.height = height;
        t.levels = 1;
    } else {
        t.levels |= uint32_t(1) << level;
    }
    markChanged(CHANGED_KEY);
    return true;
}

void APIENTRY genTextures(GLsizei n, GLuint* textures) { driver.GenTextures(n, textures); }

void APIENTRY deleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        const GLuint name = textures[i];
        if (name < context.textures.size()) context.textures[name] = TextureRecord();
        // GL itself goes back to texture 0 when the bound one is deleted. If the old name stayed
        // here, binding a new texture that reuses it would take bindTexture's early return and
        // never reach the driver.
        if (name != 0 && name == context.attrib.boundTexture) context.attrib.boundTexture = 0;
    }
    driver.DeleteTextures(n, textures);
    markChanged(CHANGED_KEY);
}

void APIENTRY bindTexture(GLenum target, GLuint name) {
    if (target != GL_TEXTURE_2D) return unsupported("glBindTexture", target);
    // Comes before the early return, so a name gets its record even when it is already bound.
    if (name != 0) recordFor(name);
    // Relies on boundTexture matching the driver's binding; whoever changes one must change the
    // other.
    if (context.attrib.boundTexture == name) return;
    context.attrib.boundTexture = name;
    driver.BindTexture(GL_TEXTURE_2D, name);
    markChanged(CHANGED_KEY);
}

void APIENTRY texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    if (target != GL_TEXTURE_2D || border != 0)
        return unsupported("glTexImage2D", target != GL_TEXTURE_2D ? target : unsigned(border));
    uploadTextureLevel(level, internalFormat, width, height, format, type, pixels, "glTexImage2D");
}

void APIENTRY texSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                            GLenum format, GLenum type, const GLvoid* pixels) {
    if (target != GL_TEXTURE_2D) return unsupported("glTexSubImage2D", target);
    const TextureRecord* t = boundTexture();
    // A level can be updated only once its bit is set: a texture with levels 0 and 1 has the mask
    // 3, so level 2 raises GL_INVALID_OPERATION.
    if (!t || !(t->levels & (uint32_t(1) << level))) return raiseError(GL_INVALID_OPERATION);
    if (type != GL_UNSIGNED_BYTE || componentsOf(format) == 0) return unsupported("glTexSubImage2D", format);
    // The texture's own base format decides the layout sent, whatever format the caller's pixels
    // have.
    const DriverFormat d = driverFormat(t->baseFormat);
    if (format == t->baseFormat) {
        driver.TexSubImage2D(target, level, x, y, width, height, d.format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    const std::vector<uint8_t> converted =
        convertPixels(static_cast<const uint8_t*>(pixels), width, height, format, t->baseFormat);
    driver.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    driver.TexSubImage2D(target, level, x, y, width, height, d.format, GL_UNSIGNED_BYTE, converted.data());
    driver.PixelStorei(GL_UNPACK_ALIGNMENT, context.unpackAlignment);
}

void APIENTRY copyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                GLsizei width, GLsizei height) {
    if (target != GL_TEXTURE_2D) return unsupported("glCopyTexSubImage2D", target);
    // Only texels change, not size or format, so the record stays as it is.
    driver.CopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}

void APIENTRY texParameteri(GLenum target, GLenum pname, GLint param) {
    if (target != GL_TEXTURE_2D) return unsupported("glTexParameteri", target);
    TextureRecord* t = boundTexture();
    // The record keeps the value the caller set, while the driver may get a substitute: GL_CLAMP
    // is recorded as such but sent as GL_CLAMP_TO_EDGE.
    GLint driverParam = param;
    switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
        if (t) t->minFilter = param;
        break;
    case GL_TEXTURE_MAG_FILTER:
        if (t) t->magFilter = param;
        break;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
        if (t) (pname == GL_TEXTURE_WRAP_S ? t->wrapS : t->wrapT) = param;
        // GL_CLAMP blends the border colour in at the edges; the nearest
        // ES has keeps the edge texels.
        if (param == GL_CLAMP) driverParam = GL_CLAMP_TO_EDGE;
        break;
    default: return unsupported("glTexParameteri", pname);
    }
    driver.TexParameteri(target, pname, driverParam);
    markChanged(CHANGED_KEY);
}

void APIENTRY getTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* out) {
    const TextureRecord* t = boundTexture();
    if (target != GL_TEXTURE_2D) return unsupported("glGetTexLevelParameteriv", target);
    const bool has = t && level >= 0 && level < 32 && (t->levels & (uint32_t(1) << level));
    // Derived from level 0 by halving, never below 1: for a 64 x 16 texture, level 5 is 64 >> 5 =
    // 2 wide and max(1, 16 >> 5) = 1 high.
    const GLint w = has ? std::max(1, t->width >> level) : 0;
    const GLint h = has ? std::max(1, t->height >> level) : 0;
    const GLenum base = has ? t->baseFormat : 0;
    switch (pname) {
    case GL_TEXTURE_WIDTH: *out = w; break;
    case GL_TEXTURE_HEIGHT: *out = h; break;
    // Gives back the value as the caller passed it, so 3 stays 3. For an unspecified level, 1 is
    // GL 1.1's initial value.
    case GL_TEXTURE_INTERNAL_FORMAT: *out = has ? t->internalFormat : 1; break;
    case GL_TEXTURE_BORDER: *out = 0; break;
    // Sizes follow the base format rather than the driver's storage: luminance held in a red
    // channel still reports red 0 and luminance 8.
    case GL_TEXTURE_RED_SIZE:
    case GL_TEXTURE_GREEN_SIZE:
    case GL_TEXTURE_BLUE_SIZE: *out = base == GL_RGB || base == GL_RGBA ? 8 : 0; break;
    case GL_TEXTURE_ALPHA_SIZE:
        *out = base == GL_RGBA || base == GL_LUMINANCE_ALPHA || base == GL_ALPHA ? 8 : 0;
        break;
    case GL_TEXTURE_LUMINANCE_SIZE: *out = base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA ? 8 : 0; break;
    default: unsupported("glGetTexLevelParameteriv", pname);
    }
}

void APIENTRY readPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         GLvoid* pixels) {
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA))
        return unsupported("glReadPixels", type != GL_UNSIGNED_BYTE ? type : format);
    // Must precede the size_t products below, where a negative size would turn huge.
    if (width <= 0 || height <= 0) return;
    if (format == GL_RGBA) {
        driver.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    // ES promises RGBA bytes only.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    // Keeps the driver's rows at exactly width * 4 bytes. Under alignment 8, a row of 3 pixels
    // would take 16 bytes instead of 12 and overflow the buffer.
    driver.PixelStorei(GL_PACK_ALIGNMENT, 4);
    driver.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    driver.PixelStorei(GL_PACK_ALIGNMENT, context.packAlignment);
    // The caller's buffer follows its own pack alignment; padding bytes at the row ends are left
    // untouched.
    const size_t stride = rowBytes(width, 3, context.packAlignment);
    auto* out = static_cast<uint8_t*>(pixels);
    for (GLsizei row = 0; row < height; ++row) {
        const uint8_t* s = rgba.data() + size_t(row) * size_t(width) * 4;
        uint8_t* d = out + size_t(row) * stride;
        for (GLsizei i = 0; i < width; ++i, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

// ---- GLU -------------------------------------------------------------------------

GLint APIENTRY build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                              GLenum type, const void* data) {
    if (target != GL_TEXTURE_2D || type != GL_UNSIGNED_BYTE || componentsOf(format) == 0) {
        unsupported("gluBuild2DMipmaps", target != GL_TEXTURE_2D ? target : type != GL_UNSIGNED_BYTE ? type : format);
        return GLU_INVALID_ENUM;
    }
    if (width < 1 || height < 1) return GLU_INVALID_VALUE;
    GLint maxSize = 0;
    driver.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The source rows are read with the caller's alignment, so this must run before the alignment
    // is switched below. The levels stay in the caller's format; uploadTextureLevel converts them.
    const std::vector<MipLevel> levels = buildMipmapLevels(componentsOf(format), width, height,
                                                           static_cast<const uint8_t*>(data), context.unpackAlignment,
                                                           maxSize);
    if (levels.empty()) return GLU_INVALID_VALUE;
    const GLint saved = context.unpackAlignment;
    // Both copies have to change: convertPixels reads the one in context, a direct upload uses the
    // driver's, and uploadTextureLevel resets the driver from context after each conversion.
    context.unpackAlignment = 1;
    driver.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Level 0 has to go first, as uploading it clears the other levels from the record.
    for (size_t i = 0; i < levels.size(); ++i)
        uploadTextureLevel(GLint(i), internalFormat, levels[i].width, levels[i].height, format, GL_UNSIGNED_BYTE,
               levels[i].pixels.data(), "gluBuild2DMipmaps");
    context.unpackAlignment = saved;
    driver.PixelStorei(GL_UNPACK_ALIGNMENT, saved);
    return 0;
}

GLint APIENTRY scaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                          GLsizei hOut, GLenum typeOut, GLvoid* dataOut) {
    if (typeIn != GL_UNSIGNED_BYTE || typeOut != GL_UNSIGNED_BYTE || componentsOf(format) == 0) {
        unsupported("gluScaleImage", typeIn != GL_UNSIGNED_BYTE ? typeIn : typeOut != GL_UNSIGNED_BYTE ? typeOut : format);
        return GLU_INVALID_ENUM;
    }
    // Input rows follow the unpack alignment and output rows the pack alignment, so the two images
    // may be padded differently.
    if (!scaleImageBytes(componentsOf(format), wIn, hIn, static_cast<const uint8_t*>(dataIn), context.unpackAlignment, wOut,
                         hOut, static_cast<uint8_t*>(dataOut), context.packAlignment))
        return GLU_INVALID_VALUE;
    return 0;
}

GLint APIENTRY project(GLdouble x, GLdouble y, GLdouble z, const GLdouble* model, const GLdouble* proj,
                       const GLint* view, GLdouble* wx, GLdouble* wy, GLdouble* wz) {
    // Copied one by one, so projectPoint gets int32_t values without a pointer cast from GLint.
    const int32_t v[4] = {view[0], view[1], view[2], view[3]};
    return projectPoint(x, y, z, model, proj, v, wx, wy, wz) ? GL_TRUE : GL_FALSE;
}

} // namespace

// Goes through bindTexture to keep context and driver in step. Don't store the name in
// context.attrib.boundTexture beforehand, or the early return leaves the driver's binding
// unchanged.
void restoreTexture2D(GLuint name) { bindTexture(GL_TEXTURE_2D, name); }

// Acts on the bound texture, so restore the binding first. Pass the recorded value; GL_CLAMP is
// translated again on the way.
void restoreTexParameter(GLenum pname, GLint param) { texParameteri(GL_TEXTURE_2D, pname, param); }

// Fills in only the texture, pixel-reading and GLU entries and leaves the rest of the table alone.
void installTextureFunctions(GlApi& api) {
    api.glGenTextures = genTextures;
    api.glDeleteTextures = deleteTextures;
    api.glBindTexture = bindTexture;
    api.glTexImage2D = texImage2D;
    api.glTexSubImage2D = texSubImage2D;
    api.glCopyTexSubImage2D = copyTexSubImage2D;
    api.glTexParameteri = texParameteri;
    api.glGetTexLevelParameteriv = getTexLevelParameteriv;
    api.glReadPixels = readPixels;
    api.gluBuild2DMipmaps = build2DMipmaps;
    api.gluScaleImage = scaleImage;
    api.gluProject = project;
}

} // namespace gles
