// Vector and matrix math with the fast sine table.
//
// Conventions: 32-bit floats throughout; angles in radians except a
// camera's field of view and a spot light's cut-off (degrees); matrices are
// column-major in the memory layout glLoadMatrixf takes, points are column
// vectors and A * B applies B first.
#pragma once

#include <cstdint>

struct Vec3 {
    float x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void fill(float s) { x = y = z = s; }
    Vec3& operator+=(const Vec3& w) { x += w.x; y += w.y; z += w.z; return *this; }
    Vec3& operator-=(const Vec3& w) { x -= w.x; y -= w.y; z -= w.z; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

inline Vec3 operator+(const Vec3& v, const Vec3& w) { return Vec3(v.x + w.x, v.y + w.y, v.z + w.z); }
inline Vec3 operator-(const Vec3& v, const Vec3& w) { return Vec3(v.x - w.x, v.y - w.y, v.z - w.z); }
inline Vec3 operator*(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline Vec3 operator/(const Vec3& v, float s) { return Vec3(v.x / s, v.y / s, v.z / s); }
inline Vec3 operator-(const Vec3& v) { return Vec3(-v.x, -v.y, -v.z); }
// Exact comparison of all three components.
inline bool operator==(const Vec3& v, const Vec3& w) { return v.x == w.x && v.y == w.y && v.z == w.z; }
inline bool operator!=(const Vec3& v, const Vec3& w) { return !(v == w); }

inline float dot(const Vec3& v, const Vec3& w) { return v.x * w.x + v.y * w.y + v.z * w.z; }
inline Vec3 cross(const Vec3& v, const Vec3& w) {
    return Vec3(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
}
float length(const Vec3& v);
// v /= length(v). A zero vector becomes NaN: callers that may meet one
// check first.
void normalize(Vec3& v);
// True when v is the longer of the two (squared lengths compared).
inline bool longerThan(const Vec3& v, const Vec3& w) { return dot(v, v) > dot(w, w); }

// Four floats: one column of a Mat4, or the plane of points p with
// x*p.x + y*p.y + z*p.z - w = 0.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    Vec4() = default;
    Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    Vec3 xyz() const { return Vec3(x, y, z); }
};

// RGBA colour, normally 0..1 per channel.
struct Color4 {
    float r = 0, g = 0, b = 0, a = 0;

    Color4() = default;
    Color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void fill(float s) { r = g = b = a = s; }
    Color4& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
    Color4& operator/=(float s) { r /= s; g /= s; b /= s; a /= s; return *this; }
};

// 16 floats, four consecutive columns: X axis (x, y, z, 0), Y axis, Z axis,
// translation (x, y, z, 1). m[column * 4 + row]; pass m to glLoadMatrixf
// as it is. The default value is all zero, not the identity.
struct Mat4 {
    float m[16] = {};

    const float* data() const { return m; }
    float* data() { return m; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    float& at(int row, int column) { return m[column * 4 + row]; }
    Vec4 column(int c) const { return Vec4(m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]); }
    // First three components of column c: 0 X axis, 1 Y axis, 2 Z axis,
    // 3 translation.
    Vec3 axis(int c) const { return Vec3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]); }
    void setColumn(int c, const Vec4& v) { m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w; }
};

Mat4 fromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& position);
Mat4 identity();
Mat4 translation(const Vec3& p);
// Sixteen values row by row (m00, m01, m02, m03, m10, ...), stored
// transposed.
Mat4 fromRows(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
              float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
Mat4 scaling(const Vec3& s);
Mat4 scaling(float x, float y, float z);
// Right-handed: a positive angle turns counter-clockwise seen from the tip
// of the axis. The axis need not be unit length.
Mat4 rotationAxisAngle(const Vec3& axis, float angle);
// Full 4x4 product; b is applied first.
Mat4 product(const Mat4& a, const Mat4& b);
inline Mat4 operator*(const Mat4& a, const Mat4& b) { return product(a, b); }
Mat4 translationPart(const Mat4& m);
Mat4 rotationPart(const Mat4& m);  // axes normalised, no translation
Mat4 directionPart(const Mat4& m); // axes as they are, no translation
Mat4 scalePart(const Mat4& m);     // scaling by the axis lengths
// Inverse of a matrix whose three axes are mutually perpendicular (any
// lengths).
Mat4 orthoInverse(const Mat4& m);
// Placed at eye with its -Y axis towards target and (0, 1, 0) as up.
Mat4 lookAt(const Vec3& eye, const Vec3& target);
// Placed at eye; mode 0/1 turns -X, 2/3 turns -Y, 4/5 turns -Z towards
// ahead. mode must be 0..5.
Mat4 followMatrix(int mode, const Vec3& eye, const Vec3& ahead);

Vec3 transformPoint(const Mat4& m, const Vec3& v);
void transformInPlace(Vec3& v, const Mat4& m);

// Entry i is sin(i * 6.283184 / 4096) in single precision, rounded to six
// decimals.
constexpr int kSineTableSize = 4096;
extern const float sineTable[kSineTableSize];

// Table index of an angle: x * 651.8988 truncated towards zero to a 32-bit
// integer and masked with 4095 on its two's complement, so negative angles
// wrap. An angle too large for 32 bits (or NaN) reads entry 0, as the
// hardware conversion's 0x80000000 would.
inline int sineIndex(float x) {
    float v = x * 651.8988f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return int32_t(v) & (kSineTableSize - 1);
}
inline float fastSin(float x) { return sineTable[sineIndex(x)]; }
inline float fastCos(float x) { return sineTable[sineIndex(x + 1.570796f)]; }
