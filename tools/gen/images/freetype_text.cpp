// FreeType glyph rendering from the DejaVu fonts, and single-line text
// into coverage masks.
#include "tools/gen/images/gen_images.h"

#include <cstdio>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace gen {

namespace {
// The closing slash is needed, as file names are appended directly.
const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// Starts FreeType on the first call and shares the one instance among all faces. A failed start
// ends the program.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) {
            std::fprintf(stderr, "gen-images: FreeType failed to start\n");
            std::exit(1);
        }
        return l;
    }();
    return lib;
}

FT_Face faceOf(void* p) { return static_cast<FT_Face>(p); }
} // namespace

// A font that cannot be opened is reported here without an exception; face_ is then not assigned,
// and the other methods test it before use.
Face::Face(const char* fileName) {
    std::string path = std::string(kFontDir) + fileName;
    FT_Face f = nullptr;
    if (FT_New_Face(library(), path.c_str(), 0, &f)) {
        std::fprintf(stderr, "gen-images: %s: cannot open the font (package fonts-dejavu-core)\n", path.c_str());
        return;
    }
    face_ = f;
}

Face::~Face() {
    if (face_) FT_Done_Face(faceOf(face_));
}

void Face::setPixelSize(int px) {
    // Width 0 tells FreeType to use the height for both.
    if (face_) FT_Set_Pixel_Sizes(faceOf(face_), 0, FT_UInt(px));
}

// Renders one character at the current pixel size, so setPixelSize has to come first. With no face
// or a failed load the result is an untouched GlyphBitmap.
GlyphBitmap Face::render(uint32_t code, bool mono) const {
    GlyphBitmap g;
    if (!face_) return g;
    FT_Face f = faceOf(face_);
    FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Char(f, code, flags)) return g;
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.left = f->glyph->bitmap_left;
    // Rows from the baseline up to the bitmap's top, which is why callers subtract it from the
    // baseline.
    g.top = f->glyph->bitmap_top;
    // FreeType gives advances, metrics and kerning in 1/64 pixel.
    g.advance = float(f->glyph->advance.x) / 64.0f;
    g.coverage.assign(size_t(g.width) * g.rows, 0.0f);
    for (int y = 0; y < g.rows; ++y) {
        // Rows are pitch bytes apart, which may be more than the width needs.
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Mono rows pack eight pixels per byte, leftmost in the highest bit: x = 10 is byte 1,
            // shifted right by 5.
            float v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1)
                                                          : row[x] / 255.0f;
            g.coverage[size_t(y) * g.width + x] = v;
        }
    }
    return g;
}

float Face::ascender() const { return face_ ? faceOf(face_)->size->metrics.ascender / 64.0f : 0.0f; }
// Negative for fonts that reach below the baseline, as FreeType measures upwards.
float Face::descender() const { return face_ ? faceOf(face_)->size->metrics.descender / 64.0f : 0.0f; }

float Face::kerning(uint32_t left, uint32_t right) const {
    if (!face_) return 0.0f;
    FT_Face f = faceOf(face_);
    if (!FT_HAS_KERNING(f)) return 0.0f;
    FT_Vector k;
    FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT, &k);
    return k.x / 64.0f;
}

// Advances the pen just as drawText does, so the two must change together for measured text to
// fit. Each byte counts as one character code, so UTF-8 sequences are not combined.
float textWidth(const Face& face, const char* text, float letterSpacing) {
    float pen = 0.0f;
    for (const char* c = text; *c; ++c) {
        GlyphBitmap g = face.render(uint8_t(*c));
        pen += g.advance + letterSpacing;
        if (c[1]) pen += face.kerning(uint8_t(c[0]), uint8_t(c[1]));
    }
    // Takes off the spacing added after the last glyph.
    return pen - letterSpacing;
}

void drawText(Mask& target, const Face& face, const char* text, float x, float baseline, float letterSpacing) {
    float pen = x;
    for (const char* c = text; *c; ++c) {
        GlyphBitmap g = face.render(uint8_t(*c));
        // Glyph bitmaps land on whole pixels; the pen's fraction is dropped.
        int ox = int(std::floor(pen + 0.5f)) + g.left;
        int oy = int(std::floor(baseline + 0.5f)) - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int xx = 0; xx < g.width; ++xx) {
                int tx = ox + xx, ty = oy + y;
                // Pixels outside the mask are skipped, so text may run over its edges.
                if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
                float& dst = target.at(tx, ty);
                // Keeps the larger coverage, so overlapping glyphs neither erase each other nor
                // add up beyond full ink.
                dst = std::max(dst, g.coverage[size_t(y) * g.width + xx]);
            }
        pen += g.advance + letterSpacing;
        if (c[1]) pen += face.kerning(uint8_t(c[0]), uint8_t(c[1]));
    }
}

} // namespace gen
