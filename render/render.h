// Rendering services: the shared render settings with the colour filter and
// the 2D mode, bitmap fonts and text, 2D overlays and screen copies, and the
// start-up OpenGL state. Everything runs on the main thread with the OpenGL
// context current. Every colour sent to OpenGL passes filterColor, whose
// parameters are the current camera's colorMode, colorOffset and colorFactor.
#pragma once

#include "scene/scene.h"

#include "base/portable.h"

#include <cstdint>
#include <vector>

// ---- Render settings ------------------------------------------------------

// Viewport, scissor box, background, ambient light and fog of a view.
struct RenderSettings {
    // 800 x 600 units (see kUnitsWidth), origin bottom left; all four 0:
    // the whole picture.
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    // Height / width used by the projection; 0 or less: from the viewport.
    float aspectRatio = 0;
    // 800 x 600 units; all four 0: no scissor test.
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    uint32_t backgroundTexture = 0;     // painted by clearView; 0 none
    uint32_t backgroundGreyTexture = 0; // used instead while the filter is grey
    // Clear and fog colour. Alpha below 1 paints it over the last frame
    // (trails) instead of clearing.
    Color4 backgroundColor = Color4(0, 0, 0, 1);
    Color4 ambientColor = Color4(0, 0, 0, 1); // global ambient of the lighting model
    float fogDensity = 2.0f;
    float fogStart = 8.0f; // linear fog distances, eye units
    float fogEnd = 64.0f;
    int32_t fogMode = 0;   // 0 no fog, else GL_LINEAR, GL_EXP or GL_EXP2
};

extern RenderSettings defaultRenderSettings;
extern RenderSettings* currentRenderSettings; // the record applied last
// The camera scene drawing views through (sceneView.camera, starting on
// defaultCamera); its colour filter applies. Changed only by setupCamera.
extern Camera*& currentCamera;
extern bool in2D;             // true between begin2D and end2D

// The size, in units, that a viewport of all zeros stands for: 800 x 600
// with a render target; else the display window's client area, or the
// drawable of the current GL window when the display layer has no window
// (tests with a context of their own).
int32_t viewWindowWidth();
int32_t viewWindowHeight();

// Makes a Camera (any other object is ignored) the current camera: leaves
// the 2D mode, loads its projection for the current render settings'
// viewport (loadCamera) and applies the settings again.
void setupCamera(SceneObject* camera);
// Makes s current and sends viewport, scissor (both scaled to the picture's
// pixels), ambient and fog to OpenGL.
void applyRenderSettings(RenderSettings& s);
// Clears the view for a new frame: a plain colour-and-depth clear for an
// opaque whole-window background without image, otherwise a depth clear and
// the background painted over the viewport (blended when translucent).
void clearView(RenderSettings& s);
// Looks the image up in the texture sets in GL_RGB and GL_LUMINANCE; a name
// that isn't found leaves the handle 0.
void setBackgroundImage(RenderSettings& s, const char* name);

// offset + factor * colour per channel (after conversion to grey in grey
// mode); alpha passes unchanged; nothing is clamped.
Color4 filterColor(const Color4& c);
void setColor(const Color4& c);
void setColorRGBA(float r, float g, float b, float a);

// Flat projection (0..w, 0..h, depth 0..d) with the depth test off. Calls
// don't nest: begin2D while in 2D, or end2D outside it, does nothing.
void begin2D(float w, float h, float d);
void begin2DPercent(); // begin2D(100, 100, 100)
void end2D();

// flags: 32 rows of 32 entries, row by row; non-zero sets the bit. Null:
// every bit set.
void setPolygonStipple(const uint8_t* flags);
void setClipPlane(int32_t index, float a, float b, float c, float d);
// Pushes polygon, lighting, fog, depth, enable, colour-buffer and texture
// state; the caller pops it with glPopAttrib.
void pushDrawAttributes();

// ---- Bitmap fonts ---------------------------------------------------------

// A font image of 16 x 16 character cells. The texture belongs to the
// texture sets; destroying a font releases nothing.
struct BitmapFont {
    uint32_t texture = 0;
    float glyphWidth = 4.5f;  // width of each character quad
    float glyphHeight = 6.0f; // height of each character quad
    float spacing = 0.5f;     // pen advance, fraction of glyphWidth
    float lineSpacing = 1.0f; // line distance, fraction of glyphHeight
    int32_t alignX = 0;       // 0 x is the left end, 1 the centre, 2 the right end
    int32_t alignY = 0;       // 0 y is the top of the block, 1 its middle, 2 its bottom
    Color4 color = Color4(1, 1, 1, 1);

    BitmapFont() = default;
    // texture = the named image in GL_RGB (0 when not found).
    BitmapFont(const char* imageName, float glyphWidth_, float glyphHeight_);
};

constexpr int32_t kTextBufferSize = 512; // formatted text, terminator included

void setFontColor(BitmapFont& font, float r, float g, float b, float a);
void setGlyphSize(BitmapFont& font, float width, float height);
void setSpacing(BitmapFont& font, float spacing, float lineSpacing);

// One line of quads in the plane z, aligned by alignX. Binds nothing and
// sets no colour. Returns the number of characters drawn.
int32_t drawString(const BitmapFont& font, float x, float y, float z, const char* text);
// One character centred on p (after alignment by alignX and alignY), in the
// given colour; binds nothing.
void drawGlyph(const BitmapFont& font, const Vec3& p, const Color4& color, int32_t code);
// printf-style text of several lines in the plane z = 0 (at most 511
// characters, longer output is cut). Binds the font and sets its colour.
// A literal line goes in as the argument of "%s", never as the format.
void printText(const BitmapFont& font, float x, float y, const char* format, ...)
    PLINTH_PRINTF_FORMAT(4, 5);
void printText3D(const BitmapFont& font, const Vec3& p, const char* format, ...)
    PLINTH_PRINTF_FORMAT(3, 4);

// ---- Overlays and screen copies -------------------------------------------

// One rectangle with the bound texture: texture (u, v)..(u + du, v + dv) over
// (x, y)..(x + w, y + h); vertices are cut to integers towards zero.
void drawTexturedRect(float u, float v, float du, float dv, float x, float y, float w, float h);
// Copies the picture's rectangle at (x, y) into level 0 of the bound
// texture (bound through bindTexture) at (xoffset, yoffset); all in units,
// scaled to the picture's pixels. The texture must already hold an image
// large enough at 800 x 600; with a render target of another size it grows
// by the same scale (keeping its format, blank) before the first copy into
// it, so that the copy keeps every pixel and texture coordinates keep their
// meaning.
void copyScreenToTexture(int32_t xoffset, int32_t yoffset, int32_t x, int32_t y, int32_t width,
                         int32_t height);

// ---- Render target ---------------------------------------------------------

// The show draws in units of an 800 x 600 picture: viewports, scissor boxes
// and screen copies are given in these units, and the render layer turns
// them into pixels of the picture it draws into.
constexpr int32_t kUnitsWidth = 800;
constexpr int32_t kUnitsHeight = 600;

struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The largest 4:3 picture within width x height, centred (its x and y are
// the bars' widths). Empty for sizes below 4x3.
PixelRect fitPicture(int32_t width, int32_t height);

// Makes the show draw into an offscreen picture (framebuffer object with
// depth and stencil) of the largest 4:3 size within width x height, in
// place of the window; presentFrame then copies the picture into the
// window, scaled to fit, centred between black bars. colorBits 16 keeps 5,
// 6 and 5 bits per colour, like a 16-bit display; anything else 8. With
// presentToWindow false the window is never drawn into (captures read the
// picture back). On the offscreen driver a 32-bit picture of the window's
// exact size is the window itself (renderTargetOpen stays false): its one
// buffer keeps the picture between frames, and its frames stay bit for bit
// what they were. Needs a current context. Returns false, leaving the show
// drawing into the window, when framebuffer objects are missing (OpenGL
// below 3.0 without GL_ARB_framebuffer_object) or the size is too large
// for the driver; renderTargetFailure then says why.
// On the back end's paths (currentGlPath() other than GlPath::Legacy) the
// window never serves as the picture: an OpenGL ES or WebGL window does not
// keep its back buffer from frame to frame, and the show draws over its
// last frame. There a render target is mandatory, and callers must treat
// a false return as fatal.
bool openRenderTarget(int32_t width, int32_t height, int32_t colorBits, bool presentToWindow = true);
// Gives the open render target a new size (the largest 4:3 size within
// width x height), its picture scaled into it, and grows the copy targets
// to the new scale. The objects of the old size are deleted. False, with
// nothing changed, without a render target or when the driver refuses the
// new size (renderTargetFailure says why).
bool resizeRenderTarget(int32_t width, int32_t height);
// Goes back to drawing into the window; safe to call without a target,
// and without a current context (then no GL is called).
void closeRenderTarget();
bool renderTargetOpen(); // a framebuffer object is drawn into
const char* renderTargetFailure(); // why the last openRenderTarget failed; "" after success

// The pixels of the picture the show draws into: the render target's, else
// the window's (viewWindowWidth / viewWindowHeight).
int32_t renderWidth();
int32_t renderHeight();
// A rectangle in 800 x 600 units as pixels of the picture; edges are
// rounded to the nearest pixel, so rectangles that touch still touch. The
// identity without a render target.
PixelRect unitsToPixels(int32_t x, int32_t y, int32_t width, int32_t height);

// Grows the texture bound last through bindTexture (or made last), made at
// its size in units, by the render target's scale, unless that was done
// already; its size and format come from the texture record (image.h),
// which it updates. Nothing without a target, or for a texture the record
// does not hold. See copyScreenToTexture.
void growCopyTarget();

// Copies the picture into the window's drawable (whose size is read each
// time: the window may be resized), scaled to fit with 4:3 kept, centred,
// black bars. Does nothing without a render target or with presentToWindow
// false. The render target is bound again afterwards; GL state is kept.
void presentRenderTarget();

// ---- Frame read-back -------------------------------------------------------

// Reads a w x h block of pixels at (x, y) as tightly packed RGB bytes,
// rows bottom-up as OpenGL returns them: from the bound framebuffer
// object's colour when one is bound for reading, else from GL_BACK. Needs a
// current context.
// Returns false (and leaves rgb empty) for a non-positive size.
bool readFrameRgb(int x, int y, int w, int h, std::vector<uint8_t>& rgb);

// ---- Start-up state -------------------------------------------------------

// Resets the render settings, the default camera (and sets it up), the light
// slots, the default material, 2D mode and the fixed OpenGL switches.
void initRenderState();
