// The swaying tube: rings along world z whose centres follow two slow waves,
// the image wrapped round and scrolling along it.
#include "effects/effects.h"

#include "image/image.h"

#include <SDL_opengl.h>

#include <algorithm>

namespace {

constexpr float kTwoPi = 6.283184f;
// 4*pi: a ring closes after half its quads, and the second half covers the
// first again (30 quads make a 15-sided tube drawn twice).
constexpr float kRingAngle = 12.566368f;

} // namespace

Tunnel::Tunnel(const char* imageName, int32_t ringCount_, int32_t segmentCount_, float period_)
    : ringCount(ringCount_), segmentCount(segmentCount_), period(period_), swayRateY(kTwoPi / period_),
      swayRateX(kTwoPi / period_), scrollRate(2 / period_) {
    material.flags = 0;
    material.ambient = Color4(0, 0, 0, 1);
    material.diffuse = Color4(0.8f, 0.8f, 0.8f, 1);
    material.specular = Color4(0.2f, 0.2f, 0.2f, 1);
    material.emission = Color4(0, 0, 0, 1);
    material.shininess = 10;
    if (imageName) {
        getTexture(imageName, &material.textureRgb, GL_RGB);
        getTexture(imageName, &material.textureLuminance, GL_LUMINANCE);
    }
    material.texGenMode = 0;
}

Tunnel::~Tunnel() = default;

void Tunnel::animate(float time) {
    swayPhaseY = time * swayRateY;
    swayPhaseX = time * swayRateX;
    scroll = time * scrollRate;
}

void Tunnel::draw(int pass, int options) {
    (void)pass;
    (void)options;
    applyMaterial(&material);
    glLoadMatrixf(currentCamera->viewMatrix.data());

    const float swayX = fastSin(swayPhaseX);
    const float swayY = fastCos(swayPhaseY);
    // Centre of ring k: ring 0 stays on the z axis.
    auto centre = [&](int32_t k) {
        const float w = fastSin(float(k) / 10);
        return Vec3(swayX * w, swayY * w, float(k));
    };
    // A step below 1 would never finish; it draws every ring or quad.
    const int32_t rStep = std::max(ringStep, 1);
    const int32_t iStep = std::max(segmentStep, 1);
    const float segments = float(segmentCount);
    const float rings = float(ringCount);

    // One batch for the whole tube: every quad is the strip P3, P2, P1, P0,
    // sent as the strip's two triangles in the order the strip makes them
    // (P3 P2 P1, then P1 P2 P0), so the pixels are the same as with one
    // strip per quad, at a fraction of the per-primitive cost.
    glBegin(GL_TRIANGLES);
    for (int32_t r = 0; r < ringCount; r += rStep) {
        const Vec3 front = centre(r), back = centre(r + 1);
        const float t0 = float(r) / rings + scroll;
        const float t1 = float(r + 1) / rings + scroll;
        for (int32_t i = 0; i < segmentCount; i += iStep) {
            const float a = kRingAngle / segments * float(i);
            const float a1 = kRingAngle / segments * float(i + 1);
            const Vec3 rim0(fastCos(a), fastSin(a), 0), rim1(fastCos(a1), fastSin(a1), 0);
            const Vec3 p0 = rim0 + front, p1 = rim1 + front, p2 = rim0 + back, p3 = rim1 + back;
            const float s0 = 2 * float(i) / segments;
            const float s1 = 2 * float(i + 1) / segments;
            glTexCoord2f(s0, t0);
            glVertex3f(p3.x, p3.y, p3.z);
            glTexCoord2f(s1, t0);
            glVertex3f(p2.x, p2.y, p2.z);
            glTexCoord2f(s0, t1);
            glVertex3f(p1.x, p1.y, p1.z);

            glTexCoord2f(s0, t1);
            glVertex3f(p1.x, p1.y, p1.z);
            glTexCoord2f(s1, t0);
            glVertex3f(p2.x, p2.y, p2.z);
            glTexCoord2f(s1, t1);
            glVertex3f(p0.x, p0.y, p0.z);
        }
    }
    glEnd();
}
