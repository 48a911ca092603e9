// 2D overlays and copies from the frame buffer into textures.
#include "render/render.h"

#include "glapi/glapi.h"

#include <cmath>
#include <cstdint>

namespace {

// Towards zero, as a float-to-int conversion does; values beyond the int
// range (and NaN) are pinned so the conversion stays defined.
GLint truncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return GLint(v);
}

} // namespace

void drawTexturedRect(float u, float v, float du, float dv, float x, float y, float w, float h) {
    const GLint x0 = truncateToInt(x), y0 = truncateToInt(y);
    const GLint x1 = truncateToInt(x + w), y1 = truncateToInt(y + h);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(u + du, v + dv);
    glVertex2i(x1, y1);
    glTexCoord2f(u, v + dv);
    glVertex2i(x0, y1);
    glTexCoord2f(u + du, v);
    glVertex2i(x1, y0);
    glTexCoord2f(u, v);
    glVertex2i(x0, y0);
    glEnd();
}

void copyScreenToTexture(int32_t xoffset, int32_t yoffset, int32_t x, int32_t y, int32_t width,
                         int32_t height) {
    growCopyTarget();
    const PixelRect source = unitsToPixels(x, y, width, height);
    const PixelRect offset = unitsToPixels(xoffset, yoffset, 0, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, offset.x, offset.y, source.x, source.y, source.width, source.height);
}
