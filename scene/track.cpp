// Keyframe tracks. Every evaluate searches from the first key and keeps no
// state but its output, so any time may follow any other.
#include "scene/scene.h"

#include <utility>

Track::Track() : matrixValue(identity()) {}

namespace {

float cubic(float a, float aOut, float bIn, float b, float u) {
    float v = 1 - u;
    return a * v * v * v + aOut * 3 * u * v * v + bIn * 3 * u * u * v + b * u * u * u;
}

Vec3 cubic(const Vec3& a, const Vec3& aOut, const Vec3& bIn, const Vec3& b, float u) {
    return Vec3(cubic(a.x, aOut.x, bIn.x, b.x, u), cubic(a.y, aOut.y, bIn.y, b.y, u),
                cubic(a.z, aOut.z, bIn.z, b.z, u));
}

float mix(float a, float b, float u) { return a * (1 - u) + b * u; }
Vec3 mix(const Vec3& a, const Vec3& b, float u) { return Vec3(mix(a.x, b.x, u), mix(a.y, b.y, u), mix(a.z, b.z, u)); }

// The value of a float or Vec3 track. Keys must be non-empty. A time not
// above the first key (NaN included) gives the first value. The segment
// search stops at the last key at the latest, because a time at or past it
// has already returned, so unordered or NaN key times cannot run past the
// end or divide by zero.
template <class Key, class Value>
Value evaluateKeys(const std::vector<Key>& keys, float time) {
    int n = int(keys.size());
    if (!(time > keys[0].time)) return keys[0].value;
    if (time >= keys[n - 1].time) return keys[n - 1].value;
    int i = 0;
    while (time >= keys[i + 1].time) i++;
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    float u = (time - a.time) / (b.time - a.time);
    if (a.bezier) return cubic(a.value, a.outControl, b.inControl, b.value, u);
    return mix(a.value, b.value, u);
}

Mat4 keyRotation(const RotationKey& key, float fraction) {
    return rotationAxisAngle(-key.axis, fraction * key.angle);
}

} // namespace

FloatTrack::FloatTrack(int count) : keys(count > 0 ? count : 0) { keyCount = int(keys.size()); }
FloatTrack::FloatTrack(std::vector<FloatKey> k) : keys(std::move(k)) { keyCount = int(keys.size()); }

void FloatTrack::evaluate(float time) {
    if (!keys.empty()) floatValue = evaluateKeys<FloatKey, float>(keys, time);
}

Vec3Track::Vec3Track(int count) : keys(count > 0 ? count : 0) { keyCount = int(keys.size()); }
Vec3Track::Vec3Track(std::vector<Vec3Key> k) : keys(std::move(k)) { keyCount = int(keys.size()); }

void Vec3Track::evaluate(float time) {
    if (!keys.empty()) vecValue = evaluateKeys<Vec3Key, Vec3>(keys, time);
}

RotationTrack::RotationTrack(int count) : keys(count > 0 ? count : 0) { keyCount = int(keys.size()); }
RotationTrack::RotationTrack(std::vector<RotationKey> k) : keys(std::move(k)) { keyCount = int(keys.size()); }

// Each passed key's rotation is multiplied on the left of the ones before
// it; inside a segment the next key's angle grows linearly from 0.
void RotationTrack::evaluate(float time) {
    int n = int(keys.size());
    if (n == 0) return;
    if (!(time > keys[0].time)) {
        matrixValue = keyRotation(keys[0], 1);
        return;
    }
    Mat4 m = identity();
    if (time >= keys[n - 1].time) {
        for (const RotationKey& key : keys) m = product(keyRotation(key, 1), m);
        matrixValue = m;
        return;
    }
    int k = 0;
    while (time >= keys[k].time) {
        m = product(keyRotation(keys[k], 1), m);
        k++;
    }
    float u = (time - keys[k - 1].time) / (keys[k].time - keys[k - 1].time);
    matrixValue = product(keyRotation(keys[k], u), m);
}
