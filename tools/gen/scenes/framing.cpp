// Where scene objects land on the screen: for the generator's own checks
// of its camera paths and for tests that watch the show's scenes.
#include "tools/gen/scenes/gen_scenes.h"

#include <algorithm>
#include <cmath>

namespace scenegen {

ScreenPoint project(const Camera& c, const Vec3& p, float aspect) {
    const Mat4 w = c.worldMatrix();
    const Vec3 d = p - w.axis(3);
    // The camera looks along -Y with +Z up; the view exchanges Y and Z.
    const float ex = dot(w.axis(0), d), ey = dot(w.axis(2), d), ez = dot(w.axis(1), d);
    ScreenPoint s;
    s.inFront = ez < -c.nearPlane;
    const float tx = std::tan(c.fov * 0.5f * kPi / 180.0f);
    if (ez < 0) {
        s.x = ex / (tx * -ez);
        s.y = ey / (tx * aspect * -ez);
    }
    return s;
}

std::vector<Vec3> drawnVertices(MeshObject& m) {
    std::vector<Vec3> out;
    const MeshData* mesh = m.meshData;
    if (m.skin && m.meshData) {
        deformSkin(*m.skin, *m.meshData);
        mesh = m.skin.get();
    }
    if (!mesh) return out;
    const Mat4 w = m.worldMatrix();
    out.reserve(mesh->positions.size());
    for (const Vec3& p : mesh->positions)
        out.push_back(transformPoint(w, p));
    return out;
}

ScreenBounds screenBounds(const Camera& c, const std::vector<Vec3>& points, float aspect) {
    ScreenBounds b;
    for (const Vec3& p : points) {
        const ScreenPoint s = project(c, p, aspect);
        b.inFront = b.inFront && s.inFront;
        b.x0 = std::min(b.x0, s.x);
        b.x1 = std::max(b.x1, s.x);
        b.y0 = std::min(b.y0, s.y);
        b.y1 = std::max(b.y1, s.y);
    }
    return b;
}

} // namespace scenegen
