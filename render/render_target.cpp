// The offscreen picture the show draws into, its scale against the 800 x
// 600 units, changing its size, and presenting it into the window.
#include "render/render_local.h"

#include "framework/framework.h"
#include "image/image.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// True when the space-separated list (null: none) holds name as a word.
bool hasExtension(const char* list, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* p = list; p && *p;) {
        while (*p == ' ') ++p;
        const char* end = std::strchr(p, ' ');
        const size_t word = end ? size_t(end - p) : std::strlen(p);
        if (word == length && std::strncmp(p, name, length) == 0) return true;
        p += word;
    }
    return false;
}

// Framebuffer objects with blitting: OpenGL 3.0 or later (the back end
// reports "3.0"), or GL_ARB_framebuffer_object. Their calls go through the
// entry-point table by their GL names, which on the legacy path are the
// driver's core functions: the EXT-suffixed ones are not used.
bool framebufferObjectsAvailable() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::atoi(version) >= 3) return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return hasExtension(extensions, "GL_ARB_framebuffer_object");
}

struct RenderTarget {
    bool open = false;
    bool present = true;
    int32_t colorBits = 32;
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depthStencil = 0;
    int32_t width = 0, height = 0; // pixels
};
RenderTarget target;
char failure[160] = "";

// Textures grown to the open render target's scale, by handle. A handle whose
// texture no longer has the grown size was deleted and made again: it is
// grown again.
struct GrownTexture {
    uint32_t handle;
    int32_t unitsWidth, unitsHeight; // the size it was made at
    int32_t width, height;           // pixels after growing
};
std::vector<GrownTexture> grownTextures;

void deleteObjects(RenderTarget& t) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    if (t.color) glDeleteRenderbuffers(1, &t.color);
    if (t.depthStencil) glDeleteRenderbuffers(1, &t.depthStencil);
    t.framebuffer = t.color = t.depthStencil = 0;
}

GLuint makeRenderbuffer(GLenum format, int32_t width, int32_t height) {
    GLuint handle = 0;
    glGenRenderbuffers(1, &handle);
    glBindRenderbuffer(GL_RENDERBUFFER, handle);
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return handle;
}

int32_t scaleToPixels(int32_t units, int32_t pixels, int32_t unitsPerPicture) {
    const double p = std::floor(double(units) * pixels / unitsPerPicture + 0.5);
    return int32_t(std::clamp(p, double(INT32_MIN), double(INT32_MAX)));
}

void drawableSize(int32_t& width, int32_t& height) { currentDrawableSize(width, height); }

// Makes t's objects for a picture of the given pixels; false (failure set,
// nothing left made) when the driver refuses.
bool makeObjects(RenderTarget& t, int32_t width, int32_t height) {
    while (glGetError() != GL_NO_ERROR) {
    }
    t.width = width;
    t.height = height;
    t.color = makeRenderbuffer(t.colorBits == 16 ? GL_RGB565 : GL_RGB8, t.width, t.height);
    t.depthStencil = makeRenderbuffer(GL_DEPTH24_STENCIL8, t.width, t.height);
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depthStencil);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || glGetError() != GL_NO_ERROR) {
        std::snprintf(failure, sizeof failure, "a %dx%d framebuffer is incomplete (status 0x%04X)", t.width,
                      t.height, unsigned(status));
        deleteObjects(t);
        return false;
    }
    return true;
}

// Blits colour with the scissor test off and every channel written, and
// puts both back.
struct ColorBlit {
    GLboolean scissor;
    GLboolean colorMask[4];
    ColorBlit() : scissor(glIsEnabled(GL_SCISSOR_TEST)) {
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    ~ColorBlit() {
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    ColorBlit(const ColorBlit&) = delete;
    ColorBlit& operator=(const ColorBlit&) = delete;
};

// Specifies level 0 of the texture anew, blank, at width x height in its
// own format, and records it.
void respecify(uint32_t handle, int32_t format, int32_t width, int32_t height) {
    // 4 bytes a texel covers every format; the data's format is the
    // texture's own, as OpenGL ES requires.
    const std::vector<uint8_t> zeros(size_t(width) * size_t(height) * 4, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLenum(format), GL_UNSIGNED_BYTE, zeros.data());
    recordTexture(handle, {width, height, format});
}

// The grown textures that still have their grown size, made again at the
// open target's scale; the others are forgotten.
void regrowCopyTargets() {
    std::vector<GrownTexture> kept;
    for (GrownTexture g : grownTextures) {
        TextureInfo info;
        if (!textureInfo(g.handle, info) || info.width != g.width || info.height != g.height) continue;
        const PixelRect grown = unitsToPixels(0, 0, g.unitsWidth, g.unitsHeight);
        if (grown.width <= 0 || grown.height <= 0) continue;
        glBindTexture(GL_TEXTURE_2D, g.handle);
        respecify(g.handle, info.format, grown.width, grown.height);
        g.width = grown.width;
        g.height = grown.height;
        kept.push_back(g);
    }
    glBindTexture(GL_TEXTURE_2D, boundTextureHandle());
    grownTextures = kept;
}

// The offscreen driver's window has one buffer, which keeps the picture
// between frames just as a framebuffer object does, and nobody sees it. A
// picture of its exact size and depth is drawn there: Mesa rasterises a
// few edge pixels of a framebuffer object differently from a window, and
// this keeps such frames exactly as they were before render targets. Not
// on the back end's paths: an OpenGL ES or WebGL window keeps nothing
// between frames.
bool windowServesAsPicture(const PixelRect& picture, int32_t colorBits) {
    if (currentGlPath() != GlPath::Legacy) return false;
    if (!displayKeepsPicture() || colorBits == 16) return false;
    int32_t w = 0, h = 0;
    drawableSize(w, h);
    return picture.width == w && picture.height == h;
}

} // namespace

const char* rendererName() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown";
}

PixelRect fitPicture(int32_t width, int32_t height) {
    PixelRect r;
    if (width < 4 || height < 3) return r;
    if (int64_t(width) * 3 >= int64_t(height) * 4) {
        r.height = height;
        r.width = int32_t(int64_t(height) * 4 / 3);
    } else {
        r.width = width;
        r.height = int32_t(int64_t(width) * 3 / 4);
    }
    r.x = (width - r.width) / 2;
    r.y = (height - r.height) / 2;
    return r;
}

bool openRenderTarget(int32_t width, int32_t height, int32_t colorBits, bool presentToWindow) {
    closeRenderTarget();
    failure[0] = '\0';
    const PixelRect picture = fitPicture(width, height);
    if (windowServesAsPicture(picture, colorBits)) return true;
    RenderTarget t;
    if (!framebufferObjectsAvailable()) {
        std::snprintf(failure, sizeof failure, "%s offers no framebuffer objects", rendererName());
        return false;
    }
    GLint maxRenderbuffer = 0, maxViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    const int32_t limit = std::min<int32_t>(maxRenderbuffer, std::min(maxViewport[0], maxViewport[1]));
    if (picture.width <= 0 || picture.width > limit || picture.height > limit) {
        std::snprintf(failure, sizeof failure, "a %dx%d picture is beyond this OpenGL's %d pixels",
                      picture.width, picture.height, limit);
        return false;
    }
    t.present = presentToWindow;
    t.colorBits = colorBits;
    if (!makeObjects(t, picture.width, picture.height)) return false;
    target = t;
    target.open = true;
    // Starts as the window starts: cleared with the clear values in force.
    glViewport(0, 0, t.width, t.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    setPresentHook(presentRenderTarget);
    return true;
}

void closeRenderTarget() {
    if (!target.open) return;
    setPresentHook(nullptr);
    // Once the context is gone, its objects went with it.
    const bool current = currentGlContext() != nullptr;
    if (current) deleteObjects(target);
    target = RenderTarget();
    grownTextures.clear();
    if (current) glViewport(0, 0, viewWindowWidth(), viewWindowHeight());
}

bool resizeRenderTarget(int32_t width, int32_t height) {
    if (!target.open) return false;
    const PixelRect picture = fitPicture(width, height);
    if (picture.width == target.width && picture.height == target.height) return true;
    if (picture.width <= 0) return false;
    RenderTarget t = target;
    t.framebuffer = t.color = t.depthStencil = 0;
    if (!makeObjects(t, picture.width, picture.height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        return false;
    }
    {
        ColorBlit blit;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        glBlitFramebuffer(0, 0, target.width, target.height, 0, 0, t.width, t.height, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    }
    deleteObjects(target);
    target = t;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    regrowCopyTargets();
    return true;
}

bool renderTargetOpen() { return target.open; }

const char* renderTargetFailure() { return failure; }

int32_t renderWidth() { return target.open ? target.width : viewWindowWidth(); }
int32_t renderHeight() { return target.open ? target.height : viewWindowHeight(); }

PixelRect unitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height) {
    PixelRect r{x, y, width, height};
    if (!target.open) return r;
    r.x = scaleToPixels(x, target.width, kUnitsWidth);
    r.y = scaleToPixels(y, target.height, kUnitsHeight);
    r.width = scaleToPixels(int32_t(std::clamp(int64_t(x) + width, int64_t(INT32_MIN), int64_t(INT32_MAX))),
                            target.width, kUnitsWidth) -
              r.x;
    r.height = scaleToPixels(int32_t(std::clamp(int64_t(y) + height, int64_t(INT32_MIN), int64_t(INT32_MAX))),
                             target.height, kUnitsHeight) -
               r.y;
    return r;
}

void growCopyTarget() {
    if (!target.open || (target.width == kUnitsWidth && target.height == kUnitsHeight)) return;
    const uint32_t handle = boundTextureHandle();
    TextureInfo info;
    if (handle == 0 || !textureInfo(handle, info) || info.width <= 0 || info.height <= 0) return;
    auto known = std::find_if(grownTextures.begin(), grownTextures.end(),
                              [&](const GrownTexture& t) { return t.handle == handle; });
    if (known != grownTextures.end() && known->width == info.width && known->height == info.height) return;
    const PixelRect grown = unitsToPixels(0, 0, info.width, info.height);
    if (grown.width == info.width && grown.height == info.height) return;
    respecify(handle, info.format, grown.width, grown.height);
    const GrownTexture entry{handle, info.width, info.height, grown.width, grown.height};
    if (known != grownTextures.end())
        *known = entry;
    else
        grownTextures.push_back(entry);
}

void presentRenderTarget() {
    if (!target.open || !target.present) return;
    int32_t w = 0, h = 0;
    drawableSize(w, h);
    const PixelRect out = fitPicture(w, h);
    if (out.width <= 0) return;

    GLfloat clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    ColorBlit blit;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (out.width != w || out.height != h) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const bool sameSize = out.width == target.width && out.height == target.height;
    glBlitFramebuffer(0, 0, target.width, target.height, out.x, out.y, out.x + out.width, out.y + out.height,
                      GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);

    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
}
