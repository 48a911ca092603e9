// Vectors, matrices and the sine table.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Elements are compared in storage order, where each column is contiguous, so a reported element i
// is row i % 4 of column i / 4. Element 13, for example, is the y of the translation.
void expectMat(const Mat4& a, const Mat4& b, float tol = 1e-6f) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

void expectVec(const Vec3& a, const Vec3& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

} // namespace

// The whole table against the rule, computed here in long double: the angle
// in single precision, the sine rounded to a float, then to six decimals.
TEST(SineTable, EveryEntryFollowsTheRule) {
    for (int i = 0; i < kSineTableSize; i++) {
        // The multiplication runs before the division, both in single precision. Dividing by 4096
        // only changes the exponent, so the product is the one step that rounds; regrouping could
        // change the last bit of the angle.
        float angle = float(i) * 6.283184f / 4096.0f;
        float s = float(std::sin((long double)angle));
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", double(s));
        // The six-decimal text is read back to its nearest float, so the comparison can be exact.
        // ASSERT ends the test at the first wrong entry instead of reporting each one.
        ASSERT_EQ(sineTable[i], std::strtof(text, nullptr)) << "entry " << i;
    }
}

TEST(SineTable, KnownEntries) {
    EXPECT_EQ(sineTable[0], 0.0f);
    EXPECT_EQ(sineTable[1], 0.001534f);
    EXPECT_EQ(sineTable[1023], 0.999999f);
    EXPECT_EQ(sineTable[1024], 1.0f);
    // The rule's full turn is 6.283184, slightly less than two pi, so this entry's angle is
    // 3.141592 and its sine about 0.00000065, which rounds up to 0.000001. The same shortfall
    // makes entry 4095 differ from the negative of entry 1.
    EXPECT_EQ(sineTable[2048], 0.000001f);
    EXPECT_EQ(sineTable[4095], -0.001535f);
}

TEST(FastSine, IndexingTruncatesAndWraps) {
    struct Case {
        float x;
        bool cosine;
        int entry;
    } cases[] = {
        {0.0f, false, 0},      {0.0f, true, 1024},    {1.570796f, false, 1024},
        {-0.001f, false, 0},   {-0.002f, false, 4095}, {0.001f, false, 0},
        {3.2f, false, 2086},   {-3.2f, false, 4096 - 2086},
        {1e12f, false, 0},     {NAN, false, 0},        // beyond 32 bits: entry 0, no trap
    };
    for (const Case& c : cases) {
        float got = c.cosine ? fastCos(c.x) : fastSin(c.x);
        EXPECT_EQ(got, sineTable[c.entry]) << "x " << c.x << (c.cosine ? " cos" : " sin");
    }
}

TEST(Vec3Ops, Table) {
    Vec3 v(1, 2, 3), w(4, -5, 6);
    EXPECT_EQ(v + w, Vec3(5, -3, 9));
    EXPECT_EQ(v - w, Vec3(-3, 7, -3));
    EXPECT_EQ(v * 2, Vec3(2, 4, 6));
    EXPECT_EQ(w / 2, Vec3(2, -2.5f, 3));
    EXPECT_EQ(-v, Vec3(-1, -2, -3));
    EXPECT_EQ(dot(v, w), 4 - 10 + 18);
    EXPECT_EQ(cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(cross(v, w), Vec3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
    EXPECT_FLOAT_EQ(length(Vec3(3, 4, 12)), 13);
    Vec3 n(0, 3, 4);
    normalize(n);
    expectVec(n, Vec3(0, 0.6f, 0.8f));
    // The first vector has the smaller component sum, 2 against 3, but the greater length, 2
    // against about 1.73. Equal lengths, on the next line, do not count as longer.
    EXPECT_TRUE(longerThan(Vec3(0, 0, 2), Vec3(1, 1, 1)));
    EXPECT_FALSE(longerThan(Vec3(1, 1, 1), Vec3(1, 1, 1)));
    Vec3 a = v;
    a += w;
    a -= v;
    EXPECT_EQ(a, w);
    a /= 2;
    EXPECT_EQ(a, Vec3(2, -2.5f, 3));
    a.fill(7);
    EXPECT_EQ(a, Vec3(7, 7, 7));
    // Equality has no tolerance: even a difference of 1e-30 makes two vectors unequal.
    EXPECT_FALSE(Vec3(0, 0, 0) == Vec3(0, 0, 1e-30f));

    Color4 c(0.5f, 1, 2, 4);
    c *= 2;
    EXPECT_EQ(c.a, 8);
    c /= 4;
    EXPECT_EQ(c.r, 0.25f);
    c.fill(3);
    EXPECT_EQ(c.g, 3);
}

TEST(Mat4Ops, FromRowsStoresTransposed) {
    Mat4 m = fromRows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    // The arguments read row by row, but the first four stored floats are the first column: 1, 5,
    // 9, 13. The 4 at row 0, column 3 therefore lands at index 12.
    for (int i = 0; i < 16; i++) EXPECT_EQ(m.data()[i], expected[i]);
    EXPECT_EQ(m.at(0, 3), 4);
    EXPECT_EQ(m.axis(3), Vec3(4, 8, 12));
}

TEST(Mat4Ops, ConstructorsAndParts) {
    // The axes are perpendicular with lengths 2, 3 and 4, so scalePart must find those lengths and
    // rotationPart must divide by them, while directionPart keeps them and drops only the
    // translation.
    Mat4 f = fromAxes(Vec3(2, 0, 0), Vec3(0, 0, 3), Vec3(0, -4, 0), Vec3(7, 8, 9));
    const float expected[16] = {2, 0, 0, 0, 0, 0, 3, 0, 0, -4, 0, 0, 7, 8, 9, 1};
    for (int i = 0; i < 16; i++) EXPECT_EQ(f.m[i], expected[i]);
    expectMat(identity(), fromRows(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    expectMat(translationPart(f), translation(Vec3(7, 8, 9)));
    expectMat(rotationPart(f), fromAxes(Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0), Vec3(0, 0, 0)));
    expectMat(directionPart(f), fromAxes(Vec3(2, 0, 0), Vec3(0, 0, 3), Vec3(0, -4, 0), Vec3(0, 0, 0)));
    expectMat(scalePart(f), scaling(2, 3, 4));
    expectMat(scaling(Vec3(2, 3, 4)), scaling(2, 3, 4));
    // T * R * S recomposes f.
    expectMat(product(product(translationPart(f), rotationPart(f)), scalePart(f)), f);
    // Each coordinate scales its own axis before the position is added: x is 2 + 7, y is -4 + 8
    // and z is 3 + 9.
    expectVec(transformPoint(f, Vec3(1, 1, 1)), Vec3(9, 4, 12));
    Vec3 p(1, 1, 1);
    transformInPlace(p, f);
    expectVec(p, Vec3(9, 4, 12));
}

TEST(Mat4Ops, ProductAppliesRightFirst) {
    Mat4 t = translation(Vec3(1, 0, 0));
    Mat4 s = scaling(2, 2, 2);
    // The scale acts first: 1 becomes 2, then x moves to 3. In the swapped order below, x moves to
    // 2 first and is then doubled to 4.
    expectVec(transformPoint(product(t, s), Vec3(1, 1, 1)), Vec3(3, 2, 2));
    expectVec(transformPoint(t * s, Vec3(1, 1, 1)), Vec3(3, 2, 2));
    expectVec(transformPoint(product(s, t), Vec3(1, 1, 1)), Vec3(4, 2, 2));
    // All sixteen entries take part: a projective row survives.
    Mat4 a = fromRows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Multiplying by this matrix from the right swaps columns 0 and 1, and columns 2 and 3. The
    // bottom row 13 14 15 16 must come out as 14 13 16 15, which fails if it is taken to be 0 0 0
    // 1.
    Mat4 b = fromRows(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    expectMat(product(a, b), fromRows(2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15));
}

TEST(Mat4Ops, RotationIsRightHanded) {
    // A quarter turn about +Z takes X to Y, read from the table (entry 1024
    // is exactly 1, the cosine's entry is 0.000001 away from 0).
    Mat4 r = rotationAxisAngle(Vec3(0, 0, 5), 1.570796f);
    // The axis was given with length 5, so this also needs it normalized. The tolerance is twice
    // the table's error of 0.000001 in the cosine.
    expectVec(transformPoint(r, Vec3(1, 0, 0)), Vec3(0, 1, 0), 2e-6f);
    expectVec(transformPoint(r, Vec3(0, 1, 0)), Vec3(-1, 0, 0), 2e-6f);
    expectVec(transformPoint(r, Vec3(0, 0, 1)), Vec3(0, 0, 1), 2e-6f);
    Mat4 rx = rotationAxisAngle(Vec3(1, 0, 0), 1.570796f);
    expectVec(transformPoint(rx, Vec3(0, 1, 0)), Vec3(0, 0, 1), 2e-6f);
}

TEST(Mat4Ops, OrthoInverse) {
    Mat4 m = fromAxes(Vec3(2, 0, 0), Vec3(0, 3, 0), Vec3(0, 0, 4), Vec3(1, 1, 1));
    // A plain transpose would leave the squared axis lengths 4, 9 and 16 on the diagonal, so the
    // inverse has to divide the scale out as well as undo the translation.
    expectMat(product(orthoInverse(m), m), identity());
    Mat4 r = product(product(translation(Vec3(3, -2, 5)), rotationAxisAngle(Vec3(1, 2, 3), 0.7f)), scaling(2, 0.5f, 3));
    expectMat(product(orthoInverse(r), r), identity(), 1e-5f);
    expectMat(product(r, orthoInverse(r)), identity(), 1e-5f);
}

TEST(LookAt, Examples) {
    expectMat(lookAt(Vec3(0, 0, 0), Vec3(0, 0, 0)), identity());
    expectMat(lookAt(Vec3(1, 2, 3), Vec3(1, 2, 3)), translation(Vec3(1, 2, 3)));
    // The -Y axis looks at the target, so looking along -Z makes Y (0, 0, 1), and Z takes the up
    // direction (0, 1, 0).
    expectMat(lookAt(Vec3(0, 0, 0), Vec3(0, 0, -5)),
              fromAxes(Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 1, 0), Vec3(0, 0, 0)));
    // Vertical: up becomes (-1, 0, 0); r = (0, 0, 1), u = (-1, 0, 0).
    expectMat(lookAt(Vec3(0, 0, 0), Vec3(0, 3, 0)),
              fromAxes(Vec3(0, 0, -1), Vec3(0, -1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 0)));
    // The -Y axis points at the target from the eye.
    Mat4 m = lookAt(Vec3(1, 2, 3), Vec3(4, 6, 3));
    expectVec(-m.axis(1), Vec3(0.6f, 0.8f, 0));
    expectVec(m.axis(3), Vec3(1, 2, 3));
}

TEST(FollowMatrix, ModesPointTheirAxisAhead) {
    Vec3 eye(1, 2, 3), ahead(1, 2, -7); // d = (0, 0, -1)
    struct Case {
        int mode;
        int axis;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    for (const Case& c : cases) {
        Mat4 m = followMatrix(c.mode, eye, ahead);
        // Modes 0 and 1 aim -X, 2 and 3 aim -Y, 4 and 5 aim -Z. The two modes of a pair are not
        // told apart here.
        expectVec(-m.axis(c.axis), Vec3(0, 0, -1));
        expectVec(m.axis(3), eye);
        // Right-handed orthonormal basis.
        EXPECT_NEAR(dot(cross(m.axis(0), m.axis(1)), m.axis(2)), 1, 1e-6) << "mode " << c.mode;
    }
    // With both points equal there is no direction to follow, and only the translation to the eye
    // remains.
    expectMat(followMatrix(4, eye, eye), translation(eye));
}
