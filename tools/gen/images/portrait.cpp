// The character "Quarm": a stylised head and shoulders built from signed
// distance shapes, sphere-traced and lit with a warm key, a cool fill and a
// cyan rim. Gives the portrait (quarm.tga), its darker twin for overlays and
// water (quarm_bg.bmp) and the raised hand (quarm-arm.tga).
#include "tools/gen/images/gen_images.h"

namespace gen {

namespace {

// ---- 3D distance helpers (y up, z towards the viewer) ----------------------

float sdSphere(V3 p, float r) { return length(p) - r; }
float sdEllipsoid(V3 p, V3 r) {
    float k0 = length(V3(p.x / r.x, p.y / r.y, p.z / r.z));
    float k1 = length(V3(p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z)));
    return k1 > 0.0f ? k0 * (k0 - 1.0f) / k1 : -std::min({r.x, r.y, r.z});
}
float sdCapsule(V3 p, V3 a, V3 b, float r) {
    V3 pa = p - a, ba = b - a;
    float h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}
V3 rotateZ(V3 p, float a) {
    float c = std::cos(a), s = std::sin(a);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}
V3 rotateX(V3 p, float a) {
    float c = std::cos(a), s = std::sin(a);
    return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

enum Surface { SURFACE_SKIN, SURFACE_EYE, SURFACE_CLOTH };

struct Sample {
    float d;
    Surface m;
};

// ---- the head --------------------------------------------------------------

const V3 kEyeCentre(0.30f, 0.10f, 0.64f); // right eye; the left mirrors it in x
constexpr float kEyeRadius = 0.17f;

float skinDistance(V3 p) {
    V3 s(std::fabs(p.x), p.y, p.z); // mirrored for paired features
    float d = sdEllipsoid(p - V3(0, 0.28f, -0.02f), V3(0.80f, 0.98f, 0.86f));
    d = smin(d, sdEllipsoid(p - V3(0, -0.30f, 0.14f), V3(0.60f, 0.62f, 0.68f)), 0.28f);
    d = smin(d, sdSphere(p - V3(0, -0.80f, 0.38f), 0.20f), 0.22f);
    d = smin(d, sdSphere(s - V3(0.40f, -0.14f, 0.50f), 0.22f), 0.18f); // cheekbones
    d = smin(d, sdCapsule(s, V3(0.04f, 0.36f, 0.78f), V3(0.50f, 0.40f, 0.58f), 0.085f), 0.12f); // brow
    // Brow ridges on the crown, the character's mark.
    for (int i = 0; i < 3; ++i) {
        float y = 0.78f + 0.16f * i;
        d = smin(d, sdCapsule(s, V3(0.0f, y + 0.04f, 0.66f - 0.2f * i), V3(0.36f, y - 0.06f, 0.42f - 0.2f * i), 0.05f),
                 0.08f);
    }
    // Eye sockets.
    d = smax(d, -sdSphere(s - V3(0.30f, 0.11f, 0.76f), 0.20f), 0.07f);
    // Nose: bridge, tip and wings.
    float nose = sdCapsule(p, V3(0, 0.22f, 0.82f), V3(0, -0.15f, 1.03f), 0.07f);
    nose = smin(nose, sdSphere(p - V3(0, -0.17f, 0.99f), 0.10f), 0.06f);
    nose = smin(nose, sdSphere(s - V3(0.09f, -0.22f, 0.90f), 0.07f), 0.05f);
    d = smin(d, nose, 0.08f);
    // Lips, then the mouth line carved as a gentle smile.
    d = smin(d, sdEllipsoid(p - V3(0, -0.42f, 0.80f), V3(0.22f, 0.06f, 0.10f)), 0.06f);
    d = smin(d, sdEllipsoid(p - V3(0, -0.55f, 0.78f), V3(0.19f, 0.07f, 0.10f)), 0.06f);
    float curve = p.y - (-0.485f + 0.45f * p.x * p.x);
    float slit = std::max(std::fabs(curve) - 0.014f, std::fabs(p.x) - 0.25f);
    slit = std::max(slit, 0.55f - p.z);
    d = smax(d, -slit, 0.025f);
    // Pointed ears, swept back.
    V3 e = rotateZ(s - V3(0.84f, 0.30f, -0.10f), 0.55f);
    e = rotateX(e, 0.45f);
    float ear = sdEllipsoid(e, V3(0.06f, 0.50f, 0.19f));
    d = smin(d, ear, 0.07f);
    // Neck.
    d = smin(d, sdCapsule(p, V3(0, -0.55f, -0.12f), V3(0, -1.7f, -0.22f), 0.34f), 0.16f);
    return d;
}

float clothDistance(V3 p) {
    float body = sdEllipsoid(p - V3(0, -2.15f, -0.3f), V3(1.55f, 0.80f, 0.78f));
    // A high collar round the neck.
    float collar = sdCapsule(p, V3(0, -1.15f, -0.2f), V3(0, -1.6f, -0.25f), 0.47f);
    collar = smax(collar, -sdCapsule(p, V3(0, -0.9f, -0.18f), V3(0, -1.7f, -0.22f), 0.38f), 0.03f);
    return smin(body, collar, 0.2f);
}

Sample headScene(V3 p) {
    V3 s(std::fabs(p.x), p.y, p.z);
    Sample r{skinDistance(p), SURFACE_SKIN};
    float eye = sdSphere(s - kEyeCentre, kEyeRadius);
    if (eye < r.d) r = {eye, SURFACE_EYE};
    float cloth = clothDistance(p);
    if (cloth < r.d) r = {cloth, SURFACE_CLOTH};
    return r;
}

V3 headNormal(V3 p) {
    const float e = 0.0015f;
    V3 n(headScene(p + V3(e, 0, 0)).d - headScene(p - V3(e, 0, 0)).d,
         headScene(p + V3(0, e, 0)).d - headScene(p - V3(0, e, 0)).d,
         headScene(p + V3(0, 0, e)).d - headScene(p - V3(0, 0, e)).d);
    return normalize(n);
}

float occlusion(V3 p, V3 n) {
    float occ = 0.0f, scale = 1.0f;
    for (int i = 1; i <= 5; ++i) {
        float h = 0.03f + 0.09f * i;
        occ += (h - headScene(p + n * h).d) * scale;
        scale *= 0.7f;
    }
    return clamp01(1.0f - 1.6f * occ);
}

float softShadow(V3 p, V3 l) {
    float res = 1.0f, t = 0.02f;
    for (int i = 0; i < 40 && t < 4.0f; ++i) {
        float h = headScene(p + l * t).d;
        res = std::min(res, 10.0f * h / t);
        if (res < 0.01f) return 0.0f;
        t += clampf(h, 0.02f, 0.25f);
    }
    return clamp01(res);
}

// Shading of a surface point seen along direction v (towards the eye).
V3 shadeHead(V3 p, V3 v, Surface m) {
    V3 n = headNormal(p);
    const V3 key = normalize(V3(-0.55f, 0.65f, 0.7f));
    const V3 fill = normalize(V3(0.8f, 0.05f, 0.45f));
    const V3 rim = normalize(V3(0.35f, 0.45f, -0.8f));
    float ao = occlusion(p, n);
    float sh = softShadow(p + n * 0.01f, key);
    float ndl = dot(n, key);
    float fres = std::pow(1.0f - clamp01(dot(n, v)), 3.0f);
    V3 h = normalize(key + v);
    V3 albedo;
    float spec = 0.0f, shininess = 24.0f;
    V3 emit(0, 0, 0);
    switch (m) {
    case SURFACE_SKIN: {
        // Mottled cool green skin, warmer at the lips and ear tips.
        float n1 = fbm(p.x * 3.0f + 5.0f, p.y * 3.0f + p.z * 2.0f, 256, 4, 301u);
        albedo = mix(rgb(0x7fae9c), rgb(0x9ccab4), 0.5f + 0.6f * n1);
        float lips = std::exp(-((p.y + 0.49f) * (p.y + 0.49f)) / 0.006f) * smoothstep(0.3f, 0.0f, std::fabs(p.x)) *
                     smoothstep(0.6f, 0.8f, p.z);
        albedo = mix(albedo, rgb(0x8a5a78), lips * 0.7f);
        float crown = smoothstep(0.7f, 1.1f, p.y);
        albedo = mix(albedo, rgb(0x5f8f8a), crown * 0.6f);
        spec = 0.25f;
        break;
    }
    case SURFACE_EYE: {
        V3 s(std::fabs(p.x), p.y, p.z);
        V3 dir = normalize(s - kEyeCentre);
        V3 look = normalize(V3(-0.12f, 0.02f, 1.0f));
        float a = std::acos(clampf(dot(dir, look), -1.0f, 1.0f));
        float iris = smoothstep(0.62f, 0.55f, a);
        float pupil = smoothstep(0.22f, 0.17f, std::fabs(dir.x - look.x) * 2.2f + std::fabs(dir.y) * 0.3f) *
                      smoothstep(0.5f, 0.4f, a);
        V3 sclera = rgb(0x1a1420);
        V3 irisCol = mix(rgb(0xffd070), rgb(0xff6a1a), smoothstep(0.1f, 0.55f, a));
        albedo = mix(sclera, irisCol, iris);
        albedo = mix(albedo, rgb(0x050305), pupil);
        emit = irisCol * (iris * (1.0f - pupil) * 0.9f);
        spec = 1.2f;
        shininess = 90.0f;
        break;
    }
    case SURFACE_CLOTH: {
        float folds = fbm(p.x * 2.5f, p.y * 6.0f, 256, 3, 321u);
        albedo = rgb(0x3a2456) * (0.85f + 0.3f * folds);
        // Gold trim along the collar's rim.
        float trim = smoothstep(0.03f, 0.0f, std::fabs(p.y + 1.13f)) * smoothstep(-0.6f, -0.3f, p.z - 0.0f);
        albedo = mix(albedo, rgb(0xd8a040), trim);
        spec = 0.15f + trim * 0.8f;
        break;
    }
    default:
        albedo = V3(0, 0, 0);
    }
    // Wrapped diffuse fakes light scattering under the skin.
    float wrap = m == SURFACE_SKIN ? 0.3f : 0.1f;
    float diffuse = clamp01((ndl + wrap) / (1.0f + wrap)) * (0.25f + 0.75f * sh);
    V3 c = albedo * rgb(0xffe6cc) * (diffuse * 1.25f);
    if (m == SURFACE_SKIN) c = c + rgb(0xc04030) * (clamp01(ndl + 0.35f) - clamp01(ndl)) * 0.35f * albedo.x;
    c = c + albedo * rgb(0x4060b0) * (clamp01(dot(n, fill)) * 0.55f);
    c = c + albedo * rgb(0x202840) * ao;
    c = c * (0.4f + 0.6f * ao);
    c = c + rgb(0xfff0dd) * (spec * std::pow(clamp01(dot(n, h)), shininess) * sh);
    c = c + rgb(0x60e0ff) * (fres * clamp01(dot(n, rim) + 0.6f) * 0.9f);
    if (m == SURFACE_SKIN) {
        // The carved mouth line stays dark whatever lights it.
        float curve = p.y - (-0.485f + 0.45f * p.x * p.x);
        float mouth = smoothstep(0.035f, 0.008f, std::fabs(curve)) * smoothstep(0.27f, 0.2f, std::fabs(p.x)) *
                      smoothstep(0.5f, 0.62f, p.z);
        c = c * (1.0f - 0.85f * mouth);
    }
    return c + emit;
}

V3 portraitBackground(float u, float v) {
    // u, v in [-1, 1]; v up.
    float r = std::sqrt(u * u + (v - 0.15f) * (v - 0.15f));
    V3 c = mix(rgb(0x2a1e5a), rgb(0x06040f), smoothstep(0.0f, 1.3f, r));
    float n = fbm(u * 2.0f + 3.0f, v * 2.0f, 256, 5, 311u);
    c = c + rgb(0x3050a0) * (smoothstep(0.0f, 0.8f, n) * 0.35f * (1.0f - smoothstep(0.3f, 1.4f, r)));
    // Soft rings behind the head.
    float ring = std::exp(-std::pow((r - 0.82f) / 0.05f, 2.0f)) * 0.12f + std::exp(-std::pow((r - 0.95f) / 0.015f, 2.0f)) * 0.1f;
    c = c + rgb(0x80c0ff) * ring;
    return c;
}

// Traces one camera ray; returns the colour and whether it hit the figure.
V3 traceHead(V3 origin, V3 dir, float u, float v, bool& hit) {
    hit = false;
    // Skip rays that miss the figure's bounding sphere.
    V3 centre(0, -0.7f, -0.1f);
    const float radius = 2.6f;
    V3 oc = origin - centre;
    float b = dot(oc, dir), c = dot(oc, oc) - radius * radius;
    float disc = b * b - c;
    if (disc < 0.0f) return portraitBackground(u, v);
    float t = std::max(0.0f, -b - std::sqrt(disc)), tEnd = -b + std::sqrt(disc);
    for (int i = 0; i < 160 && t < tEnd; ++i) {
        V3 p = origin + dir * t;
        Sample s = headScene(p);
        if (s.d < 0.0008f * t) {
            hit = true;
            return shadeHead(p, dir * -1.0f, s.m);
        }
        t += s.d * 0.9f;
    }
    return portraitBackground(u, v);
}

// Renders the portrait: one ray per pixel, then four more on pixels whose
// colour differs strongly from a neighbour's (silhouettes, the mouth line).
Image renderPortrait(int size) {
    const V3 eye(0.0f, -0.1f, 4.7f);
    const V3 target(0.0f, -0.32f, 0.0f);
    V3 fwd = normalize(target - eye);
    V3 right = normalize(cross(fwd, V3(0, 1, 0)));
    V3 up = cross(right, fwd);
    const float halfView = 0.40f; // tan of half the field of view
    auto shoot = [&](float px, float py, bool& hit) {
        float u = (px / size) * 2.0f - 1.0f, v = 1.0f - (py / size) * 2.0f;
        V3 dir = normalize(fwd + right * (u * halfView) + up * (v * halfView));
        return traceHead(eye, dir, u, v, hit);
    };
    Image img(size, size);
    std::vector<uint8_t> hits(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool hit;
            img.set(x, y, shoot(x + 0.5f, y + 0.5f, hit));
            hits[size_t(y) * size + x] = hit;
        }
    Image out = img;
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            V3 c = img.rgbAt(x, y);
            float diff = 0.0f;
            bool edge = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                V3 d = img.rgbAt(x + dx, y + dy) - c;
                diff = std::max(diff, std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
                edge |= hits[size_t(y + dy) * size + x + dx] != hits[size_t(y) * size + x];
            }
            if (!edge && diff < 0.25f) continue;
            V3 sum = c;
            static const float offs[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
            for (const auto& o : offs) {
                bool hit;
                sum = sum + shoot(x + o[0], y + o[1], hit);
            }
            out.set(x, y, sum / 5.0f);
        }
    return out;
}

// ---- the raised hand ---------------------------------------------------------

float sleeveDistance(V3 p) {
    // Open-ended tube with a flat top edge at y = -1.3.
    float side = std::sqrt(p.x * p.x + p.z * p.z) - 0.44f;
    return smax(side, p.y + 1.3f, 0.04f);
}

float handDistance(V3 p) {
    // Forearm rising from below, wrist, palm and five fingers, slightly spread.
    float d = sdCapsule(p, V3(0.05f, -3.2f, 0), V3(0.0f, -0.55f, 0), 0.34f);
    d = smin(d, sdEllipsoid(p - V3(0.0f, -0.05f, 0.0f), V3(0.42f, 0.46f, 0.16f)), 0.18f);
    struct Finger {
        float x, base, angle, length;
    };
    const Finger fingers[4] = {{-0.29f, 0.32f, 0.16f, 0.62f}, {-0.10f, 0.40f, 0.05f, 0.74f},
                               {0.10f, 0.40f, -0.05f, 0.70f}, {0.29f, 0.32f, -0.17f, 0.56f}};
    for (const Finger& f : fingers) {
        V3 a(f.x, f.base, 0.0f);
        V3 b = a + V3(-std::sin(f.angle), std::cos(f.angle), 0.0f) * f.length;
        float r = 0.085f;
        d = smin(d, sdCapsule(p, a, b, r), 0.06f);
    }
    // Thumb reaching out to the side.
    d = smin(d, sdCapsule(p, V3(0.34f, -0.22f, 0.05f), V3(0.62f, 0.18f, 0.1f), 0.1f), 0.1f);
    return std::min(d, sleeveDistance(p));
}

V3 handNormal(V3 p) {
    const float e = 0.002f;
    return normalize(V3(handDistance(p + V3(e, 0, 0)) - handDistance(p - V3(e, 0, 0)),
                        handDistance(p + V3(0, e, 0)) - handDistance(p - V3(0, e, 0)),
                        handDistance(p + V3(0, 0, e)) - handDistance(p - V3(0, 0, e))));
}

// The hand: 1 x 2 picture, colour and alpha; what lies outside the
// silhouette is transparent, and a dark rim marks the edge so the shape stays
// crisp where the show draws it with an alpha test instead of blending.
Image renderHand(int w, int h) {
    const int ss = 3;
    Image img(w, h, Rgba{0, 0, 0, 0});
    const V3 key = normalize(V3(-0.5f, 0.5f, 0.75f));
    const V3 rimDir = normalize(V3(0.6f, 0.3f, -0.7f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            V3 acc(0, 0, 0);
            float cover = 0.0f;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx) {
                    // Orthographic view: the picture spans x -0.85..0.85, y -2.2..1.2.
                    float u = (x + (sx + 0.5f) / ss) / w, v = (y + (sy + 0.5f) / ss) / h;
                    V3 o(-0.85f + 1.7f * u, 1.2f - 3.4f * v, 2.0f);
                    V3 dir(0, 0, -1);
                    float t = 0.0f;
                    bool hit = false;
                    for (int i = 0; i < 80 && t < 4.0f; ++i) {
                        float d = handDistance(o + dir * t);
                        if (d < 0.001f) {
                            hit = true;
                            break;
                        }
                        t += d;
                    }
                    if (!hit) continue;
                    V3 p = o + dir * t;
                    V3 n = handNormal(p);
                    float n1 = fbm(p.x * 4.0f, p.y * 4.0f, 256, 3, 401u);
                    V3 albedo = mix(rgb(0x7fae9c), rgb(0x9ccab4), 0.5f + 0.6f * n1);
                    if (sleeveDistance(p) < 0.01f) {
                        float folds = fbm(p.x * 3.0f, p.y * 5.0f, 256, 3, 321u);
                        albedo = rgb(0x4a2e6c) * (0.85f + 0.3f * folds);
                        // Gold cuff at the sleeve's end.
                        albedo = mix(albedo, rgb(0xe0a848), smoothstep(-1.48f, -1.44f, p.y));
                    }
                    float diff = clamp01((dot(n, key) + 0.3f) / 1.3f);
                    V3 c = albedo * (0.25f + 0.95f * diff);
                    c = c + rgb(0x60e0ff) * (std::pow(1.0f - clamp01(n.z), 2.5f) * clamp01(dot(n, rimDir) + 0.7f) * 0.8f);
                    // Fade the forearm into shadow towards the bottom edge.
                    c = c * (0.35f + 0.65f * smoothstep(-2.3f, -0.6f, p.y));
                    acc = acc + c;
                    cover += 1.0f;
                }
            if (cover == 0.0f) continue;
            V3 c = acc / cover;
            float a = cover / float(ss * ss);
            img.at(x, y) = {c.x, c.y, c.z, a};
        }
    // Darken the outermost pixels of the silhouette into an outline.
    Mask inside(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) inside.at(x, y) = img.at(x, y).a >= 0.5f ? 0.0f : 1.0f;
    Mask toEdge = distanceOutside(inside);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba& p = img.at(x, y);
            if (p.a <= 0.0f) continue;
            float k = smoothstep(0.5f, 2.0f, toEdge.at(x, y));
            float dark = 0.15f;
            p.r = mix(p.r * dark, p.r, k);
            p.g = mix(p.g * dark, p.g, k);
            p.b = mix(p.b * dark, p.b, k);
        }
    return img;
}

} // namespace

void generatePortrait(Output& out) {
    Image portrait = renderPortrait(512);
    emit(out, "portrait/quarm.tga", FileFormat::Tga24, portrait);

    // The darker twin: dimmed, cooler and with a heavier vignette, so it can
    // lie over everything at half strength and tint the water.
    Image dark(portrait.width, portrait.height);
    for (int y = 0; y < portrait.height; ++y)
        for (int x = 0; x < portrait.width; ++x) {
            V3 c = portrait.rgbAt(x, y);
            float lum = 0.3f * c.x + 0.55f * c.y + 0.15f * c.z;
            V3 orig = c;
            c = mix(c, V3(lum, lum, lum), 0.35f) * V3(0.55f, 0.62f, 0.85f);
            // The eyes keep their glow.
            c = mix(c, orig * 1.1f, smoothstep(0.35f, 0.7f, orig.x - orig.z));
            float u = (x + 0.5f) / portrait.width - 0.5f, v = (y + 0.5f) / portrait.height - 0.5f;
            c = c * (1.0f - 0.7f * smoothstep(0.2f, 0.72f, std::sqrt(u * u + v * v)));
            dark.set(x, y, c * 0.62f);
        }
    emit(out, "portrait/quarm_bg.bmp", FileFormat::Bmp24, dark);

    emit(out, "portrait/quarm-arm.tga", FileFormat::Tga32, renderHand(128, 256));
}

} // namespace gen
