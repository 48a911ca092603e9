// The title picture shown while the show loads: a night horizon with a
// glowing grid floor, a plinth carrying a light, and the titles. Painted at
// the screen's 800 x 600 and stored at 1024 x 512, the power-of-two size the
// texture takes anyway (the show stretches it over the whole window).
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

constexpr int kW = 800, kH = 600;
constexpr float kHorizon = 392.0f; // canvas y of the horizon
const V2 kOrb(400.0f, 246.0f);     // the light on the plinth

V3 sky(float x, float y) {
    float t = clamp01(y / kHorizon);
    V3 c = ramp({rgb(0x020109), rgb(0x0a0620), rgb(0x22093a), rgb(0x5a1648)}, t * t);
    float n = fbm(x / 220.0f, y / 160.0f, 64, 5, 71u);
    float neb = smoothstep(0.0f, 0.6f, n) * (0.4f + 0.6f * t);
    c = c + rgb(0x3a1d6e) * (neb * 0.55f);
    c = c + rgb(0x1b4f8a) * (smoothstep(0.15f, 0.7f, fbm(x / 130.0f + 9.0f, y / 90.0f, 64, 4, 72u)) * 0.25f);
    // The horizon glows warm under the light.
    float dx = (x - kOrb.x) / 420.0f;
    float glow = std::exp(-dx * dx * 3.0f) * std::exp(-(kHorizon - y) / 70.0f);
    c = c + rgb(0xff5a3c) * (glow * 0.55f);
    return c;
}

V3 floorColour(float x, float y) {
    float dy = y - kHorizon;
    float z = 9000.0f / dy;                  // depth in floor units
    float wx = (x - kW * 0.5f) * z / 600.0f; // floor x
    float gx = wrapf(wx, 40.0f), gz = wrapf(z + 7.0f, 40.0f);
    float lx = std::min(gx, 40.0f - gx), lz = std::min(gz, 40.0f - gz);
    float fwx = z / 600.0f * 1.2f, fwz = 9000.0f / (dy * dy) * 1.2f;
    float line = std::max(1.0f - smoothstep(0.0f, fwx * 1.5f, lx), 1.0f - smoothstep(0.0f, fwz * 1.5f, lz));
    float fade = std::exp(-z / 600.0f);
    // Far lines merge into a haze instead of flickering.
    float haze = smoothstep(40.0f, 4.0f, dy);
    V3 base = mix(rgb(0x0b0416), rgb(0x2a0c30), haze);
    V3 lineCol = mix(rgb(0xff3fa4), rgb(0x53d8ff), smoothstep(60.0f, 200.0f, dy));
    V3 c = base + lineCol * (line * fade * (1.0f - haze) * 0.9f);
    float dx = (x - kOrb.x) / 300.0f;
    c = c + rgb(0xff6a3c) * (std::exp(-dx * dx * 4.0f) * std::exp(-dy / 40.0f) * 0.5f);
    return c;
}

float plinthDistance(V2 p) {
    float base = sdRoundBox(p - V2(400, 432), {92, 12}, 2);
    float step = sdRoundBox(p - V2(400, 412), {74, 10}, 2);
    // The shaft narrows slightly towards the top.
    float taper = (p.y - 300.0f) / 100.0f * 6.0f;
    float shaft = sdBox(p - V2(400, 350), {44.0f + taper, 52});
    float capital = sdRoundBox(p - V2(400, 292), {62, 9}, 2);
    float lip = sdRoundBox(p - V2(400, 278), {52, 6}, 2);
    return std::min({base, step, shaft, capital, lip});
}

// Stone lit by the orb above and a cool rim from the sky; each block is
// shaded as a rounded column so the plinth reads as solid.
V3 plinthColour(V2 p) {
    float n = fbm(p.x / 14.0f, p.y / 30.0f, 64, 4, 91u);
    V3 stone = mix(rgb(0x5a5068), rgb(0x8a7f96), 0.5f + 0.5f * n);
    float halfWidth = p.y > 420.0f ? 92.0f : (p.y > 402.0f ? 74.0f : (p.y > 301.0f ? 44.0f + (p.y - 300.0f) * 0.06f : 62.0f));
    float nx = clampf((p.x - 400.0f) / halfWidth, -1.0f, 1.0f);
    float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx));
    float diffuse = std::max(0.0f, -0.55f * nx + 0.75f * nz);
    // Top faces catch the light: the distance grows upwards there.
    float up = plinthDistance(p - V2(0, 3.0f));
    float topLit = smoothstep(-1.0f, 2.0f, up) * (p.y > 270.0f ? 1.0f : 0.0f);
    float warm = clamp01(1.6f - length(p - kOrb) / 160.0f);
    V3 c = stone * (0.18f + 0.55f * diffuse * (0.5f + 0.5f * warm));
    c = c + rgb(0xffb070) * (topLit * 0.8f * warm);
    if (p.y > 301.0f && p.y < 402.0f) c = c * (0.9f + 0.1f * std::cos(nx * kPi * 4.0f)); // fluting
    c = c + rgb(0x5a86ff) * (smoothstep(0.55f, 1.0f, nx) * 0.4f);
    c = c + rgb(0xff7040) * (smoothstep(-0.6f, -1.0f, nx) * 0.25f * warm);
    return c;
}

// Title lettering: a gold gradient with a bevel, dark outline and a glow.
void paintTitle(std::vector<V3>& canvas, const Mask& cov, V3 top, V3 bottom, V3 glowColour, float glowStrength,
                float y0, float y1) {
    Mask height = cov;
    blur(height, 2);
    Mask glow = cov;
    blur(glow, 9);
    Mask outside = distanceOutside(cov);
    const V3 light = normalize(V3(-0.4f, 0.7f, 0.6f));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            V3& c = canvas[size_t(y) * kW + x];
            c = c + glowColour * (glow.at(x, y) * glowStrength);
            float outline = 1.0f - smoothstep(1.0f, 3.0f, outside.at(x, y));
            c = mix(c, rgb(0x0a0410), outline * 0.85f);
            float ink = cov.at(x, y);
            if (ink <= 0.0f) continue;
            float dx = height.get(x + 1, y) - height.get(x - 1, y);
            float dy = height.get(x, y - 1) - height.get(x, y + 1);
            V3 n = normalize(V3(-dx * 3.0f, -dy * 3.0f, 1.0f));
            float lit = dot(n, light) - light.z;
            float t = clamp01((y - y0) / (y1 - y0));
            V3 fillCol = mix(top, bottom, smoothstep(0.0f, 1.0f, t));
            // A bright band across the middle, like polished metal.
            fillCol = fillCol + V3(1, 1, 1) * (0.35f * std::exp(-(t - 0.42f) * (t - 0.42f) * 60.0f));
            fillCol = fillCol * (1.0f + 1.2f * lit);
            c = mix(c, fillCol, ink);
        }
}

} // namespace

void generateSplash(Output& out) {
    std::vector<V3> canvas(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            canvas[size_t(y) * kW + x] = fy < kHorizon ? sky(fx, fy) : floorColour(fx, fy);
        }
    // Stars, thinning towards the horizon.
    Rng rng(1234);
    for (int i = 0; i < 420; ++i) {
        float sx = rng.range(0, kW), sy = rng.range(0, kHorizon - 20);
        float b = rng.unit();
        b = b * b * b * (1.0f - sy / kHorizon);
        float r = 0.6f + 1.4f * b;
        V3 tint = mix(rgb(0xb8c8ff), rgb(0xffe2c0), rng.unit());
        for (int y = int(sy - 4); y <= int(sy + 4); ++y)
            for (int x = int(sx - 4); x <= int(sx + 4); ++x) {
                if (x < 0 || y < 0 || x >= kW || y >= kH) continue;
                float d2 = (x + 0.5f - sx) * (x + 0.5f - sx) + (y + 0.5f - sy) * (y + 0.5f - sy);
                canvas[size_t(y) * kW + x] = canvas[size_t(y) * kW + x] + tint * (b * 1.6f * std::exp(-d2 / (r * r)));
            }
    }
    // The plinth and the light it carries.
    for (int y = 250; y < 460; ++y)
        for (int x = 290; x < 510; ++x) {
            V2 p(x + 0.5f, y + 0.5f);
            float cover = fill(plinthDistance(p), 1.0f);
            if (cover <= 0.0f) continue;
            V3& c = canvas[size_t(y) * kW + x];
            c = mix(c, plinthColour(p), cover);
        }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            V2 d = V2(x + 0.5f, y + 0.5f) - kOrb;
            float r = length(d);
            float halo = 0.9f * std::exp(-r / 26.0f) + 0.25f * std::exp(-r / 90.0f);
            float core = smoothstep(16.0f, 11.0f, r);
            V3& c = canvas[size_t(y) * kW + x];
            c = c + rgb(0xff8a4a) * halo;
            c = mix(c, V3(1.0f, 0.97f, 0.88f), core);
        }

    Face bold("DejaVuSans-Bold.ttf");
    Face book("DejaVuSans.ttf");

    Mask title(kW, kH);
    int size = 96;
    bold.setPixelSize(size);
    float w = textWidth(bold, "The Plinthador", 2.0f);
    size = int(size * 700.0f / w);
    bold.setPixelSize(size);
    w = textWidth(bold, "The Plinthador", 2.0f);
    const float titleBase = 190.0f;
    drawText(title, bold, "The Plinthador", (kW - w) * 0.5f, titleBase, 2.0f);
    float capTop = titleBase - size * 0.73f;
    paintTitle(canvas, title, rgb(0xfff3b0), rgb(0xd8541c), rgb(0xff7a30), 0.9f, capTop, titleBase);

    Mask presents(kW, kH);
    book.setPixelSize(26);
    float pw = textWidth(book, "Tarmi presents", 6.0f);
    drawText(presents, book, "Tarmi presents", (kW - pw) * 0.5f, 84.0f, 6.0f);
    paintTitle(canvas, presents, rgb(0xe8f0ff), rgb(0x8fb4ff), rgb(0x5a8cff), 0.8f, 62.0f, 84.0f);

    Mask loading(kW, kH);
    book.setPixelSize(20);
    float lw = textWidth(book, "loading", 5.0f);
    drawText(loading, book, "loading", (kW - lw) * 0.5f, 548.0f, 5.0f);
    paintTitle(canvas, loading, rgb(0xc0f4ff), rgb(0x6ad0ff), rgb(0x40b0ff), 0.7f, 532.0f, 548.0f);
    // A row of dots after the word, brightening left to right.
    for (int i = 0; i < 3; ++i) {
        V2 centre((kW + lw) * 0.5f + 12.0f + i * 11.0f, 545.0f);
        for (int y = 538; y < 553; ++y)
            for (int x = int(centre.x) - 6; x < int(centre.x) + 7; ++x) {
                float cover = fill(sdCircle(V2(x + 0.5f, y + 0.5f) - centre, 2.4f), 1.0f);
                V3& c = canvas[size_t(y) * kW + x];
                c = mix(c, rgb(0x9fe8ff) * (0.5f + 0.25f * i), cover);
            }
    }

    // Vignette.
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float u = (x + 0.5f) / kW - 0.5f, v = (y + 0.5f) / kH - 0.5f;
            float vig = 1.0f - 0.55f * smoothstep(0.25f, 0.75f, std::sqrt(u * u + v * v));
            img.set(x, y, canvas[size_t(y) * kW + x] * vig);
        }
    emit(out, "splash.bmp", FileFormat::Bmp8, resize(img, 1024, 512));
}

} // namespace gen
