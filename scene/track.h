// Animation tracks: keyframes of a float, a point or a rotation, evaluated
// at a time in the scene's own units.
#pragma once

#include "scene/math.h"

#include <vector>

// A keyframe track owned by a SceneObject. evaluate(time) writes only the
// kind's own output; the other two outputs keep their starting values.
class Track {
public:
    float floatValue = 0;     // FloatTrack output
    Vec3 vecValue;            // Vec3Track output, starts (0, 0, 0)
    Mat4 matrixValue;         // RotationTrack output, starts as the identity
    int keyCount = 0;         // keys held, the size of the kind's `keys`

    Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    virtual ~Track() = default;
    virtual void evaluate(float time) { (void)time; }
};

// inControl / outControl are absolute values in the units of value: the
// Bezier handles of the segment before and after the key. bezier != 0
// makes the segment that starts at this key a cubic, 0 a straight line.
struct FloatKey {
    float time = 0;
    float value = 0;
    float inControl = 0;
    float outControl = 0;
    int bezier = 0;
};

struct Vec3Key {
    float time = 0;
    Vec3 value;
    Vec3 inControl;
    Vec3 outControl;
    int bezier = 0;
};

// Rotation from the previous key's orientation to this key's (key 0: from
// the unrotated state). A positive angle turns clockwise about the axis.
struct RotationKey {
    float time = 0;
    Vec3 axis;
    float angle = 0; // radians
};

// Keys are in increasing time order; equal times are allowed.
class FloatTrack : public Track {
public:
    std::vector<FloatKey> keys;
    explicit FloatTrack(int keyCount);
    explicit FloatTrack(std::vector<FloatKey> keys);
    void evaluate(float time) override;
};

class Vec3Track : public Track {
public:
    std::vector<Vec3Key> keys;
    explicit Vec3Track(int keyCount);
    explicit Vec3Track(std::vector<Vec3Key> keys);
    void evaluate(float time) override;
};

class RotationTrack : public Track {
public:
    std::vector<RotationKey> keys;
    explicit RotationTrack(int keyCount);
    explicit RotationTrack(std::vector<RotationKey> keys);
    void evaluate(float time) override;
};
