// Images and textures: BMP and TGA decoding, OpenGL textures made from image
// files, and the named texture sets that the parts look their images up in.
// Everything that touches OpenGL runs on the main thread with the context
// current and relies on an unpack alignment of 1 (pixel rows are unpadded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Stream;

// ---- Decoding -------------------------------------------------------------

// A decoded picture. Rows follow one another without padding, pixels left
// to right within a row; rows keep the file's bottom-to-top order, so row 0
// is the bottom row of an upright picture and becomes texture row t = 0.
struct Image {
    std::vector<uint8_t> pixels; // width * height * bitsPerPixel / 8 bytes: RGB or RGBA
    int32_t width = 0;           // pixels per row, 1..kMaxImageSide
    int32_t height = 0;          // rows, 1..kMaxImageSide
    int32_t bitsPerPixel = 0;    // 24 (RGB) or 32 (RGBA)
};

constexpr int32_t kMaxImageSide = 16384;        // pixels, either side
constexpr int64_t kMaxImageBytes = 256ll << 20; // decoded pixel buffer

// Both return 0 on success and 1 on failure; on failure `image` is left
// empty (no pixels, sizes 0) and *error (when given) says why, without the
// file's name. A file that ends early keeps its missing pixels zero, but
// one whose pixel data covers less than half of the picture its header
// claims is refused. BMP: uncompressed 8-bit palette or 24-bit, either row
// order (top-down files are reordered bottom-up); always decodes to 24
// bits. TGA: uncompressed true-colour (type 2), 24 or 32 bits.
int32_t decodeBmp(Stream& stream, Image& image, std::string* error = nullptr);
int32_t decodeTga(Stream& stream, Image& image, std::string* error = nullptr);

enum ImageKind : int32_t { IMAGE_NONE = 0, IMAGE_BMP = 1, IMAGE_TGA = 2 };

// The decoder a path selects: the text behind the last '.' after the last
// '/', '\\' or '|', upper-cased, must be exactly "BMP" or "TGA".
ImageKind imageKindOfPath(const char* path);

// Chooses the decoder by extension, opens the path (plain file or archive
// member) for reading, decodes and closes. 0 on success, 1 on failure
// (unknown extension, failed open, refused file); *error (when given) then
// says why, without the path.
int32_t decodeImageFile(const char* path, Image& image, std::string* error = nullptr);

// ---- Textures -------------------------------------------------------------
// A texture handle is an OpenGL texture name; 0 means none. Requested
// formats are GL_RGB (colour) or GL_LUMINANCE (grey); a 32-bit image gives
// GL_RGBA or GL_LUMINANCE_ALPHA respectively, alpha kept.

// Minification filter of every texture made from an image file.
// GL_LINEAR_MIPMAP_NEAREST by default; a mipmap mode builds mipmaps.
extern int32_t textureFilterMode;

// Decodes one image file and makes one texture per format into handles[i]
// (an existing texture there is deleted first). A format other than GL_RGB
// or GL_LUMINANCE is set to -1 and its handle stays 0. Returns 0, or 1 when
// the file can't be chosen, opened or decoded (then no handle changes and
// *error, when given, says why).
int32_t loadImageTextures(const char* path, uint32_t* handles, int32_t* formats, int32_t n,
                          std::string* error = nullptr);
int32_t loadTexture(const char* path, uint32_t* handle, int32_t format);

// An all-zero texture of the nearest power-of-two sizes, linear filters, no
// mipmaps: the target of screen copies.
void createBlankTexture(uint32_t* handle, int32_t width, int32_t height, int32_t format);

// Binds to GL_TEXTURE_2D and remembers the handle (see boundTextureHandle).
void bindTexture(const uint32_t* handle);
// Binds the named image of the texture sets, or texture 0 when not found.
void bindNamedTexture(const char* name, int32_t format);
// Deletes the texture and sets *handle to 0.
void deleteTexture(uint32_t* handle);
// GL_TEXTURE_WRAP_S and _T of the bound texture.
void setTextureWrap(int32_t mode);
// Minification filter `mode` on the bound texture; magnification GL_NEAREST
// or GL_LINEAR to match it.
void applyTextureFilter(int32_t mode);
// The power of two nearest to n, ties going up: 600 -> 512, 6 -> 8, 0 -> 0.
int32_t nearestPowerOfTwo(int32_t n);

// ---- Texture record -------------------------------------------------------
// What the engine made, kept so that nothing has to ask OpenGL (OpenGL ES
// has no query for a texture's size or format): every texture the
// functions above make, bind or delete, and the render target grows.
// Textures made with direct GL calls are not in it.

struct TextureInfo {
    int32_t width = 0;  // level 0, texels
    int32_t height = 0; // level 0, texels
    // Internal format: GL_RGB, GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA or
    // GL_ALPHA (the noise effect's blank textures).
    int32_t format = 0;
};

// False, leaving `info` as it is, for a handle the record does not hold: 0,
// deleted, or made elsewhere.
bool textureInfo(uint32_t handle, TextureInfo& info);
// Makes or replaces the record of a texture whose level 0 was specified
// anew, as growing a copy target does. Handle 0 is ignored.
void recordTexture(uint32_t handle, const TextureInfo& info);
// The handle bound last by bindTexture or by making a texture here; 0 at
// first and after the bound texture is deleted. Binding with glBindTexture
// directly, or glPopAttrib restoring a binding, goes unseen.
uint32_t boundTextureHandle();
// GL_RGBA, GL_LUMINANCE_ALPHA and GL_ALPHA carry alpha.
bool formatHasAlpha(int32_t format);

// ---- Texture sets ---------------------------------------------------------

constexpr int32_t kTextureNameLength = 24; // bytes per stored name, no terminator guaranteed

// The images of one directory, each loaded in the same formats.
struct TextureSet {
    TextureSet* next = nullptr;   // owned by the global list; null at the end
    int32_t count = 0;            // images held
    int32_t formatCount = 0;      // formats each image is loaded in
    std::vector<int32_t> formats; // formatCount entries, GL_RGB or GL_LUMINANCE
    // Slots for the images counted before loading, of which the first count
    // are used. Names: upper-cased file name without directory, zero-filled,
    // cut at 24 characters (then without a terminating zero).
    std::vector<char> names; // kTextureNameLength bytes per slot
    // Image-major handles: image i in format j is textures[i * formatCount + j].
    std::vector<uint32_t> textures;

    const char* name(int32_t index) const { return &names[std::size_t(index) * kTextureNameLength]; }
};

// Loads every BMP and TGA image below `path` (a folder or an archive such as
// "gfx.dat|") into sets. Keeps only the GL_RGB and GL_LUMINANCE entries of
// formats, compacting the caller's list in place. Installs freeTextureSets
// as the shut-down hook. Returns the number of images loaded.
int32_t loadTextureSets(const char* path, int32_t* formats, int32_t n);

// One directory level and its subdirectories; the first image of a name to
// be loaded wins. Leaves the current directory as it found it.
int32_t scanTextureDirectory(const char* path, const int32_t* formats, int32_t n);

// Index of the image within its set, or -1; *set (when given) receives the
// set, or null. Case-insensitive, at most 24 characters compared.
int32_t findTextureName(const char* name, TextureSet** set);

// Stores the handle of the named image in that format: 0 found, 1 not
// found (the handle is left unchanged).
int32_t getTexture(const char* name, uint32_t* handle, int32_t format);

// Deletes every texture of every set and frees the sets.
void freeTextureSets();

// Head of the list of loaded sets (null when empty).
const TextureSet* firstTextureSet();
