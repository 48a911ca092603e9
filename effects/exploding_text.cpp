// A line of text whose letters burst apart and fade channel by channel.
#include "effects/effects.h"

#include "framework/framework.h"
#include "image/image.h"

#include <cstring>

namespace {

// 62838, not 2*pi: the letters scatter instead of spreading evenly round a
// circle.
constexpr float kAngleSpread = 62838.0f;
constexpr float kPushPerStep = 0.03f;    // outward motion per step
constexpr float kSpacingGrowth = 0.001f; // letterStep.x per letter per step
constexpr float kSlideLeft = 0.01f;      // origin.x per letter per step

// 0.005 .. 0.0149 per step
float fadeRate() { return float(randomInt() % 100 + 50) / 10000.0f; }

} // namespace

// The string isn't copied: draw reads letterCount bytes through this pointer, so it must stay
// alive and no shorter while the line is drawn.
void ExplodingText::setText(const char* newText) {
    text = newText;
    letterCount = newText ? int32_t(std::strlen(newText)) : 0;
    offsets.assign(size_t(letterCount), Vec3());
    colors.assign(size_t(letterCount), Color4());
    fades.assign(size_t(letterCount), Color4());
    reset();
}

void ExplodingText::reset() {
    font.texture = fontTexture;
    font.glyphWidth = cellWidth;
    font.glyphHeight = cellHeight;
    font.spacing = letterSpacing;
    font.lineSpacing = verticalSpacing;
    font.alignX = horizontalAlign;
    font.alignY = verticalAlign;
    font.color = color;

    for (int32_t i = 0; i < letterCount; ++i) {
        const float a = kAngleSpread / float(letterCount) * float(i);
        // Only the direction matters: at about 0.001 long the offset leaves the letter practically
        // at home, yet gives step something to lengthen.
        offsets[size_t(i)] = Vec3(fastCos(a) / 1000, fastSin(a) / 1000, 0);
        colors[size_t(i)] = Color4(1, 1, 1, 1);
        Color4& fade = fades[size_t(i)];
        fade.r = fadeRate();
        fade.g = fadeRate();
        fade.b = fadeRate();
        fade.a = fadeRate();
    }
    letterStep = Vec3(letterSpacing, 0, 0);
}

void ExplodingText::step() {
    for (int32_t i = 0; i < letterCount; ++i) {
        Vec3& d = offsets[size_t(i)];
        // Makes the offset kPushPerStep longer in its own direction, from about 0.001 to 0.031 on
        // the first step. A zero offset has no direction and would divide by zero, so it stays
        // put.
        if (d != Vec3(0, 0, 0)) {
            const float distance = length(d);
            d = d / distance * (distance + kPushPerStep);
        }
        Color4& c = colors[size_t(i)];
        const Color4& fade = fades[size_t(i)];
        c.r -= fade.r;
        c.g -= fade.g;
        c.b -= fade.b;
        c.a -= fade.a;
        // These two lines run once per letter, so a longer line stretches and slides faster: with
        // 10 letters, each step adds 0.01 to letterStep.x and takes 0.1 from origin.x.
        letterStep.x += kSpacingGrowth;
        origin.x -= kSlideLeft;
    }
}

void ExplodingText::draw() {
    bindTexture(&font.texture);
    for (int32_t i = 0; i < letterCount; ++i) {
        const Vec3 position = origin + offsets[size_t(i)] + letterStep * float(i);
        // The cast keeps bytes above 127 from becoming negative glyph codes.
        drawGlyph(font, position, colors[size_t(i)], int32_t((unsigned char)text[i]));
    }
}
