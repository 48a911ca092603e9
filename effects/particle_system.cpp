// Particle sprites: camera-facing additive squares, and the picture made of
// one wobbling sprite per pixel.
#include "effects/effects.h"

#include "data/data.h"
#include "framework/framework.h"
#include "image/image.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <memory>

float ParticleImage::wobblePhase = 0;

namespace {

constexpr float kTwoPi = 6.283184f;
constexpr float kImageSide = 10.0f;  // world units the picture spans, each direction
constexpr float kImageDepth = 20.0f; // world z of the picture
constexpr float kSpriteHalfSize = 0.2f;

// -0.25 .. 0.08: divided by 150, not 100, so the jitter leans negative.
float jitter() { return float(randomInt() % 100) / 150.0f * 0.5f - 0.25f; }

// -0.05 .. 0.049
float wobbleComponent(int32_t draw) { return float(draw) / 1000.0f - 0.05f; }

} // namespace

void ParticleSystem::setUp(int32_t n, const Vec3& halfSize_, uint32_t texture_) {
    if (n < 0) n = 0;
    capacity = count = n;
    particles.assign(size_t(n), Particle());
    halfSize = halfSize_;
    texture = texture_;
}

void ParticleSystem::draw() {
    if (count < 1) return;
    const int32_t n = std::min(count, int32_t(particles.size()));

    bindTexture(&texture);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);

    const Mat4& view = currentCamera->viewMatrix;
    const float hx = halfSize.x, hy = halfSize.y;
    // Each sprite is the strip top right, top left, bottom right, bottom
    // left, sent as the strip's two triangles in the order the strip makes
    // them: the same pixels as a strip per sprite, in one batch. The colour
    // may change between the triangles of a batch.
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < n; ++i) {
        const Particle& particle = particles[size_t(i)];
        if (!(particle.color.a > 0)) continue;
        const Vec3 p = transformPoint(view, particle.position);
        setColor(particle.color);
        glTexCoord2f(1, 1);
        glVertex3f(p.x + hx, p.y + hy, p.z);
        glTexCoord2f(0, 1);
        glVertex3f(p.x - hx, p.y + hy, p.z);
        glTexCoord2f(1, 0);
        glVertex3f(p.x + hx, p.y - hy, p.z);

        glTexCoord2f(1, 0);
        glVertex3f(p.x + hx, p.y - hy, p.z);
        glTexCoord2f(0, 1);
        glVertex3f(p.x - hx, p.y + hy, p.z);
        glTexCoord2f(0, 0);
        glVertex3f(p.x - hx, p.y - hy, p.z);
    }
    glEnd();

    glPopMatrix();
}

int32_t ParticleImage::buildFromImage(const char* path, uint32_t texture_) {
    Image image;
    {
        std::unique_ptr<Stream> stream(path ? openStream(path, OPEN_READ) : nullptr);
        if (!stream || decodeTga(*stream, image) != 0) return 1;
    }
    // Pixels are read as four bytes each.
    if (image.bitsPerPixel != 32 || image.pixels.size() < size_t(image.width) * size_t(image.height) * 4)
        return 1;

    const int32_t w = image.width, h = image.height;
    const int32_t n = w * h;
    particles.assign(size_t(n), Particle());
    capacity = count = n;
    texture = texture_;
    halfSize = Vec3(kSpriteHalfSize, kSpriteHalfSize, kSpriteHalfSize);
    extent = Vec3(kImageSide, kImageSide, 0);
    imageWidth = w;
    imageHeight = h;

    const float columnStep = kImageSide / float(w);
    const float rowStep = kImageSide / float(h);
    const float half = kImageSide / 2;
    for (int32_t m = 0; m < n; ++m) {
        Particle& particle = particles[size_t(m)];
        const int32_t c = m % w, r = m / w; // rows in the decoder's order: row 0 at the bottom
        const float jx = jitter();
        const float jy = jitter();
        const float jz = jitter();
        particle.position =
            Vec3(float(c) * columnStep - half + jx, float(r) * rowStep - half + jy, kImageDepth + jz);

        const uint8_t* px = &image.pixels[size_t(m) * 4];
        particle.color = Color4(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f);

        const int32_t c1 = randomInt() % 100;
        const int32_t c2 = randomInt() % 100;
        const int32_t c3 = randomInt() % 100;
        particle.wobble = Vec3(wobbleComponent(c3), wobbleComponent(c2), wobbleComponent(c1));

        particle.phase = float(randomInt()) / float(kRandomMax) * kTwoPi / 4;
    }
    return 0;
}

void ParticleImage::step() {
    wobblePhase += 0.1f;
    const int32_t n = std::min(count, int32_t(particles.size()));
    for (int32_t i = 0; i < n; ++i) {
        Particle& particle = particles[size_t(i)];
        particle.position += particle.wobble * 0.5f * fastSin(wobblePhase + particle.phase);
    }
}
