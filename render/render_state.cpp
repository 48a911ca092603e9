// Render settings, the colour filter, the 2D mode and small GL state helpers.
#include "render/render.h"

#include "image/image.h"
#include "platform/platform.h"

#include "glapi/glapi.h"

// Turns a RenderSettings into OpenGL state, fills the background and holds small helpers for other
// drawing code. Rectangles are in the show's units until unitsToPixels scales them, and an
// all-zero one means none was set. Colours pass through the current camera's filter on their way
// to GL, so currentCamera must point to a camera first. applyRenderSettings comes before clearView
// with the same settings, because clearView draws into whatever viewport and scissor box are in
// force.
RenderSettings defaultRenderSettings;
RenderSettings* currentRenderSettings = &defaultRenderSettings;
// A reference to sceneView's own pointer, so assigning to either name changes both.
Camera*& currentCamera = sceneView.camera;
bool in2D = false;

namespace {

constexpr int32_t kFallbackWidth = 800; // the show's window
constexpr int32_t kFallbackHeight = 600;

bool anyNonZero(int32_t a, int32_t b, int32_t c, int32_t d) { return a != 0 || b != 0 || c != 0 || d != 0; }

void sendColor(GLenum name, const Color4& c) {
    const Color4 f = filterColor(c);
    const GLfloat v[4] = {f.r, f.g, f.b, f.a};
    if (name == GL_LIGHT_MODEL_AMBIENT)
        glLightModelfv(name, v);
    else
        glFogfv(name, v);
}

} // namespace

int32_t viewWindowWidth() {
    // With a render target open the answer is in units, not pixels: on a 1600 x 1200 target it
    // stays kUnitsWidth, and unitsToPixels does the scaling. Without one, unitsToPixels changes
    // nothing and the width is used as pixels.
    if (renderTargetOpen()) return kUnitsWidth;
    if (int32_t w = requestedWindowWidth(); w > 0) return w;
    int32_t w = 0, h = 0;
    return currentDrawableSize(w, h) ? w : kFallbackWidth;
}

int32_t viewWindowHeight() {
    if (renderTargetOpen()) return kUnitsHeight;
    if (int32_t h = requestedWindowHeight(); h > 0) return h;
    int32_t w = 0, h = 0;
    return currentDrawableSize(w, h) ? h : kFallbackHeight;
}

Color4 filterColor(const Color4& c) { return filterColor(*currentCamera, c); }

void setColor(const Color4& c) {
    const Color4 f = filterColor(c);
    glColor4f(f.r, f.g, f.b, f.a);
}

void setColorRGBA(float r, float g, float b, float a) { setColor(Color4(r, g, b, a)); }

void applyRenderSettings(RenderSettings& s) {
    // Keeps the address, not a copy, so s must outlive its use as the current settings.
    currentRenderSettings = &s;
    const PixelRect view = anyNonZero(s.viewportX, s.viewportY, s.viewportWidth, s.viewportHeight)
                               ? unitsToPixels(s.viewportX, s.viewportY, s.viewportWidth, s.viewportHeight)
                               : unitsToPixels(0, 0, viewWindowWidth(), viewWindowHeight());
    glViewport(view.x, view.y, view.width, view.height);

    const PixelRect scissor = unitsToPixels(s.scissorX, s.scissorY, s.scissorWidth, s.scissorHeight);
    glScissor(scissor.x, scissor.y, scissor.width, scissor.height);
    if (anyNonZero(s.scissorX, s.scissorY, s.scissorWidth, s.scissorHeight))
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);

    sendColor(GL_LIGHT_MODEL_AMBIENT, s.ambientColor);

    sendColor(GL_FOG_COLOR, s.backgroundColor);
    glFogf(GL_FOG_DENSITY, s.fogDensity);
    glFogf(GL_FOG_START, s.fogStart);
    glFogf(GL_FOG_END, s.fogEnd);
    glFogi(GL_FOG_MODE, s.fogMode); // sent even when 0: GL reports an invalid enum and keeps its mode
    if (s.fogMode != 0)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
}

void clearView(RenderSettings& s) {
    const uint32_t background =
        currentCamera->colorMode == GL_LUMINANCE ? s.backgroundGreyTexture : s.backgroundTexture;
    // glClear obeys the write masks, so they are opened first.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const bool wholeWindow = !anyNonZero(s.viewportX, s.viewportY, s.viewportWidth, s.viewportHeight);
    // Only a whole, opaque, untextured background can go through glClear, which ignores the
    // viewport and would spill outside a smaller one.
    if (wholeWindow && s.backgroundColor.a >= 1.0f && background == 0) {
        const Color4 c = filterColor(s.backgroundColor);
        glClearColor(c.r, c.g, c.b, c.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }

    glClear(GL_DEPTH_BUFFER_BIT);
    if (s.backgroundColor.a < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if (background != 0)
        bindTexture(&background);
    else
        glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);

    // clearView belongs outside 2D mode: inside it this call would do nothing, and the end2D below
    // would close the caller's mode.
    begin2DPercent();
    setColor(s.backgroundColor);
    if (s.backgroundColor.a <= 0.0f) {
        // Blended by an alpha of 0 (GL clamps a negative one), the wash
        // would leave every pixel as it is. The current coordinates are
        // still those of its last corner.
        glTexCoord2f(0, 0);
    } else {
        glBegin(GL_TRIANGLE_STRIP);
        glTexCoord2f(1, 1);
        glVertex2f(100, 100);
        glTexCoord2f(0, 1);
        glVertex2f(0, 100);
        glTexCoord2f(1, 0);
        glVertex2f(100, 0);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glEnd();
    }
    end2D();

    // These are fixed values, not the caller's saved ones; lighting stays off after this path.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

void setBackgroundImage(RenderSettings& s, const char* name) {
    s.backgroundTexture = 0;
    s.backgroundGreyTexture = 0;
    if (!name) return;
    getTexture(name, &s.backgroundTexture, GL_RGB);
    getTexture(name, &s.backgroundGreyTexture, GL_LUMINANCE);
}

void begin2D(float w, float h, float d) {
    // in2D holds one level, not a count: a nested call returns with its w, h and d unused, and the
    // first end2D closes the mode.
    if (in2D) return;
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, 0, d);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    in2D = true;
}

void begin2DPercent() { begin2D(100, 100, 100); }

void end2D() {
    if (!in2D) return;
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    in2D = false;
}

void setPolygonStipple(const uint8_t* flags) {
    // 32 rows of 4 bytes; within a byte the leftmost pixel is the most
    // significant bit (GL_UNPACK_LSB_FIRST false).
    GLubyte mask[128];
    // flags holds 1024 bytes, one a pixel, packed eight to a mask byte: pixels 0 and 7 set give
    // 0x80 | 0x01 = 0x81. Null gives the solid pattern.
    for (int byte = 0; byte < 128; ++byte) {
        if (!flags) {
            mask[byte] = 0xFF;
            continue;
        }
        GLubyte bits = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (flags[byte * 8 + bit] != 0) bits |= GLubyte(0x80 >> bit);
        mask[byte] = bits;
    }
    glPolygonStipple(mask);
}

void setClipPlane(int32_t index, float a, float b, float c, float d) {
    // GL transforms the equation by the modelview matrix of this moment, so that must be set
    // first; enabling the plane is a separate step.
    const GLdouble equation[4] = {a, b, c, d};
    glClipPlane(GLenum(GL_CLIP_PLANE0 + index), equation);
}

void pushDrawAttributes() {
    // The caller owes one glPopAttrib for each call. Matrices, the viewport and in2D are not
    // saved.
    glPushAttrib(GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_FOG_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
}
