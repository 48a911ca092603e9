// Mesh primitives. Each primitive adds its points in its own frame and
// orients every triangle by an outward hint, so winding never depends on
// the order in which a primitive happens to walk its surface.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

#include <cmath>

namespace scenegen {

// ---- Small math -------------------------------------------------------------

Vec3 normalized(const Vec3& v) {
    float len = length(v);
    // A zero-length vector comes back as zero instead of dividing by zero; addTube relies on this
    // when neighbouring points coincide.
    return len > 0 ? v / len : Vec3(0, 0, 0);
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Mat4 rotateX(float angle) { return rotationAxisAngle(Vec3(1, 0, 0), angle); }
Mat4 rotateY(float angle) { return rotationAxisAngle(Vec3(0, 1, 0), angle); }
Mat4 rotateZ(float angle) { return rotationAxisAngle(Vec3(0, 0, 1), angle); }

Mat4 aim(const Vec3& eye, const Vec3& target) { return lookAt(eye, target); }

// Scalar triple product of the first three axes, so translation plays no part. It is negative when
// the matrix mirrors, for instance a scale of -1 along x alone.
float determinant3(const Mat4& m) { return dot(cross(m.axis(0), m.axis(1)), m.axis(2)); }

float random01() { return float(randomInt()) / 32767.0f; }
float randomRange(float low, float high) { return low + (high - low) * random01(); }

// ---- MeshBuilder ------------------------------------------------------------

void MeshBuilder::begin(const Mat4& m) {
    // The previous primitive must be placed before placement_ is overwritten, or its points would
    // get the new primitive's matrix.
    finishPrimitive();
    placement_ = m;
    // Everything from these two marks to the end of the arrays belongs to the new primitive;
    // finishPrimitive() touches only that range.
    primitiveVertex_ = mesh_.positions.size();
    primitiveFace_ = mesh_.faces.size();
    inPrimitive_ = true;
}

// Returns an index into the whole mesh, not into the primitive, so faces can store it as is. The
// point stays in the primitive's own frame until finishPrimitive(), which is why outward hints are
// given in that frame too.
int MeshBuilder::point(const Vec3& p) {
    mesh_.positions.push_back(p);
    return int(mesh_.positions.size()) - 1;
}

// The kept order makes cross(c - a, b - a) point along the hint, which is clockwise seen from
// outside in right-handed axes. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and outward = (0,0,1)
// the cross product is (0,0,-1), so b and c swap. Only the sign of the dot product counts, so the
// hint needs no particular length.
void MeshBuilder::triangle(int a, int b, int c, Vec2 ua, Vec2 ub, Vec2 uc, const Vec3& outward) {
    const Vec3& pa = mesh_.positions[size_t(a)];
    Vec3 n = cross(mesh_.positions[size_t(c)] - pa, mesh_.positions[size_t(b)] - pa);
    float len = length(n);
    float scale = length(mesh_.positions[size_t(b)] - pa) + length(mesh_.positions[size_t(c)] - pa);
    // Drops triangles with next to no area. Both sides grow with the square of the size, so the
    // test is the same for tiny and huge meshes: legs of 1 at a right angle give 1 against 4e-6.
    // Writing it as a negated "greater" also rejects NaN and the case where all three points
    // coincide.
    if (!(len > 1e-6f * scale * scale)) return;
    if (dot(n, outward) < 0) {
        std::swap(b, c);
        std::swap(ub, uc);
    }
    Face f;
    f.a = a;
    f.b = b;
    f.c = c;
    // Texture coordinates belong to the face corner, not to the point, so two faces sharing a
    // point at a seam can give it different values.
    f.uvA[0] = ua.x, f.uvA[1] = ua.y;
    f.uvB[0] = ub.x, f.uvB[1] = ub.y;
    f.uvC[0] = uc.x, f.uvC[1] = uc.y;
    mesh_.faces.push_back(f);
}

// Splits along a-c and orients each half by itself. Where two corners coincide, as at a pole, one
// half is dropped and the other still closes the surface.
void MeshBuilder::quad(int a, int b, int c, int d, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud, const Vec3& outward) {
    triangle(a, b, c, ua, ub, uc, outward);
    triangle(a, c, d, ua, uc, ud, outward);
}

// Places the primitive's points; a mirroring placement turns its faces.
void MeshBuilder::finishPrimitive() {
    // Both begin() and take() call this, so the flag keeps a primitive from being transformed
    // twice.
    if (!inPrimitive_) return;
    for (size_t i = primitiveVertex_; i < mesh_.positions.size(); ++i)
        mesh_.positions[i] = transformPoint(placement_, mesh_.positions[i]);
    // Faces were oriented before placement, and a reflection reverses their winding. Swapping b
    // and c, with their texture coordinates, puts it back.
    if (determinant3(placement_) < 0) {
        for (size_t i = primitiveFace_; i < mesh_.faces.size(); ++i) {
            Face& f = mesh_.faces[i];
            std::swap(f.b, f.c);
            for (int k = 0; k < 2; ++k)
                std::swap(f.uvB[k], f.uvC[k]);
        }
    }
    inPrimitive_ = false;
}

MeshData MeshBuilder::take() {
    finishPrimitive();
    MeshData out = std::move(mesh_);
    // A moved-from mesh has no guaranteed contents; a fresh one makes the next point() start again
    // at index 0.
    mesh_ = MeshData();
    return out;
}

// ---- Primitives -------------------------------------------------------------

void addSurface(MeshBuilder& b, const Mat4& m, int nu, int nv, bool wrapS, bool wrapT,
                const std::function<Vec3(float s, float t)>& position,
                const std::function<Vec3(float s, float t, const Vec3& p)>& outward,
                const std::function<Vec2(float s, float t)>& uv) {
    b.begin(m);
    // A wrapped direction has no separate last column, since it would repeat the first: nu = 8
    // gives 8 columns when wrapped and 9 when open. Both nu and nv are divisors and must be
    // positive.
    const int columns = wrapS ? nu : nu + 1;
    const int rows = wrapT ? nv : nv + 1;
    std::vector<int> index(size_t(columns * rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            index[size_t(j * columns + i)] = b.point(position(float(i) / nu, float(j) / nv));
    // The modulo leads the last cell of a wrapped direction back to column or row 0; in an open
    // direction it changes nothing.
    auto at = [&](int i, int j) { return index[size_t((j % rows) * columns + (i % columns))]; };
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            // s1 and t1 reach 1 in the last cell even where the points wrap to 0, so the texture
            // runs on to its end there instead of racing backwards across one cell.
            float s0 = float(i) / nu, s1 = float(i + 1) / nu, t0 = float(j) / nv, t1 = float(j + 1) / nv;
            float sc = (s0 + s1) / 2, tc = (t0 + t1) / 2;
            // The hint is taken at the cell's middle on the true surface, so it doesn't hang on a
            // corner that may sit on a pole.
            Vec3 hint = outward(sc, tc, position(sc, tc));
            b.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), uv(s0, t0), uv(s1, t0), uv(s1, t1),
                   uv(s0, t1), hint);
        }
    }
}

void addBox(MeshBuilder& b, const Mat4& m, const Vec3& size, float uvPerUnit) {
    b.begin(m);
    const Vec3 h = size * 0.5f;
    // Normal, then the in-plane axes that u and v follow.
    const struct {
        Vec3 n, u, v;
    } faces[6] = {
        {Vec3(1, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0)}, {Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},  {Vec3(0, 0, -1), Vec3(-1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, -1)}, {Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)},
    };
    // The absolute value keeps the half extent positive for axes such as (0,0,-1); a negative one
    // would turn du around and make the texture span negative.
    auto component = [](const Vec3& axis, const Vec3& v) { return std::fabs(dot(axis, v)); };
    for (const auto& f : faces) {
        Vec3 centre(f.n.x * h.x, f.n.y * h.y, f.n.z * h.z);
        float hu = component(f.u, h), hv = component(f.v, h);
        Vec3 du = f.u * hu, dv = f.v * hv;
        // Each face gets four points of its own, 24 for the box, so no point is shared across an
        // edge.
        int p[4] = {b.point(centre - du - dv), b.point(centre + du - dv), b.point(centre + du + dv),
                    b.point(centre - du + dv)};
        // Texture follows real size: for size (4,2,1) and uvPerUnit 0.5 the +z face spans 2 by 1
        // repeats.
        float us = 2 * hu * uvPerUnit, vs = 2 * hv * uvPerUnit;
        b.quad(p[0], p[1], p[2], p[3], Vec2(0, 0), Vec2(us, 0), Vec2(us, vs), Vec2(0, vs), f.n);
    }
}

namespace {
// Doesn't call begin(), so the disc joins the caller's open primitive and gets its placement. It
// adds its own ring of points and shares none with the wall.
void addDisc(MeshBuilder& b, float radius, float y, int segments, bool up) {
    int centre = b.point(Vec3(0, y, 0));
    std::vector<int> ring;
    for (int i = 0; i < segments; ++i) {
        float a = 2 * kPi * i / segments;
        ring.push_back(b.point(Vec3(radius * std::cos(a), y, radius * std::sin(a))));
    }
    for (int i = 0; i < segments; ++i) {
        int j = (i + 1) % segments;
        float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        b.triangle(centre, ring[size_t(i)], ring[size_t(j)], Vec2(0.5f, 0.5f),
                   Vec2(0.5f + 0.5f * std::cos(a0), 0.5f + 0.5f * std::sin(a0)),
                   Vec2(0.5f + 0.5f * std::cos(a1), 0.5f + 0.5f * std::sin(a1)),
                   Vec3(0, up ? 1.0f : -1.0f, 0));
    }
}
} // namespace

// Turns a profile of (radius, height) pairs around the y axis. The profile must not be empty, and
// its direction decides which side faces out.
void addLathe(MeshBuilder& b, const Mat4& m, const std::vector<Vec2>& profile, int segments, float uRepeat,
              float vRepeat, bool capBottom, bool capTop) {
    b.begin(m);
    const int n = int(profile.size());
    std::vector<float> along(size_t(n), 0.0f);
    for (int j = 1; j < n; ++j) {
        float dr = profile[size_t(j)].x - profile[size_t(j - 1)].x,
              dy = profile[size_t(j)].y - profile[size_t(j - 1)].y;
        // Distance along the profile, so v advances evenly however the points are spaced: (1,0),
        // (1,3), (0,3) gives 0, 3, 4 and, with vRepeat 1, v = 0, 0.75, 1.
        along[size_t(j)] = along[size_t(j - 1)] + std::sqrt(dr * dr + dy * dy);
    }
    // The fallback of 1 avoids dividing by zero when all profile points coincide.
    const float total = along.back() > 0 ? along.back() : 1;
    std::vector<int> index(size_t(n * segments));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < segments; ++i) {
            float a = 2 * kPi * i / segments;
            index[size_t(j * segments + i)] =
                b.point(Vec3(profile[size_t(j)].x * std::cos(a), profile[size_t(j)].y,
                             profile[size_t(j)].x * std::sin(a)));
        }
    for (int j = 0; j + 1 < n; ++j) {
        Vec2 p0 = profile[size_t(j)], p1 = profile[size_t(j + 1)];
        // The profile's direction turned a quarter to the right. Going up from (1,0) to (1,3)
        // gives (3,0), away from the axis; going down faces the axis, which suits the inside of a
        // hollow shape.
        float nr = p1.y - p0.y, ny = -(p1.x - p0.x);
        // A repeated profile point has no direction to orient by, so that step gets no faces.
        if (nr == 0 && ny == 0) continue;
        for (int i = 0; i < segments; ++i) {
            int k = (i + 1) % segments;
            float ac = 2 * kPi * (i + 0.5f) / segments;
            Vec3 hint(nr * std::cos(ac), ny, nr * std::sin(ac));
            float u0 = uRepeat * i / segments, u1 = uRepeat * (i + 1) / segments;
            float v0 = vRepeat * along[size_t(j)] / total, v1 = vRepeat * along[size_t(j + 1)] / total;
            b.quad(index[size_t(j * segments + i)], index[size_t(j * segments + k)],
                   index[size_t((j + 1) * segments + k)], index[size_t((j + 1) * segments + i)], Vec2(u0, v0),
                   Vec2(u1, v0), Vec2(u1, v1), Vec2(u0, v1), hint);
        }
    }
    // An end at radius 0 already closes in a point and needs no disc.
    if (capBottom && profile.front().x > 0) addDisc(b, profile.front().x, profile.front().y, segments, false);
    if (capTop && profile.back().x > 0) addDisc(b, profile.back().x, profile.back().y, segments, true);
}

void addCylinder(MeshBuilder& b, const Mat4& m, float radius, float height, int segments, float uRepeat,
                 float vRepeat) {
    // The base sits at y = 0 of the local frame, not centred on it.
    addLathe(b, m, {Vec2(radius, 0), Vec2(radius, height)}, segments, uRepeat, vRepeat, true, true);
}

void addSphere(MeshBuilder& b, const Mat4& m, float radius, int segments, int rings, float uRepeat,
               float vRepeat) {
    // Runs from the bottom pole at t = 0 to the top. Being centred on the origin, each position
    // also serves as its own outward hint.
    addSurface(
        b, m, segments, rings, true, false,
        [radius](float s, float t) {
            float a = 2 * kPi * s, phi = kPi * t;
            return Vec3(radius * std::sin(phi) * std::cos(a), -radius * std::cos(phi),
                        radius * std::sin(phi) * std::sin(a));
        },
        [](float, float, const Vec3& p) { return p; },
        [uRepeat, vRepeat](float s, float t) { return Vec2(s * uRepeat, t * vRepeat); });
}

void addTorus(MeshBuilder& b, const Mat4& m, float major, float minor, int segments, int sides, float uRepeat,
              float vRepeat) {
    // Middle of the tube at s. Subtracting it from a surface point gives the outward direction,
    // which on the inner side points towards the torus axis.
    auto centre = [major](float s) {
        float a = 2 * kPi * s;
        return Vec3(major * std::cos(a), 0, major * std::sin(a));
    };
    addSurface(
        b, m, segments, sides, true, true,
        [=](float s, float t) {
            float a = 2 * kPi * s, phi = 2 * kPi * t;
            Vec3 radial(std::cos(a), 0, std::sin(a));
            return centre(s) + (radial * std::cos(phi) + Vec3(0, 1, 0) * std::sin(phi)) * minor;
        },
        [=](float s, float, const Vec3& p) { return p - centre(s); },
        [uRepeat, vRepeat](float s, float t) { return Vec2(s * uRepeat, t * vRepeat); });
}

void addTube(MeshBuilder& b, const Mat4& m, const std::vector<Vec3>& points, const std::vector<float>& radii,
             int sides, float uRepeat, float vPerUnit) {
    const size_t n = points.size();
    // Returns before begin(), so too short a line adds nothing and leaves the earlier primitive
    // open. Otherwise radii needs an entry for every point.
    if (n < 2) return;
    b.begin(m);
    // Parallel transport of a frame along the polyline.
    std::vector<Vec3> tangent(n), side(n), up(n);
    for (size_t i = 0; i < n; ++i) {
        // Inner points use the line between both neighbours, so the ring at a bend leans halfway
        // instead of following one segment.
        Vec3 d = i == 0       ? points[1] - points[0]
                 : i + 1 == n ? points[i] - points[i - 1]
                              : points[i + 1] - points[i - 1];
        tangent[i] = normalized(d);
    }
    // A reference nearly parallel to the tangent would make the cross product vanish, so steep
    // tubes use x instead of y.
    Vec3 reference = std::fabs(tangent[0].y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    side[0] = normalized(cross(tangent[0], reference));
    for (size_t i = 1; i < n; ++i) {
        // Removes from the last side vector its part along the new tangent, which carries the
        // frame on without needless twist. If nothing is left, the last side is kept.
        Vec3 s = side[i - 1] - tangent[i] * dot(side[i - 1], tangent[i]);
        side[i] = length(s) > 1e-6f ? normalized(s) : side[i - 1];
    }
    for (size_t i = 0; i < n; ++i)
        up[i] = cross(side[i], tangent[i]);
    std::vector<float> along(n, 0.0f);
    for (size_t i = 1; i < n; ++i)
        along[i] = along[i - 1] + length(points[i] - points[i - 1]);

    std::vector<int> index(n * size_t(sides));
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < sides; ++k) {
            float a = 2 * kPi * k / sides;
            index[i * size_t(sides) + size_t(k)] =
                b.point(points[i] + (side[i] * std::cos(a) + up[i] * std::sin(a)) * radii[i]);
        }
    for (size_t i = 0; i + 1 < n; ++i) {
        for (int k = 0; k < sides; ++k) {
            int k1 = (k + 1) % sides;
            int a = index[i * size_t(sides) + size_t(k)], bb = index[i * size_t(sides) + size_t(k1)];
            int c = index[(i + 1) * size_t(sides) + size_t(k1)],
                d = index[(i + 1) * size_t(sides) + size_t(k)];
            float ac = 2 * kPi * (k + 0.5f) / sides;
            // Sum of both rings' directions at the middle of the strip; its length is irrelevant.
            Vec3 hint = (side[i] + side[i + 1]) * std::cos(ac) + (up[i] + up[i + 1]) * std::sin(ac);
            float u0 = uRepeat * k / sides, u1 = uRepeat * (k + 1) / sides;
            // Unlike the lathe's, v is a plain distance times vPerUnit: 10 units at 0.5 give 5
            // repeats.
            float v0 = along[i] * vPerUnit, v1 = along[i + 1] * vPerUnit;
            b.quad(a, bb, c, d, Vec2(u0, v0), Vec2(u1, v0), Vec2(u1, v1), Vec2(u0, v1), hint);
        }
    }
    // End caps, fanned from the ring's centre.
    for (int end = 0; end < 2; ++end) {
        size_t i = end == 0 ? 0 : n - 1;
        if (radii[i] <= 0) continue;
        Vec3 out = end == 0 ? -tangent[i] : tangent[i];
        // Only the centre is new; the fan reuses the wall's ring, unlike addDisc().
        int centre = b.point(points[i]);
        for (int k = 0; k < sides; ++k) {
            int k1 = (k + 1) % sides;
            b.triangle(centre, index[i * size_t(sides) + size_t(k)], index[i * size_t(sides) + size_t(k1)],
                       Vec2(0.5f, 0.5f), Vec2(0.5f + 0.5f * std::cos(2 * kPi * k / sides), 0.5f),
                       Vec2(0.5f + 0.5f * std::cos(2 * kPi * k1 / sides), 0.5f), out);
        }
    }
}

// Faces local +z whatever the corner order; passing x0 greater than x1 mirrors the picture but
// doesn't turn the panel.
void addPanel(MeshBuilder& b, const Mat4& m, float x0, float y0, float x1, float y1, float u0, float v0,
              float u1, float v1) {
    b.begin(m);
    int p[4] = {b.point(Vec3(x0, y0, 0)), b.point(Vec3(x1, y0, 0)), b.point(Vec3(x1, y1, 0)),
                b.point(Vec3(x0, y1, 0))};
    b.quad(p[0], p[1], p[2], p[3], Vec2(u0, v0), Vec2(u1, v0), Vec2(u1, v1), Vec2(u0, v1), Vec3(0, 0, 1));
}

} // namespace scenegen
