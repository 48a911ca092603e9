// Keyframe tracks.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

FloatKey fkey(float time, float value, float in = 0, float out = 0, int bezier = 0) {
    FloatKey k;
    k.time = time;
    k.value = value;
    k.inControl = in;
    k.outControl = out;
    k.bezier = bezier;
    return k;
}

float at(FloatTrack& t, float time) {
    t.evaluate(time);
    return t.floatValue;
}

} // namespace

TEST(FloatTrack, LinearAndBezierSegments) {
    FloatTrack linear({fkey(0, 0), fkey(4, 10)});
    FloatTrack bezier({fkey(0, 0, 0, 0, 1), fkey(4, 10, 10, 0)});
    struct Case {
        FloatTrack* track;
        float time;
        float value;
    } cases[] = {
        {&linear, 1, 2.5f},     {&linear, -3, 0},        {&linear, 0, 0},   {&linear, 4, 10},
        {&linear, 99, 10},      {&linear, NAN, 0},       {&bezier, 2, 5},   {&bezier, 1, 1.5625f},
        {&bezier, 3, 8.4375f},  {&bezier, -1, 0},        {&bezier, 5, 10},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(at(*c.track, c.time), c.value) << "time " << c.time;
    // Only the track's own output changes.
    EXPECT_EQ(linear.vecValue, Vec3(0, 0, 0));
    for (int i = 0; i < 16; i++) EXPECT_EQ(linear.matrixValue.m[i], identity().m[i]);
    EXPECT_EQ(linear.keyCount, 2);
}

TEST(FloatTrack, KeyTimesAndEqualTimes) {
    FloatTrack one({fkey(5, 7)});
    for (float t : {-1.0f, 5.0f, 100.0f}) EXPECT_EQ(at(one, t), 7);

    // At a middle key the segment starting there is used with u = 0.
    FloatTrack three({fkey(0, 0), fkey(2, 4, 0, 0, 1), fkey(4, 0)});
    EXPECT_EQ(at(three, 2), 4);
    EXPECT_FLOAT_EQ(at(three, 1), 2);

    // Two keys at time 2: time 2 runs the segment after the second.
    FloatTrack same({fkey(0, 0), fkey(2, 10), fkey(2, 20), fkey(4, 40)});
    EXPECT_EQ(at(same, 2), 20);
    EXPECT_FLOAT_EQ(at(same, 3), 30);
    EXPECT_FLOAT_EQ(at(same, 1.5f), 7.5f);
    EXPECT_FALSE(std::isnan(at(same, 2)));
}

TEST(FloatTrack, BadKeyTimesStayInBounds) {
    // Unordered and NaN key times never make the search run past the keys
    // (the sanitizer build checks the reads).
    FloatTrack unordered({fkey(0, 1), fkey(10, 2), fkey(5, 3)});
    for (float t : {1.0f, 7.0f, 12.0f}) EXPECT_TRUE(std::isfinite(at(unordered, t)));
    FloatTrack nanKeys({fkey(0, 1), fkey(NAN, 2), fkey(5, 3)});
    at(nanKeys, 1); // NaN span: a NaN value, but the search stops at key 1
    EXPECT_EQ(at(nanKeys, 7), 3);
    FloatTrack empty(0);
    empty.evaluate(3);
    EXPECT_EQ(empty.floatValue, 0);
}

TEST(Vec3Track, PerComponent) {
    Vec3Key a, b;
    a.time = 0;
    a.value = Vec3(0, 10, -4);
    a.outControl = Vec3(0, 10, -4);
    a.bezier = 1;
    b.time = 2;
    b.value = Vec3(10, 20, 4);
    b.inControl = Vec3(10, 20, 4);
    Vec3Track t({a, b});
    t.evaluate(1);
    EXPECT_FLOAT_EQ(t.vecValue.x, 5);
    EXPECT_FLOAT_EQ(t.vecValue.y, 15);
    EXPECT_FLOAT_EQ(t.vecValue.z, 0);
    t.evaluate(-1);
    EXPECT_EQ(t.vecValue, Vec3(0, 10, -4));
    t.evaluate(3);
    EXPECT_EQ(t.vecValue, Vec3(10, 20, 4));
    EXPECT_EQ(t.floatValue, 0);
}

TEST(RotationTrack, AccumulatesRelativeRotations) {
    RotationKey k0, k1;
    k0.time = 0;
    k0.axis = Vec3(0, 0, 1);
    k0.angle = 0;
    k1.time = 10;
    k1.axis = Vec3(0, 0, 1);
    k1.angle = 1.0f;
    RotationTrack t({k0, k1});

    // Half way: -0.5 about z, X goes to (cos 0.5, -sin 0.5, 0) from the table.
    t.evaluate(5);
    Vec3 x = t.matrixValue.axis(0);
    EXPECT_FLOAT_EQ(x.x, fastCos(0.5f));
    EXPECT_FLOAT_EQ(x.y, -fastSin(0.5f));
    EXPECT_EQ(x.z, 0);

    // Past the end the full rotation stays.
    t.evaluate(50);
    Mat4 full = t.matrixValue;
    t.evaluate(10);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(t.matrixValue.m[i], full.m[i]);
    EXPECT_FLOAT_EQ(full.axis(0).x, fastCos(1.0f));

    // Before the first key: R0 alone.
    t.evaluate(-5);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(t.matrixValue.m[i], identity().m[i], 1e-6);
    EXPECT_EQ(t.floatValue, 0);
    EXPECT_EQ(t.vecValue, Vec3(0, 0, 0));
}

TEST(RotationTrack, LaterKeysApplyInTheParentFrame) {
    // Key 1: a quarter turn about x, key 2: a quarter turn about y, each
    // clockwise. The product is R2 * R1: Z goes first to +Y, then stays.
    RotationKey k0{0, Vec3(1, 0, 0), 1.570796f};
    RotationKey k1{1, Vec3(0, 1, 0), 1.570796f};
    RotationTrack t({k0, k1});
    t.evaluate(2);
    Mat4 expected = product(rotationAxisAngle(Vec3(0, -1, 0), 1.570796f), rotationAxisAngle(Vec3(-1, 0, 0), 1.570796f));
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(t.matrixValue.m[i], expected.m[i]);
    Vec3 z = transformPoint(t.matrixValue, Vec3(0, 0, 1));
    EXPECT_NEAR(z.y, 1, 1e-5);
}
