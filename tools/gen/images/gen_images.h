// gen-images: the procedural pictures and bitmap fonts of gfx.dat.
// Shared pieces of the generator: float images, small vector maths, a seeded
// random generator, tileable noise, the file writers and the FreeType glyph
// renderer. Everything here is deterministic: the same build writes the same
// bytes on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gen {

// ---- maths ---------------------------------------------------------------

constexpr float kPi = 3.14159265358979f;

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Polynomial smooth minimum; k is the blend radius in the distance's units.
inline float smin(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0f - h);
}
inline float smax(float a, float b, float k) { return -smin(-a, -b, k); }
// Euclidean remainder: always in [0, m).
inline float wrapf(float v, float m) { return v - m * std::floor(v / m); }
inline int wrapi(int v, int m) { return ((v % m) + m) % m; }

struct V2 {
    float x = 0, y = 0;
    V2() = default;
    V2(float x_, float y_) : x(x_), y(y_) {}
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 normalize(V2 a) {
    float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : a;
}

struct V3 {
    float x = 0, y = 0, z = 0;
    V3() = default;
    V3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator/(V3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) {
    float l = length(a);
    return l > 0.0f ? a / l : a;
}
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 mix(V3 a, V3 b, float t) { return a + (b - a) * t; }
inline V3 rgb(uint32_t hex) {
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f};
}
// Colour ramp through evenly spaced stops; t in [0, 1].
V3 ramp(const std::vector<V3>& stops, float t);
// A picture's colour at each point, computed on the CPU: u, v in [0, 1),
// v downwards.
using ColorField = std::function<V3(float u, float v)>;

// ---- signed distances (negative inside) ----------------------------------

inline float sdCircle(V2 p, float r) { return length(p) - r; }
inline float sdBox(V2 p, V2 halfSize) {
    V2 d(std::fabs(p.x) - halfSize.x, std::fabs(p.y) - halfSize.y);
    V2 o(std::max(d.x, 0.0f), std::max(d.y, 0.0f));
    return length(o) + std::min(std::max(d.x, d.y), 0.0f);
}
inline float sdRoundBox(V2 p, V2 halfSize, float r) { return sdBox(p, {halfSize.x - r, halfSize.y - r}) - r; }
inline float sdSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float bb = dot(ba, ba);
    float h = bb > 0.0f ? clamp01(dot(pa, ba) / bb) : 0.0f;
    return length(pa - ba * h);
}
inline float sdEllipseApprox(V2 p, V2 r) {
    float k = length(V2(p.x / r.x, p.y / r.y));
    return (k - 1.0f) * std::min(r.x, r.y);
}
// Anti-aliased coverage of a distance field sampled at pixel spacing px.
inline float fill(float d, float px) { return clamp01(0.5f - d / px); }

// ---- deterministic randomness and noise ----------------------------------

// 32-bit LCG (Numerical Recipes constants); next() gives the high 24 bits.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float unit() { return next() * (1.0f / 16777216.0f); }         // [0, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return int(next() % uint32_t(n)); }          // 0..n-1
};

uint32_t hash2(int x, int y, uint32_t seed);
inline float hashUnit(int x, int y, uint32_t seed) { return (hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

// Gradient noise in about [-1, 1], tiling with the given integer period in
// lattice cells along both axes.
float perlin(float x, float y, int period, uint32_t seed);
// The same with separate periods along x and y, for stretched patterns.
float perlin2(float x, float y, int periodX, int periodY, uint32_t seed);
// Fractal sum of perlin; each octave doubles the frequency and the period,
// so the sum tiles with the first octave's period. Result about [-1, 1].
float fbm(float x, float y, int period, int octaves, uint32_t seed, float gain = 0.5f);
float fbm2(float x, float y, int periodX, int periodY, int octaves, uint32_t seed, float gain = 0.5f);
// Worley cellular noise tiling with period cells: distances to the nearest
// (f1) and second nearest (f2) feature point, in cell units.
struct Cellular {
    float f1, f2;
    int cellX, cellY; // cell of the nearest point, wrapped into the period
};
Cellular cellular(float x, float y, int period, uint32_t seed, float jitter = 1.0f);

// ---- images --------------------------------------------------------------

struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
};

// A picture in linear float RGBA, each channel 0..1.
struct Image {
    int width = 0;  // pixels
    int height = 0; // pixels
    std::vector<Rgba> pixels; // width*height; row 0 is the top row of the picture

    Image() = default;
    Image(int w, int h, Rgba fillColour = Rgba()) : width(w), height(h), pixels(size_t(w) * h, fillColour) {}
    Rgba& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    void set(int x, int y, V3 c, float a = 1.0f) { at(x, y) = {c.x, c.y, c.z, a}; }
    V3 rgbAt(int x, int y) const {
        const Rgba& p = at(x, y);
        return {p.r, p.g, p.b};
    }
    // Bilinear sample at pixel-space coordinates (pixel centres at i + 0.5);
    // wraps when asked, clamps otherwise.
    Rgba sample(float x, float y, bool wrap) const;
};

// A single-channel float map (coverage, height, distance...).
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> values; // row 0 at the top

    Mask() = default;
    Mask(int w, int h, float v = 0.0f) : width(w), height(h), values(size_t(w) * h, v) {}
    float& at(int x, int y) { return values[size_t(y) * width + x]; }
    float at(int x, int y) const { return values[size_t(y) * width + x]; }
    // Clamped read outside the map.
    float get(int x, int y) const {
        x = x < 0 ? 0 : (x >= width ? width - 1 : x);
        y = y < 0 ? 0 : (y >= height ? height - 1 : y);
        return at(x, y);
    }
    float sample(float x, float y) const; // bilinear, clamped; pixel centres at i + 0.5
};

// Separable box blur repeated three times (close to a Gaussian of the radius).
void blur(Mask& m, int radius, bool wrap = false);
// Euclidean distance in pixels from each pixel to the nearest pixel whose
// value is at least 0.5 (0 inside).
Mask distanceOutside(const Mask& m);
// Box-filtered resize of an image (any scale).
Image resize(const Image& src, int w, int h);

// ---- files -----------------------------------------------------------------

enum class FileFormat {
    Bmp8,  // 8-bit palette BMP, palette built from the picture
    Bmp24, // 24-bit BMP
    Tga24, // uncompressed true-colour TGA, 24 bits
    Tga32, // uncompressed true-colour TGA, 32 bits with alpha
};

// Byte-exact encoders. Rows are stored bottom row first (BMP's order and
// TGA's usual bottom-left origin). BMP rows are unpadded, so widths must be
// multiples of 4.
std::vector<uint8_t> encodeImage(const Image& img, FileFormat format);

// Checks the stricter layout that the show's plainest readers assume:
// uncompressed, bottom row first, BMP pixels right behind the headers (and
// the full 256-entry palette), unpadded rows; TGA type 2 with no
// identification field or colour map, 24 or 32 bits. False with the fault
// in `error`.
bool checkPlainLayout(const std::string& path, std::string& error);

// Collects the written files of one run.
struct Output {
    std::string root; // output directory
    struct Entry {
        std::string relPath;
        FileFormat format;
        int width, height;
    };
    std::vector<Entry> entries;
    bool failed = false;
};
// Writes root/relPath (creating its folder) in the format, then decodes it
// with the engine's decoder and compares size, depth and (except for the
// palette BMP) every pixel; a mismatch marks the run failed.
void emit(Output& out, const std::string& relPath, FileFormat format, const Image& img);

// ---- FreeType --------------------------------------------------------------

struct GlyphBitmap {
    int width = 0, rows = 0; // bitmap size in pixels
    int left = 0, top = 0;   // bearing: bitmap origin relative to the pen, top is up from the baseline
    float advance = 0;       // pixels
    std::vector<float> coverage;
};

// One FreeType face. Non-copyable; the library handle is shared per process.
class Face {
public:
    explicit Face(const char* fileName); // a file in the DejaVu folder
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool ok() const { return face_ != nullptr; }
    void setPixelSize(int px);
    // mono: 1-bit rendering with hinting for pixel fonts.
    GlyphBitmap render(uint32_t code, bool mono = false) const;
    float ascender() const;  // pixels, at the current size
    float descender() const; // pixels, negative
    float kerning(uint32_t left, uint32_t right) const;

private:
    void* face_ = nullptr;
};

// Renders a line of text into a coverage mask of the given size, its
// baseline starting at (x, baseline); letterSpacing in pixels.
void drawText(Mask& target, const Face& face, const char* text, float x, float baseline,
              float letterSpacing = 0.0f);
float textWidth(const Face& face, const char* text, float letterSpacing = 0.0f);

// Pixel (x, y) of the 8 x 8 block font's glyph for code (33..126; other
// codes are blank); y = 0 is the top row.
bool blockGlyphPixel(int code, int x, int y);

// ---- the generators ----------------------------------------------------------

void generateFonts(Output& out);
void generateSplash(Output& out);
void generatePortrait(Output& out); // quarm.tga, quarm_bg.bmp, quarm-arm.tga
void generateOverlays(Output& out); // frame, blue_frame, pil, particles, partmap1
void generateSurfaces(Output& out); // A149.bmp, water.bmp
void generateGreetingBackgrounds(Output& out);
void generateMaterials(Output& out);

// File names of the material textures, in scenes/, for the self-check.
const std::vector<std::string>& materialNames();

} // namespace gen
