// Flat art drawn over the scenes: the tunnel's screen frame, the data
// scene's letterbox bars and caption arrow, the sprite glows and the emblem
// that the greetings build from sprites.
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

// Bevel shading of a raised shape given by its distance field d(p) in
// pixels (negative inside): on the rim of width bevel the surface slopes
// down to the edge, lit from the top left (picture y grows downwards).
// Returns -1 (facing away) .. 1 (facing the light); 0 on the flat top.
template <typename Dist>
float bevelLight(Dist d, V2 p, float bevel) {
    const float e = 0.75f;
    V2 g(d(p + V2(e, 0)) - d(p - V2(e, 0)), d(p + V2(0, e)) - d(p - V2(0, e)));
    float gl = length(g);
    if (gl <= 0.0f) return 0.0f;
    float rim = smoothstep(-bevel, -bevel * 0.6f, d(p));
    return rim * dot(g * (1.0f / gl), normalize(V2(-1.0f, -1.2f)));
}

// ---- frame.tga ---------------------------------------------------------------

// Designed in the 800 x 600 screen space and stored at 512 x 512.
Image screenFrame() {
    const int size = 512;
    const float sx = 800.0f / size, sy = 600.0f / size;
    const float px = 1.4f; // one texel in screen pixels, about
    // Depth into the border in screen pixels: negative over the open centre.
    auto depthAt = [](V2 p) { return sdRoundBox(p - V2(400, 300), {356, 258}, 34); };
    auto borderShape = [&](V2 p) { return -depthAt(p); };
    auto lipShape = [&](V2 p) { return -depthAt(p) + 16.0f; }; // the raised outer plate
    Image img(size, size, Rgba{0, 0, 0, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p((x + 0.5f) * sx, (y + 0.5f) * sy);
            float depth = depthAt(p);
            float border = fill(-depth, px);
            // Soft shadow thrown inwards onto the picture.
            float shade = (1.0f - smoothstep(0.0f, 28.0f, -depth)) * 0.6f;
            if (border <= 0.0f) {
                img.at(x, y) = {0, 0, 0, shade};
                continue;
            }
            float n = fbm(p.x / 40.0f, p.y / 40.0f, 64, 4, 501u);
            V3 metal = mix(rgb(0x1c2230), rgb(0x36405a), 0.5f + 0.5f * n);
            bool horizontalEdge = std::fabs(p.y - 300.0f) - 256.0f > std::fabs(p.x - 400.0f) - 354.0f;
            // Brushed streaks along the edge.
            float streak = horizontalEdge ? perlin(p.x / 60.0f, p.y / 1.5f, 512, 502u)
                                          : perlin(p.x / 1.5f, p.y / 60.0f, 512, 503u);
            metal = metal * (0.9f + 0.2f * streak);
            // Outer plate, raised, with its own bevel; then the sunken lip
            // next to the picture with a bevel into the centre.
            float plate = smoothstep(15.0f, 17.0f, depth);
            float plateLight = bevelLight(lipShape, p, 6.0f);
            float lipLight = bevelLight(borderShape, p, 10.0f);
            V3 c = mix(metal * (0.75f + 0.8f * lipLight) * 0.8f, metal * (1.0f + 0.9f * plateLight), plate);
            // Glowing line along the picture's edge.
            float glow = std::exp(-std::pow((depth - 2.5f) / 1.4f, 2.0f));
            c = c + rgb(0x40d8ff) * (glow * 0.9f);
            // Tick marks on the lip every 40 pixels.
            float tx = wrapf(p.x - 400.0f, 40.0f), ty = wrapf(p.y - 300.0f, 40.0f);
            float t = horizontalEdge ? std::min(tx, 40.0f - tx) : std::min(ty, 40.0f - ty);
            float tick = (1.0f - smoothstep(0.6f, 1.6f, t)) * smoothstep(6.0f, 7.0f, depth) *
                         smoothstep(13.0f, 12.0f, depth);
            c = c + rgb(0x70c8ff) * (tick * 0.7f);
            // Rivets in the corners of the plate.
            for (float cxr : {24.0f, 776.0f})
                for (float cyr : {22.0f, 578.0f}) {
                    V2 dr = p - V2(cxr, cyr);
                    float r = length(dr);
                    float rivet = fill(r - 6.5f, px);
                    float lit = clamp01(0.5f - (dr.x + dr.y) / 12.0f);
                    c = c * (1.0f - 0.6f * (fill(r - 9.0f, px * 2.0f) - rivet)); // shadow ring
                    c = mix(c, rgb(0x9aa4ba) * (0.4f + 0.9f * lit), rivet);
                }
            // Amber corner brackets on the plate.
            float bx = std::fabs(p.x - 400.0f) - 360.0f, by = std::fabs(p.y - 300.0f) - 262.0f;
            float arm = std::min(sdBox(V2(bx + 14.0f, by - 4.0f), {20.0f, 2.0f}), sdBox(V2(bx - 4.0f, by + 14.0f), {2.0f, 20.0f}));
            c = mix(c, rgb(0xffb040), fill(arm, px) * 0.9f);
            V3 o = c * border;
            img.at(x, y) = {o.x, o.y, o.z, mix(shade, 1.0f, border)};
        }
    return img;
}

// ---- blue_frame.tga ------------------------------------------------------------

// A letterbox bar drawn 800 x 20 on screen, stored 512 x 32. The picture's
// bottom row is the edge that faces the scene.
Image blueBar() {
    const int w = 512, h = 32;
    const float sx = 800.0f / w, sy = 20.0f / h;
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V2 p((x + 0.5f) * sx, (y + 0.5f) * sy); // screen pixels; y 0 outer, 20 inner
            float v = p.y / 20.0f;
            // A rounded bar: bright highlight a third of the way down.
            float profile = 0.35f + 0.9f * std::exp(-std::pow((v - 0.32f) / 0.22f, 2.0f)) - 0.25f * v;
            float brushed = 0.92f + 0.08f * perlin(p.x / 80.0f, p.y * 3.0f, 64, 601u) +
                            0.05f * perlin(p.x / 3.0f, p.y * 2.0f, 512, 602u);
            V3 c = mix(rgb(0x0a1a4a), rgb(0x4a8cff), clamp01(profile)) * brushed;
            c = c + rgb(0xd8ecff) * (std::exp(-std::pow((v - 0.3f) / 0.06f, 2.0f)) * 0.45f);
            // Grooves at both edges and a glowing line on the scene side.
            c = c * (1.0f - 0.6f * std::exp(-std::pow((p.y - 1.0f) / 0.9f, 2.0f)));
            c = c * (1.0f - 0.5f * std::exp(-std::pow((p.y - 16.0f) / 0.8f, 2.0f)));
            c = c + rgb(0x50e8ff) * (std::exp(-std::pow((p.y - 18.4f) / 0.9f, 2.0f)) * 0.9f);
            // Segment joints every 100 screen pixels, with a bolt beside each.
            float jx = wrapf(p.x + 50.0f, 100.0f);
            float joint = std::exp(-std::pow((jx - 50.0f) / 0.8f, 2.0f));
            c = c * (1.0f - 0.55f * joint * smoothstep(16.0f, 14.0f, p.y));
            for (float side : {-8.0f, 8.0f}) {
                float r = length(V2(jx - 50.0f - side, p.y - 8.0f));
                float bolt = fill(r - 2.6f, 0.8f);
                V3 bc = rgb(0xb0c8ff) * (0.5f + 0.7f * clamp01((-(jx - 50.0f - side) - (p.y - 8.0f)) / 4.0f + 0.5f));
                c = mix(c, bc, bolt);
            }
            img.set(x, y, c);
        }
    return img;
}

// ---- pil.tga -------------------------------------------------------------------

// An arrow pointing right: a light bevelled body (the caption colour tints
// it), a dark outline and transparency around it.
Image arrow() {
    const int size = 128;
    auto shape = [](V2 p) {
        float shaft = sdRoundBox(p - V2(46, 64), {34, 13}, 4);
        // Head: a triangle with its tip at x = 118.
        V2 q = p - V2(118, 64);
        q.y = std::fabs(q.y);
        float head = std::max(dot(q, normalize(V2(0.62f, 1.0f))), -(p.x - 70.0f));
        return std::min(shaft, head - 0.0f);
    };
    Image img(size, size, Rgba{0, 0, 0, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p(x + 0.5f, y + 0.5f);
            float d = shape(p);
            float body = fill(d, 1.0f);
            float outline = fill(d - 3.0f, 1.0f);
            float shadow = fill(shape(p - V2(3, 4)) - 2.0f, 6.0f) * 0.5f;
            float a = std::max({body, outline, shadow});
            if (a <= 0.0f) continue;
            float light = bevelLight(shape, p, 7.0f);
            float inner = smoothstep(-30.0f, 0.0f, d);
            V3 c = V3(1, 1, 1) * clampf(0.78f + 0.7f * light - 0.25f * (1.0f - inner) + 0.1f * (1.0f - p.y / 64.0f), 0.2f, 1.0f);
            c = mix(rgb(0x101010), c, body);
            img.at(x, y) = {c.x, c.y, c.z, a};
        }
    return img;
}

// ---- glows ---------------------------------------------------------------------

// Radial falloff that reaches exactly 0 at the image edge; r in [0, 1].
float glowProfile(float r) {
    float edge = 1.0f - smoothstep(0.55f, 1.0f, r);
    return (0.85f * std::exp(-r * r * 9.0f) + 0.25f * std::exp(-r * r * 2.5f)) * edge;
}

Image glowOnBlack() {
    const int size = 64;
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float r = length(V2(x + 0.5f - 32.0f, y + 0.5f - 32.0f)) / 32.0f;
            float g = glowProfile(r);
            img.set(x, y, V3(g, g, g) + V3(1, 1, 1) * (0.6f * std::exp(-r * r * 60.0f)));
        }
    return img;
}

Image glowWithAlpha() {
    const int size = 64;
    Image img(size, size, Rgba{1, 1, 1, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float r = length(V2(x + 0.5f - 32.0f, y + 0.5f - 32.0f)) / 32.0f;
            float a = clamp01(glowProfile(r) + 0.5f * std::exp(-r * r * 50.0f));
            // White core shading to a warm rim, so tinted fireflies keep a hot centre.
            V3 c = mix(V3(1.0f, 0.92f, 0.75f), V3(1, 1, 1), std::exp(-r * r * 20.0f));
            img.at(x, y) = {c.x, c.y, c.z, a};
        }
    return img;
}

// ---- partmap1.tga -----------------------------------------------------------------

// A 48 x 48 emblem, symmetric about both axes so that it reads the same
// whichever way the sprite grid is laid out: a ring in a cyan-to-violet
// gradient round an eight-pointed golden star with a white heart. Pixels
// outside the emblem have alpha 0 and so make no sprite.
Image emblem() {
    const int size = 48;
    Image img(size, size, Rgba{0, 0, 0, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            V2 p(x + 0.5f - 24.0f, y + 0.5f - 24.0f);
            float r = length(p);
            float a = std::atan2(p.y, p.x);
            V3 c(0, 0, 0);
            float alpha = 0.0f;
            // Outer ring.
            float ring = fill(std::fabs(r - 20.0f) - 2.6f, 1.0f);
            if (ring > 0.0f) {
                float t = 0.5f + 0.5f * std::cos(2.0f * a); // symmetric in both axes
                c = mix(rgb(0x30e8ff), rgb(0xb040ff), t);
                alpha = ring;
            }
            // Dim blue field between ring and star.
            if (r < 17.0f && alpha == 0.0f) {
                c = mix(rgb(0x1030a0), rgb(0x0a1450), r / 17.0f);
                alpha = 0.45f;
            }
            // Eight-pointed star: long rays on the axes, short ones between.
            float longRays = std::pow(std::fabs(std::cos(2.0f * a)), 8.0f);
            float shortRays = std::pow(std::fabs(std::sin(2.0f * a)), 8.0f);
            float starR = 6.0f + 9.5f * longRays + 5.0f * shortRays;
            float star = fill(r - starR, 1.0f);
            if (star > 0.0f) {
                V3 sc = mix(rgb(0xfff0a0), rgb(0xff8a20), clamp01(r / 15.0f));
                c = mix(c, sc, star);
                alpha = std::max(alpha, star);
            }
            float heart = fill(r - 3.5f, 1.0f);
            c = mix(c, V3(1, 1, 1), heart);
            img.at(x, y) = {c.x, c.y, c.z, alpha};
        }
    return img;
}

} // namespace

void generateOverlays(Output& out) {
    emit(out, "frame.tga", FileFormat::Tga32, screenFrame());
    emit(out, "blue_frame.tga", FileFormat::Tga24, blueBar());
    emit(out, "pil.tga", FileFormat::Tga32, arrow());
    emit(out, "particle01.bmp", FileFormat::Bmp24, glowOnBlack());
    emit(out, "particle03.tga", FileFormat::Tga32, glowWithAlpha());
    emit(out, "partmap1.tga", FileFormat::Tga32, emblem());
}

} // namespace gen
