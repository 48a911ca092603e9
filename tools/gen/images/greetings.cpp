// Sixteen darkish backgrounds for the greetings, d1.bmp .. d16.bmp, each a
// different classic procedural look. They lie under bright additive text and
// sprites, so they stay dim: average brightness about a fifth.
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

// Builds a list of colour functions, one per look, and paints each into a 256 x 256 picture that
// is handed to emit as a 24-bit BMP. A look is a pure function of u and v: it keeps nothing
// between pixels, so anything random comes from a fixed seed and repeats at each call. The
// position in the list decides the file number, so inserting or reordering looks renames the
// pictures. The pixel loop adds a shared vignette on top of what a look returns.
constexpr int kSize = 256;

// Distance from p to the nearest edge of a grid of hexagons whose
// opposite edges lie 1 apart.
float hexEdgeDistance(V2 p) {
    // The hexagon centres form two interleaved grids with cells of 1 by sqrt(3), the second
    // shifted by half a cell each way. Each grid proposes its centre near p, and the closer of the
    // two owns the point.
    const V2 s(1.0f, 1.7320508f);
    V2 c1(std::floor(p.x / s.x) + 0.5f, std::floor(p.y / s.y) + 0.5f);
    V2 c2(std::floor((p.x - 0.5f) / s.x) + 0.5f, std::floor((p.y - 1.0f) / s.y) + 0.5f);
    V2 h1 = p - V2(c1.x * s.x, c1.y * s.y);
    V2 h2 = p - V2((c2.x + 0.5f) * s.x, (c2.y + 0.5f) * s.y);
    V2 q = dot(h1, h1) < dot(h2, h2) ? h1 : h2;
    // Folding into one quadrant lets two edge normals stand for all six edges. s * 0.5 is the unit
    // normal (0.5, 0.866) of the slanted edges, and q.x measures towards the upright one. At a
    // centre the result is 0.5; at q = (0.5, 0) it is 0.5 - max(0.25, 0.5) = 0.
    q = V2(std::fabs(q.x), std::fabs(q.y));
    return 0.5f - std::max(dot(q, s * 0.5f), q.x);
}

// The sixteen looks, in file order.
std::vector<ColorField> backgroundLooks() {
    std::vector<ColorField> list;
    // 1: sine plasma in violet and blue.
    list.push_back([](float u, float v) {
        float x = u * 10.0f, y = v * 10.0f;
        float p = std::sin(x) + std::sin(y * 1.3f + 1.0f) + std::sin((x + y) * 0.7f) +
                  std::sin(std::sqrt((x - 5) * (x - 5) + (y - 5) * (y - 5)) * 1.4f);
        // p lies within -4..4, so the outer sine folds it over more than once and the ramp is run
        // through repeatedly instead of just once.
        float t = 0.5f + 0.5f * std::sin(p * 1.6f);
        return ramp({rgb(0x07031a), rgb(0x2a0c5e), rgb(0x1a3a9a), rgb(0x6a1a7a)}, t) * 0.85f;
    });
    // 2: nebula with stars.
    list.push_back([](float u, float v) {
        float n = fbm(u * 3.0f, v * 3.0f, 64, 6, 1002u);
        float m = fbm(u * 5.0f + 3.0f, v * 5.0f, 64, 5, 1003u);
        V3 c = rgb(0x02030a) + rgb(0x5a1a6a) * smoothstep(-0.1f, 0.7f, n) * 0.6f +
               rgb(0x1a5a9a) * smoothstep(0.0f, 0.7f, m) * 0.45f;
        // With u = (x + 0.5) / kSize the cast gives back the pixel x, so each pixel has its own
        // hash and a star is one pixel wide. About 0.7 % of the pixels pass the threshold, and the
        // excess over it sets the brightness.
        float star = hashUnit(int(u * kSize), int(v * kSize), 1004u);
        if (star > 0.993f) c = c + V3(0.7f, 0.75f, 0.9f) * ((star - 0.993f) / 0.007f);
        return c;
    });
    // 3: stained glass: cellular cells with glowing leads.
    list.push_back([](float u, float v) {
        Cellular c = cellular(u * 7.0f, v * 7.0f, 7, 1005u);
        // Hashing the cell of the nearest point gives a whole pane one tone.
        float tone = hashUnit(c.cellX, c.cellY, 1006u);
        V3 glass = ramp({rgb(0x06303a), rgb(0x0a4a50), rgb(0x1a2a60), rgb(0x3a1850)}, tone) * (0.7f - 0.4f * c.f1);
        // f2 - f1 is zero where two feature points are equally near, which is the border between
        // panes, so the lead is full there and gone at a difference of 0.08.
        float lead = 1.0f - smoothstep(0.0f, 0.08f, c.f2 - c.f1);
        return mix(glass, rgb(0x40c0b0) * 0.7f, lead * 0.8f);
    });
    // 4: warped concentric rings, ember colours.
    list.push_back([](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        float r = std::sqrt(x * x + y * y) + 0.05f * fbm(u * 4.0f, v * 4.0f, 64, 4, 1007u);
        float ring = 0.5f + 0.5f * std::sin(r * 60.0f);
        V3 c = mix(rgb(0x1a0500), rgb(0x8a2a08), std::pow(ring, 3.0f));
        return c * (1.0f - smoothstep(0.2f, 0.75f, r)) + rgb(0x100200);
    });
    // 5: a synthwave horizon with a grid floor.
    list.push_back([](float u, float v) {
        const float horizon = 0.58f;
        if (v < horizon) {
            V3 c = ramp({rgb(0x05021a), rgb(0x2a0838), rgb(0x6a1848)}, v / horizon);
            // The factor 1.3 squashes the sun's height, and its centre sits 0.05 above the
            // horizon, so the ground cuts off its lower part.
            float d = length(V2(u - 0.5f, (v - horizon + 0.05f) * 1.3f));
            float sun = fill(d - 0.2f, 0.006f);
            float bands = v > horizon - 0.12f ? (std::sin(v * 160.0f) > 0.2f ? 1.0f : 0.0f) : 1.0f;
            return mix(c, ramp({rgb(0xffb040), rgb(0xff3080)}, (v - 0.25f) / 0.33f) * 0.7f, sun * bands);
        }
        float dy = v - horizon;
        // Perspective division: depth grows without limit as dy nears zero. No pixel centre hits
        // dy = 0 at this size, the closest row being 148.5 / 256 = 0.58008. A changed kSize or
        // horizon needs the same check.
        float z = 0.08f / dy, x = (u - 0.5f) * z * 8.0f;
        float gx = std::fabs(wrapf(x, 1.0f) - 0.5f), gz = std::fabs(wrapf(z * 4.0f, 1.0f) - 0.5f);
        // gx and gz reach 0.5 at whole grid coordinates, where the lines lie. The exponential
        // fades them with depth, before they crowd together at the horizon.
        float line = std::max(smoothstep(0.44f, 0.49f, gx), smoothstep(0.42f, 0.49f, gz)) * std::exp(-z * 0.5f);
        return rgb(0x0a0214) + rgb(0xff30c0) * line * 0.6f;
    });
    // 6: glowing hexagon grid.
    list.push_back([](float u, float v) {
        float d = hexEdgeDistance(V2(u * 9.0f, v * 9.0f)) / 9.0f * 10.0f;
        float n = 0.5f + 0.5f * fbm(u * 2.0f, v * 2.0f, 64, 3, 1008u);
        V3 c = rgb(0x021008) + rgb(0x0a3a1a) * n * 0.6f;
        c = c + rgb(0x30ff80) * (std::exp(-d * 25.0f) * 0.7f * n);
        return c;
    });
    // 7: aurora curtains over a dark sky.
    list.push_back([](float u, float v) {
        V3 c = mix(rgb(0x010410), rgb(0x04142a), v);
        for (int i = 0; i < 3; ++i) {
            float centre = 0.3f + 0.15f * i + 0.12f * fbm(u * 2.0f + i, 0.5f, 64, 3, 1009u + i);
            float band = std::exp(-std::pow((v - centre) / (0.07f + 0.05f * i), 2.0f));
            // The noise varies with u alone, which draws the rays out into vertical streaks.
            float rays = 0.6f + 0.4f * perlin(u * 40.0f, 0.0f, 256, 1012u + i);
            c = c + mix(rgb(0x20ff90), rgb(0x8040ff), float(i) / 2.0f) * (band * rays * 0.35f);
        }
        return c;
    });
    // 8: dark marble with gold veins.
    list.push_back([](float u, float v) {
        float n = fbm(u * 4.0f, v * 4.0f, 64, 6, 1015u);
        float vein = std::fabs(std::sin((u + v) * 8.0f + n * 6.0f));
        V3 c = mix(rgb(0x08080c), rgb(0x1a1a22), 0.5f + 0.5f * n);
        // The high power leaves only the zero crossings of the sine bright: vein = 0.1 still gives
        // 0.9^12 = 0.28, while vein = 0.5 gives practically nothing.
        return c + rgb(0xc09040) * (std::pow(1.0f - vein, 12.0f) * 0.6f);
    });
    // 9: rays from a dim sun.
    list.push_back([](float u, float v) {
        float x = u - 0.5f, y = v - 0.62f;
        float a = std::atan2(y, x), r = std::sqrt(x * x + y * y);
        float rays = 0.5f + 0.5f * std::sin(a * 14.0f + 2.0f * fbm(r * 3.0f, a, 64, 3, 1016u));
        V3 c = mix(rgb(0x100308), rgb(0x5a1a08), rays * std::exp(-r * 2.5f));
        return c + rgb(0xff8a30) * (std::exp(-r * 14.0f) * 0.5f);
    });
    // 10: a turned, zoomed chequerboard fading into the dark.
    list.push_back([](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        // The angle grows with the distance from the centre, which twists the board, while the
        // scale s falls from about 26.7 in the middle to about 7.9 in the corners.
        float a = 0.5f + 0.8f * std::sqrt(x * x + y * y);
        float rx = x * std::cos(a) - y * std::sin(a), ry = x * std::sin(a) + y * std::cos(a);
        float s = 8.0f / (0.3f + std::sqrt(x * x + y * y));
        bool check = (int(std::floor(rx * s)) + int(std::floor(ry * s))) & 1;
        V3 c = check ? rgb(0x1a2a5a) : rgb(0x060a1a);
        // The edges are given in descending order, which reverses smoothstep: 1 near the centre, 0
        // from a distance of 0.75.
        return c * (0.4f + 0.6f * smoothstep(0.75f, 0.05f, std::sqrt(x * x + y * y)));
    });
    // 11: topographic contour lines.
    list.push_back([](float u, float v) {
        float h = fbm(u * 2.0f, v * 2.0f, 64, 4, 1017u);
        float f = wrapf(h * 7.0f, 1.0f);
        // min(f, 1 - f) is the distance to the nearest whole level, so a line appears wherever h
        // crosses a multiple of 1/7.
        float line = std::exp(-std::pow(std::min(f, 1.0f - f) / 0.06f, 2.0f));
        V3 c = mix(rgb(0x061208), rgb(0x18301a), 0.5f + 0.5f * h);
        return c + rgb(0x90d070) * line * 0.35f;
    });
    // 12: soft bokeh discs.
    list.push_back([](float u, float v) {
        V3 c = mix(rgb(0x0a0418), rgb(0x040814), v);
        // Seeding anew inside the look gives every pixel the same 40 discs. Each pass must make
        // the same number of draws, even for a disc that misses the pixel, or the later discs
        // would differ from pixel to pixel.
        Rng rng(1018);
        for (int i = 0; i < 40; ++i) {
            V2 centre(rng.unit(), rng.unit());
            float r = rng.range(0.03f, 0.11f);
            V3 tint = mix(rgb(0x3060ff), rgb(0xff40a0), rng.unit());
            float d = length(V2(u, v) - centre) - r;
            float disc = 1.0f - smoothstep(-0.01f, 0.005f, d);
            float rim = std::exp(-std::pow(d / 0.004f, 2.0f));
            c = c + tint * ((disc * 0.1f + rim * 0.08f) * rng.range(0.4f, 1.0f));
        }
        return c;
    });
    // 13: interference rings from two centres.
    list.push_back([](float u, float v) {
        float d1 = length(V2(u - 0.3f, v - 0.4f)), d2 = length(V2(u - 0.72f, v - 0.62f));
        float w = std::sin(d1 * 90.0f) * std::sin(d2 * 90.0f);
        V3 c = mix(rgb(0x020a14), rgb(0x0a4a6a), 0.5f + 0.5f * w);
        return c * (0.5f + 0.5f * smoothstep(0.8f, 0.1f, std::min(d1, d2)));
    });
    // 14: Truchet arcs, glowing.
    list.push_back([](float u, float v) {
        const float n = 10.0f;
        float x = u * n, y = v * n;
        int ix = int(std::floor(x)), iy = int(std::floor(y));
        float fx = x - ix, fy = y - iy;
        // Mirroring a cell at random picks one of two arc layouts. Both arcs have radius 0.5
        // around opposite corners, so they meet the cell edges at their midpoints and join up with
        // the neighbours in either layout.
        if (hash2(ix, iy, 1019u) & 1) fx = 1.0f - fx;
        float d = std::min(std::fabs(length(V2(fx, fy)) - 0.5f), std::fabs(length(V2(fx - 1.0f, fy - 1.0f)) - 0.5f));
        V3 c = rgb(0x0a0312);
        c = c + rgb(0xd030ff) * (std::exp(-d * 22.0f) * 0.35f);
        return c + rgb(0xffc0ff) * (fill(d - 0.03f, 0.02f) * 0.3f);
    });
    // 15: slow lava blobs.
    list.push_back([](float u, float v) {
        float field = 0.0f;
        Rng rng(1020);
        for (int i = 0; i < 14; ++i) {
            V2 centre(rng.unit(), rng.unit());
            float r = rng.range(0.035f, 0.08f);
            V2 d = V2(u, v) - centre;
            // A lone blob contributes about 1 at its radius, and neighbours add up so that close
            // blobs merge. The small constant keeps the division finite at a blob's centre. The
            // glow further down peaks at field = 1, along the merged outline.
            field += r * r / (dot(d, d) + 1e-4f);
        }
        float t = smoothstep(0.6f, 1.4f, field);
        float crust = 0.75f + 0.25f * fbm(u * 6.0f, v * 6.0f, 64, 4, 1021u);
        V3 c = mix(rgb(0x120200), rgb(0x5a1004) * crust, t);
        return c + rgb(0xffa020) * (std::exp(-std::pow((field - 1.0f) / 0.08f, 2.0f)) * 0.35f);
    });
    // 16: diagonal bands and a halftone of dots.
    list.push_back([](float u, float v) {
        float band = 0.5f + 0.5f * std::sin((u - v) * 18.0f);
        V3 c = mix(rgb(0x08061c), rgb(0x1c1440), band);
        float cell = 1.0f / 28.0f;
        V2 q(wrapf(u, cell) - cell * 0.5f, wrapf(v, cell) - cell * 0.5f);
        // Dots shrink from 0.45 of a cell at the top to 0.135 at the bottom. Staying below half a
        // cell keeps neighbours apart.
        float r = cell * 0.45f * (0.3f + 0.7f * (1.0f - v));
        return c + rgb(0xc0a040) * (fill(length(q) - r, 0.0025f) * 0.25f);
    });
    return list;
}

} // namespace

// Samples each look at pixel centres. Colours may exceed 1 here, as set stores them unchanged and
// the encoder clamps them. The width must stay a multiple of 4 for the BMP writer.
void generateGreetingBackgrounds(Output& out) {
    std::vector<ColorField> list = backgroundLooks();
    for (size_t i = 0; i < list.size(); ++i) {
        Image img(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
                // Full brightness up to 0.3 from the centre, then falling to about 0.56 in the
                // corners, which lie 0.707 away.
                float vig = 1.0f - 0.45f * smoothstep(0.3f, 0.75f, length(V2(u - 0.5f, v - 0.5f)));
                img.set(x, y, list[i](u, v) * vig);
            }
        emit(out, "greets/d" + std::to_string(i + 1) + ".bmp", FileFormat::Bmp24, img);
    }
}

} // namespace gen
