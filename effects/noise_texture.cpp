// Pulsing noise: a single-channel texture rewritten on the CPU every step,
// drawn as one tiled quad over the view.
#include "effects/effects.h"

#include "framework/framework.h"
#include "image/image.h"

#include "glapi/glapi.h"

#include <algorithm>

namespace {

bool acceptedFormat(uint32_t format) { return format == GL_ALPHA || format == GL_LUMINANCE; }

// Fraction of full (0..1) as a byte, clamped to 1..255: neither end of the
// range reaches 0.
int32_t toByte(float fraction) { return std::clamp(int32_t(fraction * 255), 1, 255); }

} // namespace

NoiseTexture::~NoiseTexture() {
    if (texture != 0) deleteTexture(&texture);
}

// The old texture and buffer go before anything is checked, so a refused call leaves pixels empty,
// which is what step and draw test before doing anything.
int32_t NoiseTexture::create(int32_t newMode, uint32_t newFormat, int32_t n) {
    // A second create replaces what the first made.
    if (texture != 0) deleteTexture(&texture);
    std::vector<uint8_t>().swap(pixels);

    color = Color4(1, 1, 1, 1);
    scale = 1.0f;
    speed = 1.0f;
    low = 0.0f;
    high = 1.0f;
    mode = newMode;

    if (mode == Static) {
        format = newFormat;
        // Has to come before the buffer is sized: a negative n cast to size_t would ask for a huge
        // allocation.
        if (!acceptedFormat(format) || n < 1) return 1;
        width = height = n;
        pixels.assign(size_t(n) * size_t(n), 0);
        timer = 0;
    } else {
        if (mode == Columns) {
            width = n;
            height = 1;
        } else if (mode == Rows) {
            width = 1;
            height = n;
        } else {
            return 1;
        }
        format = newFormat;
        if (!acceptedFormat(format) || n < 1) return 1;
        // The first n bytes are the texels step writes; the other three rows are its own state for
        // each texel.
        pixels.assign(size_t(n) * 4, 0);
        uint8_t* level = &pixels[size_t(n)];
        uint8_t* rate = &pixels[size_t(n) * 2];
        uint8_t* direction = &pixels[size_t(n) * 3];
        for (int32_t k = 0; k < n; ++k) {
            level[k] = uint8_t(randomInt() % 255);
            rate[k] = uint8_t(randomInt() % 15);
            direction[k] = uint8_t(randomInt() % 2);
        }
    }

    // Wrap stays GL_REPEAT: draw tiles the texture by its coordinates.
    createBlankTexture(&texture, width, height, int32_t(format));
    return 0;
}

void NoiseTexture::step() {
    if (pixels.empty()) return;

    const int32_t hi8 = toByte(high);
    const int32_t lo8 = std::min(toByte(low), hi8);
    // Counts both ends, so hi8 itself can come up; low 0.5 and high 1 give 127, 255 and a span of
    // 129. Capping lo8 at hi8 keeps span at 1 or more, so the modulo below never divides by zero.
    const int32_t span = hi8 - lo8 + 1;

    if (mode == Static) {
        if (timer > 0) {
            timer -= 1;
            return;
        }
        for (uint8_t& texel : pixels)
            texel = uint8_t(lo8 + randomInt() % span);
        timer = speed > 0 ? 1 / speed : 1;
        return;
    }
    if (mode != Columns && mode != Rows) return;

    const size_t n = pixels.size() / 4;
    uint8_t* texel = &pixels[0];
    uint8_t* level = &pixels[n];
    uint8_t* rate = &pixels[n * 2];
    uint8_t* direction = &pixels[n * 3];
    for (size_t k = 0; k < n; ++k) {
        int32_t L = level[k];
        const int32_t R = rate[k];
        // A level climbs to 255, turns, and falls at the same rate until another step down would
        // pass 1. At level 250 and rate 10 it goes 255, 245, 235 and so on to 5, then 1. The sum
        // is held in an int because 260 would wrap in a byte.
        if (direction[k] != 0) {
            L += R;
            if (L > 255) {
                L = 255;
                direction[k] = 0;
            }
            level[k] = uint8_t(L);
        } else if (L - R >= 1) {
            L -= R;
            level[k] = uint8_t(L);
        } else {
            L = 1;
            level[k] = 1;
            // A new rate is picked only at the bottom of the pulse. The added 1 and the clamp keep
            // it within 1..16, so even speed 0 leaves the level moving.
            rate[k] = uint8_t(std::clamp(int32_t(float(randomInt() % 15) * speed + 1), 1, 16));
            direction[k] = 1;
        }
        // Maps the level onto the output range, full level giving hi8. With lo8 127 and span 129,
        // level 255 gives 126 + 129 = 255 and level 128 gives 190.
        texel[k] = uint8_t(int32_t(float(lo8 - 1) + float(span * L) / 255.0f));
    }
}

void NoiseTexture::draw() {
    if (pixels.empty()) return;

    bindTexture(&texture);
    // Uploading here rather than in step keeps step free of GL calls; the texture must be bound
    // first.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GLenum(format), GL_UNSIGNED_BYTE, pixels.data());
    setColor(color);

    const RenderSettings& s = *currentRenderSettings;
    const bool wholeWindow =
        s.viewportX == 0 && s.viewportY == 0 && s.viewportWidth == 0 && s.viewportHeight == 0;
    const float W = float(wholeWindow ? viewWindowWidth() : s.viewportWidth);
    const float H = float(wholeWindow ? viewWindowHeight() : s.viewportHeight);
    float sExtent = 1, tExtent = 1;
    if (scale != 0) {
        // Number of repeats across the view: 640 pixels, 64 texels and scale 2 give 5 tiles of 128
        // pixels each.
        sExtent = W / float(width) / scale;
        tExtent = H / float(height) / scale;
    }

    begin2D(W, H, 1);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(sExtent, tExtent);
    glVertex2f(W, H);
    glTexCoord2f(0, tExtent);
    glVertex2f(0, H);
    glTexCoord2f(sExtent, 0);
    glVertex2f(W, 0);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glEnd();
    end2D();
}

// The other settings keep their values until create resets them.
void NoiseTexture::release() {
    mode = None;
    if (texture != 0) deleteTexture(&texture);
    std::vector<uint8_t>().swap(pixels);
}
