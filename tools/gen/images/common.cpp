// Noise, image helpers and resampling for the picture generators.
#include "tools/gen/images/gen_images.h"

#include <cassert>

namespace gen {

// Blends between evenly spaced colour stops. With three stops, t = 0.75 gives f = 1.5, halfway
// between stops 1 and 2.
V3 ramp(const std::vector<V3>& stops, float t) {
    assert(!stops.empty());
    if (stops.size() == 1) return stops[0];
    float f = clamp01(t) * float(stops.size() - 1);
    // The cap keeps i + 1 valid at t = 1, where the fraction becomes 1 and yields the last stop
    // exactly.
    int i = std::min(int(f), int(stops.size()) - 2);
    return mix(stops[i], stops[i + 1], f - float(i));
}

// Mixes a lattice point and a seed into 32 bits with wrapping unsigned arithmetic, so equal inputs
// give equal noise in each run. The rotation between x and y makes their order matter.
uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u;
    h ^= uint32_t(x) * 0x85EBCA77u;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

namespace {
// Sixteen unit gradients round the circle.
struct GradientTable {
    V2 g[16];
    GradientTable() {
        for (int i = 0; i < 16; ++i) g[i] = V2(std::cos(i * kPi / 8.0f), std::sin(i * kPi / 8.0f));
    }
};
const GradientTable gradients;

// Has zero first and second derivatives at 0 and 1, so the noise shows no creases along lattice
// lines.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Dot product of the corner's gradient with the offset from that corner. Wrapping the lattice
// indices before hashing gives both edges of a tile the same gradients, which makes the noise
// repeat without a seam.
float corner(int ix, int iy, int periodX, int periodY, uint32_t seed, float dx, float dy) {
    V2 g = gradients.g[hash2(wrapi(ix, periodX), wrapi(iy, periodY), seed) & 15];
    return g.x * dx + g.y * dy;
}
} // namespace

float perlin(float x, float y, int period, uint32_t seed) { return perlin2(x, y, period, period, seed); }

float perlin2(float x, float y, int periodX, int periodY, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float dx = x - fx, dy = y - fy;
    float n00 = corner(ix, iy, periodX, periodY, seed, dx, dy);
    float n10 = corner(ix + 1, iy, periodX, periodY, seed, dx - 1.0f, dy);
    float n01 = corner(ix, iy + 1, periodX, periodY, seed, dx, dy - 1.0f);
    float n11 = corner(ix + 1, iy + 1, periodX, periodY, seed, dx - 1.0f, dy - 1.0f);
    float u = fade(dx), v = fade(dy);
    // With unit gradients the blend peaks near 0.707, at a cell's centre; 1.41 stretches that to
    // about -1..1.
    return 1.41f * mix(mix(n00, n10, u), mix(n01, n11, u), v);
}

float fbm(float x, float y, int period, int octaves, uint32_t seed, float gain) {
    return fbm2(x, y, period, period, octaves, seed, gain);
}

// Sums octaves of doubling frequency. The periods double along with the coordinates, so each
// octave still repeats over the same tile. Dividing by the summed amplitudes keeps the range of a
// single octave: a gain of 0.5 over three octaves divides by 1.75.
float fbm2(float x, float y, int periodX, int periodY, int octaves, uint32_t seed, float gain) {
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * perlin2(x, y, periodX, periodY, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= gain;
        x *= 2.0f;
        y *= 2.0f;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

// Finds the distances to the nearest and second nearest feature points, one per cell, among the 3
// x 3 cells round the position. cellX and cellY name the wrapped cell of the nearest point.
Cellular cellular(float x, float y, int period, uint32_t seed, float jitter) {
    int cx = int(std::floor(x)), cy = int(std::floor(y));
    Cellular r{1e9f, 1e9f, 0, 0};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            int wx = wrapi(gx, period), wy = wrapi(gy, period);
            // The jitter is hashed from the wrapped cell but added to the unwrapped one, so points
            // repeat across the tile edge while distances stay correct there. Jitter 0 puts each
            // point at its cell's centre.
            float px = gx + 0.5f + jitter * (hashUnit(wx, wy, seed) - 0.5f);
            float py = gy + 0.5f + jitter * (hashUnit(wx, wy, seed + 7u) - 0.5f);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < r.f1) {
                // The old nearest becomes the second nearest, so this must come before f1 is
                // overwritten.
                r.f2 = r.f1;
                r.f1 = d;
                r.cellX = wx;
                r.cellY = wy;
            } else if (d < r.f2) {
                r.f2 = d;
            }
        }
    return r;
}

Rgba Image::sample(float x, float y, bool wrap) const {
    // Pixel centres lie at half coordinates: x = 0.5 reads column 0 unblended, and x = 1.0 mixes
    // columns 0 and 1 equally.
    x -= 0.5f;
    y -= 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy);
    float tx = x - fx, ty = y - fy;
    auto px = [&](int i, int j) -> const Rgba& {
        if (wrap) {
            i = wrapi(i, width);
            j = wrapi(j, height);
        } else {
            i = std::clamp(i, 0, width - 1);
            j = std::clamp(j, 0, height - 1);
        }
        return at(i, j);
    };
    const Rgba &a = px(x0, y0), &b = px(x0 + 1, y0), &c = px(x0, y0 + 1), &d = px(x0 + 1, y0 + 1);
    auto lerp2 = [&](float va, float vb, float vc, float vd) { return mix(mix(va, vb, tx), mix(vc, vd, tx), ty); };
    return {lerp2(a.r, b.r, c.r, d.r), lerp2(a.g, b.g, c.g, d.g), lerp2(a.b, b.b, c.b, d.b),
            lerp2(a.a, b.a, c.a, d.a)};
}

float Mask::sample(float x, float y) const {
    x -= 0.5f;
    y -= 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    int x0 = int(fx), y0 = int(fy);
    float tx = x - fx, ty = y - fy;
    // Near the borders these indices can be -1 or the mask's size, so get, not at, has to be used
    // here.
    return mix(mix(get(x0, y0), get(x0 + 1, y0), tx), mix(get(x0, y0 + 1), get(x0 + 1, y0 + 1), tx), ty);
}

namespace {
// One box pass along a line of n values read and written with a stride.
void boxLine(float* v, int n, int stride, int radius, bool wrap, std::vector<float>& tmp) {
    // The line is overwritten in place, so the window must read from this copy of the old values.
    tmp.resize(n);
    for (int i = 0; i < n; ++i) tmp[i] = v[size_t(i) * stride];
    auto get = [&](int i) { return wrap ? tmp[wrapi(i, n)] : tmp[std::clamp(i, 0, n - 1)]; };
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) sum += get(i);
    float inv = 1.0f / float(2 * radius + 1);
    for (int i = 0; i < n; ++i) {
        v[size_t(i) * stride] = sum * inv;
        // Slides the window by one: with radius 1, moving on from i = 0 adds value 2 and drops
        // value -1. The cost per value does not depend on the radius, but rounding errors carry
        // along the line.
        sum += get(i + radius + 1) - get(i - radius);
    }
}
} // namespace

// Three box passes come close to a Gaussian. Each pass spreads values by radius pixels, so radius
// 2 reaches 6 pixels along each axis.
void blur(Mask& m, int radius, bool wrap) {
    if (radius <= 0) return;
    std::vector<float> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < m.height; ++y) boxLine(&m.at(0, y), m.width, 1, radius, wrap, tmp);
        for (int x = 0; x < m.width; ++x) boxLine(&m.at(x, 0), m.height, m.width, radius, wrap, tmp);
    }
}

namespace {
// Finite on purpose: distance1d subtracts such values from each other, and infinities would give
// NaN.
constexpr double kFar = 1e20; // squared distance of a pixel with no seed

// Felzenszwalb's 1D squared distance transform of f (n values) into d.
void distance1d(const double* f, int n, double* d, std::vector<int>& v, std::vector<double>& z) {
    v.assign(n, 0);
    z.assign(n + 1, 0.0);
    // Builds the lower envelope of the parabolas f[p] + (x - p)^2: v[0..k] holds their positions
    // from left to right, and parabola v[k] is lowest between z[k] and z[k + 1].
    int k = 0;
    z[0] = -kFar * 4;
    z[1] = kFar * 4;
    for (int q = 1; q < n; ++q) {
        double s;
        for (;;) {
            int p = v[k];
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * (q - p));
            if (s > z[k] || k == 0) break;
            // The new parabola undercuts the last one over its whole stretch, so that one is
            // dropped and the one before it tried.
            --k;
        }
        if (s <= z[k]) { // k == 0: q replaces the only parabola
            v[0] = q;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFar * 4;
    }
    // Reads the envelope from left to right. For f = {0, kFar, kFar, 0} the parabolas at 0 and 3
    // remain and meet at 1.5, giving d = {0, 1, 1, 0}.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < double(q)) ++k;
        double dq = double(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}
} // namespace

// Euclidean distance in pixels from each pixel to the nearest one with coverage of at least 0.5,
// which itself gets 0. Squared distances split by axis, so a pass over the columns followed by one
// over the rows is exact; the root is taken last. A mask with no such pixel yields 1e6 everywhere.
Mask distanceOutside(const Mask& m) {
    int w = m.width, h = m.height;
    std::vector<double> grid(size_t(w) * h);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = m.values[i] >= 0.5f ? 0.0 : kFar;
    std::vector<int> v;
    std::vector<double> z, col(std::max(w, h)), out(std::max(w, h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) col[y] = grid[size_t(y) * w + x];
        distance1d(col.data(), h, out.data(), v, z);
        for (int y = 0; y < h; ++y) grid[size_t(y) * w + x] = out[y];
    }
    Mask result(w, h);
    for (int y = 0; y < h; ++y) {
        distance1d(&grid[size_t(y) * w], w, out.data(), v, z);
        for (int x = 0; x < w; ++x) result.at(x, y) = out[x] >= kFar ? 1e6f : float(std::sqrt(out[x]));
    }
    return result;
}

namespace {
// Resamples n source values into m: box average when shrinking, linear
// interpolation when growing.
struct Tap {
    // Already clamped to the source, so resize can use it unchecked.
    int index;
    float weight;
};
std::vector<std::vector<Tap>> resampleTaps(int n, int m) {
    std::vector<std::vector<Tap>> taps(m);
    float scale = float(n) / float(m);
    for (int i = 0; i < m; ++i) {
        if (scale > 1.0f) {
            float a = i * scale, b = (i + 1) * scale;
            for (int s = int(a); s < n && float(s) < b; ++s) {
                // The part of source pixel s covered by the target pixel. Going from 3 to 2,
                // target 0 spans 0..1.5 and weighs pixels 0 and 1 by 2/3 and 1/3.
                float w = std::min(b, float(s + 1)) - std::max(a, float(s));
                if (w > 0.0f) taps[i].push_back({s, w / scale});
            }
        } else {
            // Aligns pixel centres. Going from 2 to 4, target 1 gives c = 0.25, so weights 0.75
            // and 0.25; target 0 gives c = -0.25, and clamping sends both taps to pixel 0. Equal
            // sizes copy the values.
            float c = (i + 0.5f) * scale - 0.5f;
            int s0 = int(std::floor(c));
            float t = c - float(s0);
            taps[i].push_back({std::clamp(s0, 0, n - 1), 1.0f - t});
            taps[i].push_back({std::clamp(s0 + 1, 0, n - 1), t});
        }
    }
    return taps;
}
} // namespace

// Resamples across into mid, then down into dst, so the taps are worked out once per column and
// once per row. The four channels are averaged independently, alpha included.
Image resize(const Image& src, int w, int h) {
    auto tx = resampleTaps(src.width, w);
    auto ty = resampleTaps(src.height, h);
    Image mid(w, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba acc{0, 0, 0, 0};
            for (const Tap& t : tx[x]) {
                const Rgba& p = src.at(t.index, y);
                acc.r += p.r * t.weight;
                acc.g += p.g * t.weight;
                acc.b += p.b * t.weight;
                acc.a += p.a * t.weight;
            }
            mid.at(x, y) = acc;
        }
    Image dst(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba acc{0, 0, 0, 0};
            for (const Tap& t : ty[y]) {
                const Rgba& p = mid.at(x, t.index);
                acc.r += p.r * t.weight;
                acc.g += p.g * t.weight;
                acc.b += p.b * t.weight;
                acc.a += p.a * t.weight;
            }
            dst.at(x, y) = acc;
        }
    return dst;
}

} // namespace gen
