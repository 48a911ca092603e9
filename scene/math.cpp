// Vector and matrix operations. The only library call is the square root;
// sines and cosines come from sineTable.
#include "scene/scene.h"

#include <cmath>

float length(const Vec3& v) { return std::sqrt(dot(v, v)); }

void normalize(Vec3& v) { v /= length(v); }

// Treats v as a point: the translation column is added, the bottom row of m is ignored and there
// is no divide by w. To turn a direction, pass directionPart(m).
Vec3 transformPoint(const Mat4& m, const Vec3& v) {
    const float* a = m.m;
    return Vec3(a[0] * v.x + a[4] * v.y + a[8] * v.z + a[12],
                a[1] * v.x + a[5] * v.y + a[9] * v.z + a[13],
                a[2] * v.x + a[6] * v.y + a[10] * v.z + a[14]);
}

// transformPoint returns a new Vec3, so all three components are computed from the old v before it
// is overwritten.
void transformInPlace(Vec3& v, const Mat4& m) { v = transformPoint(m, v); }

Mat4 fromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& position) {
    Mat4 r;
    r.setColumn(0, Vec4(x, 0));
    r.setColumn(1, Vec4(y, 0));
    r.setColumn(2, Vec4(z, 0));
    r.setColumn(3, Vec4(position, 1));
    return r;
}

Mat4 identity() { return fromAxes(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)); }

Mat4 translation(const Vec3& p) { return fromAxes(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), p); }

Mat4 fromRows(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
              float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
    Mat4 r;
    r.setColumn(0, Vec4(m00, m10, m20, m30));
    r.setColumn(1, Vec4(m01, m11, m21, m31));
    r.setColumn(2, Vec4(m02, m12, m22, m32));
    r.setColumn(3, Vec4(m03, m13, m23, m33));
    return r;
}

Mat4 scaling(float x, float y, float z) {
    return fromAxes(Vec3(x, 0, 0), Vec3(0, y, 0), Vec3(0, 0, z), Vec3(0, 0, 0));
}

Mat4 scaling(const Vec3& s) { return scaling(s.x, s.y, s.z); }

Mat4 rotationAxisAngle(const Vec3& axis, float angle) {
    // A zero axis gives NaN here. For axis (0, 0, 1) and a quarter turn, s is about 1 and c about
    // 0, so the first column comes out near (0, 1, 0): X turns to Y.
    Vec3 n = axis / length(axis);
    float x = n.x, y = n.y, z = n.z;
    float s = fastSin(angle), c = fastCos(angle), t = 1 - c;
    return fromRows(t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0,
                    t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0,
                    t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0,
                    0, 0, 0, 1);
}

Mat4 product(const Mat4& a, const Mat4& b) {
    Mat4 r;
    // Column col of r is a applied to column col of b.
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++)
            r.m[col * 4 + row] = a.m[row] * b.m[col * 4] + a.m[4 + row] * b.m[col * 4 + 1] +
                                 a.m[8 + row] * b.m[col * 4 + 2] + a.m[12 + row] * b.m[col * 4 + 3];
    return r;
}

Mat4 translationPart(const Mat4& m) { return translation(m.axis(3)); }

// Lengths carry no sign, so a mirrored axis stays mirrored here, and rotationPart times scalePart
// gives directionPart back. A zero axis gives NaN.
Mat4 rotationPart(const Mat4& m) {
    Vec3 x = m.axis(0), y = m.axis(1), z = m.axis(2);
    return fromAxes(x / length(x), y / length(y), z / length(z), Vec3(0, 0, 0));
}

Mat4 directionPart(const Mat4& m) { return fromAxes(m.axis(0), m.axis(1), m.axis(2), Vec3(0, 0, 0)); }

Mat4 scalePart(const Mat4& m) { return scaling(length(m.axis(0)), length(m.axis(1)), length(m.axis(2))); }

// The transposed axes undo the rotation but leave each axis scaled by its squared length, which
// the product divides out; no axis may be zero. With X axis (2, 0, 0) and position (6, 0, 0), the
// first row 2, 0, 0, -12 becomes 0.5, 0, 0, -3, so x = 8 maps back to 1.
Mat4 orthoInverse(const Mat4& m) {
    Vec3 x = m.axis(0), y = m.axis(1), z = m.axis(2), p = m.axis(3);
    Mat4 r = fromRows(x.x, x.y, x.z, -dot(p, x),
                      y.x, y.y, y.z, -dot(p, y),
                      z.x, z.y, z.z, -dot(p, z),
                      0, 0, 0, 1);
    return product(scaling(1 / dot(x, x), 1 / dot(y, y), 1 / dot(z, z)), r);
}

namespace {
// The orthonormal frame shared by lookAt and followMatrix: d towards the
// target, r to the right, u up. Returns false when eye == target.
bool aimFrame(const Vec3& eye, const Vec3& target, Vec3& d, Vec3& r, Vec3& u) {
    if (eye == target) return false;
    d = target - eye;
    normalize(d);
    Vec3 up(0, 1, 0);
    // Straight up or down, d is parallel to (0, 1, 0) and the cross product would be zero. The
    // substitute is -X when looking up and +X when looking down, which makes r +Z in both cases.
    if (d.x == 0 && d.z == 0) {
        up = Vec3(-d.y, 0, 0);
        normalize(up);
    }
    r = cross(d, up);
    normalize(r);
    u = cross(r, d);
    normalize(u);
    return true;
}
} // namespace

Mat4 lookAt(const Vec3& eye, const Vec3& target) {
    Vec3 d, r, u;
    if (!aimFrame(eye, target, d, r, u)) return translation(eye);
    return fromAxes(-r, -d, u, eye);
}

Mat4 followMatrix(int mode, const Vec3& eye, const Vec3& ahead) {
    Vec3 d, r, u;
    if (!aimFrame(eye, ahead, d, r, u)) return translation(eye);
    // Each case is a right-handed frame, so none of them mirrors the object. Both modes of a pair
    // give the same matrix.
    switch (mode) {
    case 0:
    case 1: return fromAxes(-d, u, -r, eye);
    case 2:
    case 3: return fromAxes(-u, -d, -r, eye);
    default: return fromAxes(r, u, -d, eye);
    }
}
