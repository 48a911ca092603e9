// Bitmap fonts: one textured quad per character from a 16 x 16 cell image.
#include "render/render.h"

#include "image/image.h"

#include "glapi/glapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kCellSize = 0.0625f;   // one of 16 cells, texture units
constexpr float kCellInset = 0.001f;   // keeps the neighbour cell's texels out
constexpr float kCellSpan = 0.0615f;   // sampled part of a cell

// One character quad centred at (cx, cy) in the plane z, inside a
// glBegin(GL_TRIANGLES). Row 0 of the grid is the top of the picture, where
// v = 1. The quad is the strip top right, top left, bottom right, bottom
// left, sent as the strip's two triangles in the order the strip makes
// them: the pixels are those of a strip per character, and a whole line
// costs one batch instead of one per character.
void emitCharacterQuad(const BitmapFont& font, float cx, float cy, float z, unsigned char code) {
    const int column = code % 16;
    const int row = code / 16;
    const float u0 = float(column) * kCellSize + kCellInset;
    const float vTop = 1.0f - float(row) * kCellSize - kCellInset;
    const float hw = font.glyphWidth / 2;
    const float hh = font.glyphHeight / 2;
    glTexCoord2f(u0 + kCellSpan, vTop);
    glVertex3f(cx + hw, cy + hh, z);
    glTexCoord2f(u0, vTop);
    glVertex3f(cx - hw, cy + hh, z);
    glTexCoord2f(u0 + kCellSpan, vTop - kCellSpan);
    glVertex3f(cx + hw, cy - hh, z);

    glTexCoord2f(u0 + kCellSpan, vTop - kCellSpan);
    glVertex3f(cx + hw, cy - hh, z);
    glTexCoord2f(u0, vTop);
    glVertex3f(cx - hw, cy + hh, z);
    glTexCoord2f(u0, vTop - kCellSpan);
    glVertex3f(cx - hw, cy - hh, z);
}

// Lines of `text` at x, each at baseY + its line position, where the line
// positions start from originY and follow alignY and the line step.
void drawTextBlock(const BitmapFont& font, float x, float baseY, float z, float originY, const char* text) {
    bindTexture(&font.texture);
    setColor(font.color);

    int lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++lines;

    float y = originY;
    if (font.alignY == 1)
        y += font.lineSpacing * (float(lines) * font.glyphHeight / 2);
    else if (font.alignY == 2)
        y += float(lines) * font.glyphHeight * font.lineSpacing;

    const float step = -font.glyphHeight * font.lineSpacing;
    float lineY = y + step / 2;
    char line[kTextBufferSize];
    const char* start = text;
    for (;;) {
        const char* end = std::strchr(start, '\n');
        const size_t n = end ? size_t(end - start) : std::strlen(start);
        if (n > 0) {
            std::memcpy(line, start, n);
            line[n] = 0;
            drawString(font, x, baseY + lineY, z, line);
        }
        if (!end) break;
        lineY += step;
        start = end + 1;
    }
}

} // namespace

BitmapFont::BitmapFont(const char* imageName, float glyphWidth_, float glyphHeight_)
    : glyphWidth(glyphWidth_), glyphHeight(glyphHeight_) {
    if (imageName) getTexture(imageName, &texture, GL_RGB);
}

void setFontColor(BitmapFont& font, float r, float g, float b, float a) { font.color = Color4(r, g, b, a); }

void setGlyphSize(BitmapFont& font, float width, float height) {
    font.glyphWidth = width;
    font.glyphHeight = height;
}

void setSpacing(BitmapFont& font, float spacing, float lineSpacing) {
    font.spacing = spacing;
    font.lineSpacing = lineSpacing;
}

int32_t drawString(const BitmapFont& font, float x, float y, float z, const char* text) {
    if (!text) return 0;
    const int32_t n = int32_t(std::strlen(text));
    const float advance = font.spacing * font.glyphWidth;
    if (font.alignX == 1)
        x -= float(n) * font.glyphWidth * 0.5f * font.spacing;
    else if (font.alignX == 2)
        x -= font.spacing * font.glyphWidth * float(n);
    float cx = x + advance / 2;
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < n; ++i) {
        emitCharacterQuad(font, cx, y, z, (unsigned char)text[i]);
        cx += advance;
    }
    glEnd();
    return n;
}

void drawGlyph(const BitmapFont& font, const Vec3& p, const Color4& color, int32_t code) {
    float y = p.y;
    if (font.alignY == 1)
        y += font.glyphHeight * 0.5f * font.lineSpacing;
    else if (font.alignY == 2)
        y += font.glyphHeight * font.lineSpacing;
    float x = p.x;
    if (font.alignX == 1)
        x -= font.spacing * font.glyphWidth * 0.5f;
    else if (font.alignX == 2)
        x -= font.glyphWidth * font.spacing;
    setColor(color);
    glBegin(GL_TRIANGLES);
    emitCharacterQuad(font, x, y, p.z, (unsigned char)code);
    glEnd();
}

void printText(const BitmapFont& font, float x, float y, const char* format, ...) {
    char text[kTextBufferSize] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    drawTextBlock(font, x, 0, 0, y, text);
}

void printText3D(const BitmapFont& font, const Vec3& p, const char* format, ...) {
    char text[kTextBufferSize] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    drawTextBlock(font, p.x, p.y, p.z, 0, text);
}
