// The four bitmap fonts: 16 x 16 grids of character cells, character c in
// column c % 16 and row c / 16, row 0 at the top of the picture. A glyph
// fills about the middle half of its cell across, because the text drawer
// makes each quad twice as wide as the pen advance. Codes 33..126 carry
// glyphs; all other cells stay empty.
//
// Colour channels hold the glyph already multiplied by its coverage (white
// ink on black), so the fonts work both with alpha blending and with the
// blend modes that ignore alpha; the emboss font is the exception and keeps
// its shading unmultiplied under a dark outline.
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

constexpr int kGrid = 16;
constexpr int kFirstGlyph = 33;
constexpr int kLastGlyph = 126;

// Renders every glyph into its cell of a (16 * cell)^2 coverage mask.
// baseline: pixels from the cell's top. centreInk: centre each glyph's inked
// box in the cell (proportional faces); otherwise centre its advance box.
Mask renderGrid(const Face& face, int cell, float baseline, bool centreInk) {
    Mask grid(kGrid * cell, kGrid * cell);
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        GlyphBitmap g = face.render(uint32_t(c));
        int cx = (c % kGrid) * cell, cy = (c / kGrid) * cell;
        float left = centreInk ? (cell - g.width) * 0.5f : (cell - g.advance) * 0.5f + g.left;
        int ox = cx + int(std::floor(left + 0.5f));
        int oy = cy + int(std::floor(baseline + 0.5f)) - g.top;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                int tx = ox + x, ty = oy + y;
                // A glyph never spills into a neighbouring cell.
                if (tx < cx + 1 || ty < cy + 1 || tx >= cx + cell - 1 || ty >= cy + cell - 1) continue;
                grid.at(tx, ty) = std::max(grid.at(tx, ty), g.coverage[size_t(y) * g.width + x]);
            }
    }
    return grid;
}

Image whiteInk(const Mask& coverage, float topShade, float bottomShade, int cell) {
    Image img(coverage.width, coverage.height, Rgba{0, 0, 0, 0});
    for (int y = 0; y < coverage.height; ++y) {
        // A gentle top-to-bottom shade inside each cell gives the ink some body.
        float t = float(y % cell) / float(cell);
        float shade = mix(topShade, bottomShade, smoothstep(0.2f, 0.85f, t));
        for (int x = 0; x < coverage.width; ++x) {
            float a = coverage.at(x, y);
            img.at(x, y) = {a * shade, a * shade, a * shade, a};
        }
    }
    return img;
}

// A fixed-width terminal face.
Image fixedsysFont() {
    const int cell = 32;
    Face face("DejaVuSansMono-Bold.ttf");
    face.setPixelSize(23);
    Mask cov = renderGrid(face, cell, 22.0f, false);
    return whiteInk(cov, 1.0f, 1.0f, cell);
}

// Blocky 8 x 8 home-computer glyphs, enlarged without smoothing (2x across,
// 3x down) into 32-pixel cells: on screen the scroll text draws each cell
// about 16 x 12 pixels, which brings the glyph pixels close to square.
Image c64Font() {
    const int cell = 32;
    Image img(kGrid * cell, kGrid * cell, Rgba{0, 0, 0, 0});
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c) {
        int cx = (c % kGrid) * cell + (cell - 16) / 2;
        int cy = (c / kGrid) * cell + (cell - 24) / 2;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 16; ++x)
                if (blockGlyphPixel(c, x / 2, y / 3)) img.at(cx + x, cy + y) = {1, 1, 1, 1};
    }
    return img;
}

// The bold presentation face, its corners rounded: the coverage is blurred
// and cut again a little below one half, which keeps stroke widths (thin
// ones gain a little) but softens the corners.
Image presentationFont() {
    const int cell = 64;
    Face face("DejaVuSans-Bold.ttf");
    face.setPixelSize(48);
    Mask cov = renderGrid(face, cell, 46.0f, true);
    blur(cov, 2);
    for (float& v : cov.values) v = smoothstep(0.26f, 0.62f, v);
    return whiteInk(cov, 1.0f, 0.82f, cell);
}

// Bold sans with a bevel: the ink is lit from the top left as if raised,
// inside a dark outline and a soft drop shadow that keep it readable over
// a busy scene.
Image embossFont() {
    const int cell = 64;
    Face face("DejaVuSans-Bold.ttf");
    face.setPixelSize(47);
    Mask cov = renderGrid(face, cell, 44.0f, true);
    Mask height = cov;
    blur(height, 2);
    Mask outside = distanceOutside(cov);
    Mask shadow(cov.width, cov.height);
    for (int y = 0; y < cov.height; ++y)
        for (int x = 0; x < cov.width; ++x) shadow.at(x, y) = cov.get(x - 3, y - 3);
    blur(shadow, 2);
    const V3 light = normalize(V3(-0.55f, 0.6f, 0.6f)); // x right, y up, z out of the picture
    Image img(cov.width, cov.height, Rgba{0, 0, 0, 0});
    for (int y = 0; y < cov.height; ++y)
        for (int x = 0; x < cov.width; ++x) {
            float dx = height.get(x + 1, y) - height.get(x - 1, y);
            float dy = height.get(x, y - 1) - height.get(x, y + 1); // picture y grows downwards
            V3 n = normalize(V3(-dx * 3.0f, -dy * 3.0f, 1.0f));
            float lit = dot(n, light);
            float shade = clampf(0.55f + 0.9f * (lit - light.z) + 0.35f * height.at(x, y), 0.25f, 1.25f);
            float ink = cov.at(x, y);
            float outline = 1.0f - smoothstep(1.2f, 2.6f, outside.at(x, y));
            float alpha = std::max({ink, outline, shadow.at(x, y) * 0.75f});
            if (alpha < 0.5f / 255.0f) continue; // blur leaves rounding dust in empty cells
            float v = std::min(1.0f, shade) * ink + 0.08f * (1.0f - ink);
            float gloss = std::max(0.0f, shade - 1.0f) * ink;
            img.at(x, y) = {v + gloss, v + gloss, v + gloss * 0.6f, alpha};
        }
    return img;
}

} // namespace

void generateFonts(Output& out) {
    emit(out, "fonts/fixedsys.tga", FileFormat::Tga32, fixedsysFont());
    emit(out, "fonts/c64.tga", FileFormat::Tga32, c64Font());
    emit(out, "fonts/fontPres.tga", FileFormat::Tga32, presentationFont());
    emit(out, "fonts/tahoma.bold.emboss.tga", FileFormat::Tga32, embossFont());
}

} // namespace gen
