// Material textures for the scenes, written to scenes/. Scene materials name
// them by file name (content/images/README lists them). All are 24-bit BMP
// of 128 or 256 pixels square, mid-bright because scene lighting multiplies
// them, and most tile seamlessly: their noise repeats with the picture.
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

struct MaterialTexture {
    const char* name;
    int size;
    ColorField color;
};

float grain(float u, float v, int fx, int fy, uint32_t seed, int octaves = 4) {
    return fbm2(u * fx, v * fy, fx, fy, octaves, seed);
}

const std::vector<MaterialTexture>& materials() {
    static const std::vector<MaterialTexture> list = {
        // Planks of warm wood, four across the picture, running along u.
        {"wood.bmp", 256,
         [](float u, float v) {
             int plank = int(v * 4.0f);
             float w = v * 4.0f - plank;
             float tone = hashUnit(plank, 0, 2001u);
             float shift = hashUnit(plank, 1, 2001u);
             float g = grain(u, v, 2, 8, 2002u + plank, 4);
             float rings = 0.5f + 0.5f * std::sin((w * 3.0f + g * 1.6f + shift * 10.0f) * kPi * 2.0f);
             float fine = grain(u, v, 64, 4, 2003u, 2);
             V3 c = mix(rgb(0x7a4a26), rgb(0xb27a44), 0.35f * tone + 0.45f * rings + 0.2f * fine);
             float gap = smoothstep(0.0f, 0.025f, w) * smoothstep(1.0f, 0.975f, w);
             return c * (0.45f + 0.55f * gap);
         }},
        // Brushed steel: streaks along u.
        {"metal.bmp", 256,
         [](float u, float v) {
             float streak = grain(u, v, 4, 128, 2010u, 3);
             float soft = grain(u, v, 2, 2, 2011u, 3);
             float c = 0.55f + 0.12f * streak + 0.08f * soft;
             return V3(c, c * 1.02f, c * 1.08f);
         }},
        // Rounded cobbles in mortar.
        {"stone.bmp", 256,
         [](float u, float v) {
             Cellular c = cellular(u * 6.0f, v * 6.0f, 6, 2020u, 0.8f);
             float edge = c.f2 - c.f1;
             float bump = smoothstep(0.0f, 0.35f, edge);
             float tone = hashUnit(c.cellX, c.cellY, 2021u);
             float n = grain(u, v, 16, 16, 2022u, 4);
             V3 rock = mix(rgb(0x6a6660), rgb(0x9a948a), tone) * (0.75f + 0.25f * n);
             rock = rock * (0.65f + 0.45f * bump);
             return mix(rgb(0x2e2a26), rock, smoothstep(0.02f, 0.08f, edge));
         }},
        // Dense grass blades.
        {"grass.bmp", 256,
         [](float u, float v) {
             float blades = grain(u, v, 96, 6, 2030u, 3);
             float patches = grain(u, v, 3, 3, 2031u, 3);
             V3 c = mix(rgb(0x244a14), rgb(0x5a9a2a), 0.5f + 0.5f * blades);
             c = mix(c, rgb(0x8aa83a), 0.25f * smoothstep(0.1f, 0.6f, patches));
             if (hashUnit(int(u * 256), int(v * 256), 2032u) > 0.996f) c = rgb(0xe8e070);
             return c;
         }},
        // A petal: pale tip, deeper colour at the base (v = 1), fine veins along v.
        {"petals.bmp", 128,
         [](float u, float v) {
             float veins = std::pow(std::fabs(std::sin((u - 0.5f) * kPi * 9.0f + 0.6f * grain(u, v, 4, 4, 2040u))), 0.3f);
             V3 c = ramp({rgb(0xffe8f4), rgb(0xf080c0), rgb(0xb02a78)}, v);
             return c * (0.85f + 0.15f * veins);
         }},
        // A leaf: midrib along v at u = 0.5 and side veins slanting up.
        {"leaf.bmp", 128,
         [](float u, float v) {
             float x = u - 0.5f;
             float mid = std::exp(-x * x / 0.0004f);
             float side = std::exp(-std::pow(std::sin((v + std::fabs(x) * 0.8f) * kPi * 10.0f), 2.0f) * 30.0f) *
                          smoothstep(0.01f, 0.03f, std::fabs(x));
             float n = grain(u, v, 8, 8, 2050u);
             V3 c = mix(rgb(0x2a6a1c), rgb(0x4a9a2c), 0.5f + 0.5f * n);
             return mix(c, rgb(0x9ad05a), std::max(mid, side * 0.5f));
         }},
        // Dark plastic for monitor bezels and cases.
        {"bezel.bmp", 128,
         [](float u, float v) {
             float n = grain(u, v, 32, 32, 2060u, 3);
             float c = 0.16f + 0.03f * n;
             return V3(c, c, c * 1.1f);
         }},
        // Woven cloth: threads over and under.
        {"fabric.bmp", 128,
         [](float u, float v) {
             const float n = 32.0f;
             float x = u * n, y = v * n;
             bool over = (int(std::floor(x)) + int(std::floor(y))) & 1;
             float fx = x - std::floor(x), fy = y - std::floor(y);
             float thread = over ? std::sin(fy * kPi) : std::sin(fx * kPi);
             float fuzz = grain(u, v, 64, 64, 2070u, 2);
             V3 c = mix(rgb(0x1e2e5a), rgb(0x3a5a9a), 0.4f + 0.5f * thread + 0.1f * fuzz);
             return c;
         }},
        // Skin, warm with a faint mottle.
        {"skin.bmp", 128,
         [](float u, float v) {
             float n = grain(u, v, 8, 8, 2080u);
             return mix(rgb(0xc08a6a), rgb(0xe0aa88), 0.5f + 0.5f * n);
         }},
        // Off-white computer plastic with a fine speckle.
        {"plastic.bmp", 128,
         [](float u, float v) {
             float speck = grain(u, v, 64, 64, 2090u, 2);
             float n = grain(u, v, 4, 4, 2091u, 3);
             return mix(rgb(0xb8b0a0), rgb(0xd8d0c0), 0.5f + 0.3f * n + 0.2f * speck);
         }},
        // Keyboard: rows of light keys on a dark tray, the space bar at the bottom.
        {"keyboard.bmp", 256,
         [](float u, float v) {
             V2 p(u * 256.0f, v * 256.0f);
             V3 c = rgb(0x2a2a30);
             int row = int(p.y / 42.0f);
             float ry = p.y - row * 42.0f - 21.0f;
             if (row >= 6) return c;
             float keyW = 256.0f / 14.0f, offset = row * 6.0f;
             float kx = wrapf(p.x + offset, keyW) - keyW * 0.5f;
             V2 half(keyW * 0.5f - 2.0f, 18.0f);
             if (row == 5) { // space bar row
                 kx = p.x - 128.0f;
                 half = V2(70.0f, 18.0f);
             }
             float d = sdRoundBox(V2(kx, ry), half, 3.0f);
             float top = sdRoundBox(V2(kx, ry + 2.0f), V2(half.x - 3.0f, half.y - 4.0f), 3.0f);
             V3 key = mix(rgb(0x9a9890), rgb(0xd8d6cc), fill(top, 2.0f));
             return mix(c, key, fill(d, 1.0f));
         }},
        // A terminal screen: green lines of "code" with scan lines and glow.
        {"screen.bmp", 256,
         [](float u, float v) {
             float y = v * 24.0f;
             int line = int(y);
             float fy = y - line;
             float indent = float(hash2(line, 1, 2100u) % 4) * 0.06f;
             float len = 0.2f + 0.6f * hashUnit(line, 2, 2100u);
             if (hash2(line, 3, 2100u) % 5 == 0) len = 0.0f; // blank line
             // Words: runs of glyph-like blocks with gaps.
             float x = (u - 0.06f - indent) * 40.0f;
             int word = int(std::floor(x / 6.0f));
             float inWord = wrapf(x, 6.0f);
             int wordLen = 2 + int(hash2(line, word, 2101u) % 4);
             bool lit = x > 0 && u < 0.06f + indent + len && inWord < wordLen && fy > 0.25f && fy < 0.8f;
             float glyph = lit ? 0.6f + 0.4f * hashUnit(int(x), line, 2102u) : 0.0f;
             float scan = 0.8f + 0.2f * std::sin(v * 256.0f * kPi);
             V3 c = rgb(0x031a0a) + rgb(0x50ff80) * (glyph * 0.85f);
             float vig = 1.0f - 0.5f * smoothstep(0.3f, 0.75f, length(V2(u - 0.5f, v - 0.5f)));
             return c * scan * vig;
         }},
        // Floor tiles, a chequer of light and dark marble.
        {"floor.bmp", 256,
         [](float u, float v) {
             int tx = int(u * 4.0f), ty = int(v * 4.0f);
             float fx = u * 4.0f - tx, fy = v * 4.0f - ty;
             float n = grain(u, v, 8, 8, 2110u, 5);
             float vein = std::pow(1.0f - std::fabs(std::sin((u + v) * kPi * 4.0f + n * 5.0f)), 10.0f);
             bool dark = (tx + ty) & 1;
             V3 c = dark ? mix(rgb(0x2a2a32), rgb(0x3a3a44), n) : mix(rgb(0xc8c4bc), rgb(0xdcd8d0), n);
             c = c + (dark ? rgb(0x606070) : rgb(0x808080) * -1.0f) * (vein * 0.3f);
             float grout = std::min({fx, 1.0f - fx, fy, 1.0f - fy});
             return c * (0.5f + 0.5f * smoothstep(0.0f, 0.02f, grout));
         }},
        // Carpet: short fibres in dark red.
        {"carpet.bmp", 128,
         [](float u, float v) {
             float fibre = hashUnit(int(u * 128), int(v * 128), 2120u);
             float n = grain(u, v, 8, 8, 2121u, 3);
             return mix(rgb(0x4a1018), rgb(0x7a2028), 0.4f * fibre + 0.6f * (0.5f + 0.5f * n));
         }},
        // Bark for stems and trunks: ridges along v.
        {"bark.bmp", 128,
         [](float u, float v) {
             float ridges = grain(u, v, 12, 2, 2130u, 4);
             float cracks = smoothstep(-0.15f, -0.35f, ridges);
             V3 c = mix(rgb(0x4a3420), rgb(0x7a5a3a), 0.5f + 0.6f * ridges);
             return c * (1.0f - 0.6f * cracks);
         }},
        // Glass pane: bright rim, faint streaks, clearer centre.
        {"glass.bmp", 128,
         [](float u, float v) {
             float edge = std::min({u, 1.0f - u, v, 1.0f - v});
             float rim = std::exp(-edge * 40.0f);
             float streak = std::pow(std::fabs(std::sin((u + v) * kPi * 3.0f)), 20.0f);
             V3 c = mix(rgb(0x3a6a9a), rgb(0x7ab0e0), 0.5f + 0.5f * grain(u, v, 2, 2, 2140u, 3));
             return c + rgb(0xc0f0ff) * (rim * 0.7f + streak * 0.25f);
         }},
        // Concrete: grey with pits and stains.
        {"concrete.bmp", 256,
         [](float u, float v) {
             float n = grain(u, v, 4, 4, 2150u, 6);
             float pit = hashUnit(int(u * 256), int(v * 256), 2151u) > 0.985f ? 0.7f : 1.0f;
             float c = (0.5f + 0.12f * n) * pit;
             return V3(c, c * 0.98f, c * 0.95f);
         }},
        // Speaker front: a grille of round holes.
        {"speaker.bmp", 128,
         [](float u, float v) {
             V2 cell(wrapf(u * 24.0f, 1.0f) - 0.5f, wrapf(v * 24.0f, 1.0f) - 0.5f);
             float hole = fill(length(cell) - 0.3f, 0.08f);
             V3 c = rgb(0x3a3a40) * (0.9f + 0.1f * grain(u, v, 8, 8, 2160u, 2));
             return mix(c, rgb(0x08080a), hole);
         }},
        // Hair strands along v.
        {"hair.bmp", 128,
         [](float u, float v) {
             float strands = grain(u, v, 64, 2, 2170u, 3);
             return mix(rgb(0x2a1a10), rgb(0x6a4a2a), 0.5f + 0.5f * strands);
         }},
        // Sky: deep blue overhead (v = 0) to a warm horizon, with clouds.
        {"sky.bmp", 256,
         [](float u, float v) {
             V3 c = ramp({rgb(0x1a2a6a), rgb(0x3a6ab0), rgb(0xe0a080)}, v);
             float cloud = smoothstep(0.0f, 0.6f, grain(u, v, 4, 4, 2180u, 6));
             return mix(c, rgb(0xf0e8f0), cloud * 0.6f * (1.0f - v * 0.5f));
         }},
        // Flower heart: packed yellow seeds.
        {"pollen.bmp", 128,
         [](float u, float v) {
             Cellular c = cellular(u * 16.0f, v * 16.0f, 16, 2190u, 0.7f);
             float seed = smoothstep(0.45f, 0.1f, c.f1);
             return mix(rgb(0x8a4a08), rgb(0xffd040), seed);
         }},
        // Sci-fi hull panel: plates, seams, vents and small lights.
        {"tech.bmp", 256,
         [](float u, float v) {
             int px = int(u * 8.0f), py = int(v * 8.0f);
             // Merge cells into larger plates by a hash.
             int bx = px & ~(int(hash2(px / 2, py / 2, 2200u) & 1)), by = py & ~(int(hash2(px / 2, py / 2, 2201u) & 1));
             float tone = hashUnit(bx, by, 2202u);
             float fx = u * 8.0f - px, fy = v * 8.0f - py;
             V3 c = mix(rgb(0x505868), rgb(0x7a8494), tone) * (0.9f + 0.1f * grain(u, v, 16, 16, 2203u, 3));
             // Seams only where a plate ends: a merged cell has none towards
             // its partner.
             bool leftMerged = px != bx, topMerged = py != by;
             float ex = leftMerged ? 1.0f - fx : std::min(fx, 1.0f - fx);
             float ey = topMerged ? 1.0f - fy : std::min(fy, 1.0f - fy);
             float seam = std::min(ex, ey);
             c = c * (0.45f + 0.55f * smoothstep(0.0f, 0.04f, seam));
             c = c + V3(0.12f, 0.12f, 0.14f) * (smoothstep(0.04f, 0.06f, seam) * smoothstep(0.09f, 0.06f, seam));
             uint32_t h = hash2(px, py, 2204u);
             if (h % 7 == 0) { // vent slots
                 float slot = std::fabs(wrapf(fy * 6.0f, 1.0f) - 0.5f);
                 if (fx > 0.2f && fx < 0.8f && fy > 0.15f && fy < 0.85f) c = c * (0.3f + 0.7f * smoothstep(0.2f, 0.3f, slot));
             } else if (h % 7 == 1) { // a small light
                 float d = length(V2(fx - 0.8f, fy - 0.2f));
                 c = mix(c, rgb(0xff9a30), fill(d - 0.05f, 0.03f));
                 c = c + rgb(0xff9a30) * (std::exp(-d * 25.0f) * 0.4f);
             }
             return c;
         }},
        // Neon strips on a dark panel.
        {"neon.bmp", 128,
         [](float u, float v) {
             float a = std::fabs(wrapf(v * 4.0f, 1.0f) - 0.5f);
             float strip = std::exp(-a * a / 0.002f) * (0.85f + 0.3f * perlin2(u * 8.0f, v * 4.0f, 8, 4, 2210u));
             V3 tint = (int(v * 4.0f) & 1) ? rgb(0x30e0ff) : rgb(0xff40c0);
             return rgb(0x0a0a14) + tint * (strip * 0.9f) + V3(1, 1, 1) * (std::exp(-a * a / 0.0003f) * 0.4f);
         }},
    };
    return list;
}

} // namespace

const std::vector<std::string>& materialNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const MaterialTexture& m : materials()) n.push_back(m.name);
        return n;
    }();
    return names;
}

void generateMaterials(Output& out) {
    for (const MaterialTexture& m : materials()) {
        Image img(m.size, m.size);
        for (int y = 0; y < m.size; ++y)
            for (int x = 0; x < m.size; ++x) img.set(x, y, m.color((x + 0.5f) / m.size, (y + 0.5f) / m.size));
        emit(out, std::string("scenes/") + m.name, FileFormat::Bmp24, img);
    }
}

} // namespace gen
