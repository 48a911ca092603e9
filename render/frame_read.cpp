// Frame read-back.
#include "render/render.h"

#include "glapi/glapi.h"

bool readFrameRgb(int x, int y, int w, int h, std::vector<uint8_t>& rgb) {
    rgb.clear();
    if (w <= 0 || h <= 0) return false;
    rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    // OpenGL pads each row to 4 bytes by default; a 5-pixel row would take 16 bytes instead of 15,
    // running past the tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLint framebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return true;
}
