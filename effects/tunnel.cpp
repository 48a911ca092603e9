// The swaying tube: rings along world z whose centres follow two slow waves,
// the image wrapped round and scrolling along it.
#include "effects/effects.h"

#include "image/image.h"

#include "glapi/glapi.h"

#include <algorithm>

namespace {

constexpr float kTwoPi = 6.283184f;
// 4*pi: a ring closes after half its quads, and the second half covers the
// first again (30 quads make a 15-sided tube drawn twice).
constexpr float kRingAngle = 12.566368f;

// True when a later copy of a primitive, same corners in the same order,
// leaves exactly the pixels that drawing it twice leaves: the depth test
// lets an equal depth pass again (so the last of the equal fragments at the
// nearest depth wins either way), writing the picture again does not add up
// (no blending, stencil or logic op), and the alpha test cannot tell the
// copies apart (their alpha does not depend on texture coordinates: the
// bound texture has no alpha, or no texture is bound). A texture the record
// does not know may have alpha. Blending is off and depth writes on for the
// opaque tube's material.
bool repeatsReplaceEarlierCopies() {
    if (glIsEnabled(GL_STENCIL_TEST) || glIsEnabled(GL_COLOR_LOGIC_OP)) return false;
    if (glIsEnabled(GL_DEPTH_TEST)) {
        GLint func = GL_LESS;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        if (func != GL_LEQUAL && func != GL_GEQUAL && func != GL_EQUAL && func != GL_ALWAYS) return false;
    }
    if (glIsEnabled(GL_ALPHA_TEST) && glIsEnabled(GL_TEXTURE_2D)) {
        const uint32_t bound = boundTextureHandle();
        TextureInfo info;
        if (bound != 0 && (!textureInfo(bound, info) || formatHasAlpha(info.format))) return false;
    }
    return true;
}

// The first quad of the ring's second turn when it repeats the first turn
// corner for corner, else 0. Angles 2*pi apart usually read the same sine
// table entries (they do for 30 quads), but not always, so every rim angle
// is compared.
int32_t firstRepeatedQuad(int32_t segmentCount, int32_t segmentStep) {
    if (segmentStep > 1 || segmentCount < 2 || segmentCount % 2 != 0) return 0;
    const int32_t half = segmentCount / 2;
    const float segments = float(segmentCount);
    for (int32_t i = 0; i <= half; ++i) {
        const float a = kRingAngle / segments * float(i);
        const float b = kRingAngle / segments * float(i + half);
        if (sineIndex(a) != sineIndex(b) || sineIndex(a + 1.570796f) != sineIndex(b + 1.570796f)) return 0;
    }
    return half;
}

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
    material.useTexture(imageName);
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
    // The second turn covers the first with the same corners: the first
    // turn's quads would only be drawn over.
    const int32_t firstQuad = !(material.flags & MAT_TRANSPARENT) && repeatsReplaceEarlierCopies()
                                  ? firstRepeatedQuad(segmentCount, segmentStep)
                                  : 0;

    // One batch for the whole tube: every quad is the strip P3, P2, P1, P0,
    // sent as the strip's two triangles in the order the strip makes them
    // (P3 P2 P1, then P1 P2 P0), so the pixels are the same as with one
    // strip per quad, at a fraction of the per-primitive cost.
    glBegin(GL_TRIANGLES);
    for (int32_t r = 0; r < ringCount; r += rStep) {
        const Vec3 front = centre(r), back = centre(r + 1);
        const float t0 = float(r) / rings + scroll;
        const float t1 = float(r + 1) / rings + scroll;
        for (int32_t i = firstQuad; i < segmentCount; i += iStep) {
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
