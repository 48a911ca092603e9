// Effect objects of the demo parts: the rippling water surface, the swaying
// tunnel, the pulsing noise texture, the particle sprites and the exploding
// text line. Each is set up in a part's load or init, stepped once per update
// step (30 per second; every rate below is per step), drawn from the part's
// render and released in its unload. Everything that draws runs on the main
// thread with the GL context current.
#pragma once

#include "render/render.h"

#include <cstdint>
#include <vector>

// ---- Water surface ----------------------------------------------------------

// A square patch of water: the image laid over a grid of quads whose heights
// follow a damped wave simulation. The surface lies in the local x-z plane,
// one unit per grid step, centred on the origin, with heights along local +Y.
// Placed by localMatrix and drawn through the current camera in any pass.
class WaterSurface : public SceneObject {
  public:
    Material material;     // MAT_TRANSPARENT: blended, no depth writes
    int32_t gridWidth;     // quads across, and vertices per drawn row
    int32_t gridHeight;    // quads deep, and drawn rows
    int32_t cellDivisions; // simulation cells per grid step, each direction
    float damping;         // factor on every new height, per step
    // Newest field, W x H values row by row, where W = gridWidth *
    // cellDivisions and H = gridHeight * cellDivisions; cell (x, y) is
    // element y * W + x. Parts write into it between steps to make waves.
    std::vector<float> heights;
    std::vector<float> previousHeights; // one step older, same size
    // One per grid vertex, gridWidth x gridHeight row by row. Sums of the
    // adjacent triangles' unit normals, not normalised (GL_NORMALIZE does).
    std::vector<Vec3> normals;

    // Image looked up in the texture sets in GL_RGB and GL_LUMINANCE (handle
    // 0 when not found); texGenMode as Material's (0 none).
    WaterSurface(const char* imageName, int32_t gridWidth, int32_t gridHeight, int32_t cellDivisions,
                 float damping, uint32_t texGenMode);
    ~WaterSurface() override;
    // Base animation (tracks, children), then one simulation step.
    void animate(float time) override;
    // Children first, then the surface; pass and options don't matter.
    void draw(int pass, int options) override;

    int32_t simulationWidth() const { return gridWidth * cellDivisions; }
    int32_t simulationHeight() const { return gridHeight * cellDivisions; }

    // The drawn grid in buffer objects: positions and normals sent again by
    // every draw, coordinates and indices only when the grid's size changes.
    TriangleBuffers buffers;

  private:
    std::vector<float> drawPositions; // scratch for the positions sent
    int32_t indexedWidth = 0, indexedHeight = 0; // the grid size the buffers' shape is for
};

// ---- Tunnel -------------------------------------------------------------------

// A textured tube along world z from 0 to ringCount whose rings sway
// sideways; always drawn in world coordinates through the current camera's
// viewMatrix. Its own matrices and children are ignored.
class Tunnel : public SceneObject {
  public:
    Material material;
    int32_t ringCount;       // rings along the tube
    int32_t segmentCount;    // quads per ring; each covers 4*pi/segmentCount radians
    float period;            // animation time units for one full sway
    int32_t ringStep = 1;    // draw every ringStep-th ring
    int32_t segmentStep = 1; // draw every segmentStep-th quad
    float swayRateY;         // radians per time unit
    float swayRateX;
    float scrollRate;     // image lengths per time unit
    float swayPhaseY = 0; // radians, set by animate
    float swayPhaseX = 0;
    float scroll = 0; // offset of the image along the tube (t units)

    Tunnel(const char* imageName, int32_t ringCount, int32_t segmentCount, float period);
    ~Tunnel() override;
    // Sets the phases and the scroll from time; nothing else moves.
    void animate(float time) override;
    // Replaces the modelview matrix (no push) and draws the tube.
    void draw(int pass, int options) override;
};

// ---- Noise texture --------------------------------------------------------------

// A small single-channel texture rewritten on the CPU every step and drawn as
// one quad over the whole view, tiled so that a texel covers `scale` pixels.
// The caller sets blending and the texture-enable state before draw.
class NoiseTexture {
  public:
    enum Mode : int32_t { None = 0, Static = 1, Columns = 2, Rows = 3 };

    int32_t mode = None;
    uint32_t format = 0; // GL_ALPHA or GL_LUMINANCE; nothing else is accepted
    int32_t width = 0;   // texels
    int32_t height = 0;
    // Static: width x height texels. Columns / Rows: four rows of n bytes:
    // texels, levels (0..255), rates (levels per step), directions (1 rising).
    // Empty when there is no buffer.
    std::vector<uint8_t> pixels;
    uint32_t texture = 0;              // owned; 0 none
    float timer = 0;                   // Static: steps to wait before the next frame of noise
    Color4 color = Color4(1, 1, 1, 1); // drawn through the colour filter
    float scale = 1.0f;                // screen pixels per texel; 0 stretches once over the view
    float speed = 1.0f;                // Static: noise frames per step; else pulse-rate multiplier
    float low = 0.0f;                  // darkest output, fraction of full (0..1)
    float high = 1.0f;                 // brightest output, fraction of full (0..1)

    NoiseTexture() = default;
    NoiseTexture(const NoiseTexture&) = delete;
    NoiseTexture& operator=(const NoiseTexture&) = delete;
    ~NoiseTexture();

    // Resets the public settings to their defaults and builds buffer and
    // texture for n elements. Returns 0, or 1 when the mode, the format or
    // n (below 1) is refused; the object then has no buffer and no texture.
    int32_t create(int32_t mode, uint32_t format, int32_t n);
    void step();
    void draw();
    // Mode 0, texture deleted, buffer freed.
    void release();
};

// ---- Particle sprites --------------------------------------------------------------

struct Particle {
    Vec3 position;   // world position of the sprite's centre
    Color4 color;    // not drawn unless alpha > 0
    Vec3 wobble;     // direction and size of the oscillation (ParticleImage)
    float phase = 0; // wobble phase offset, radians (ParticleImage)
};

// Camera-facing textured squares, drawn additively without depth test. The
// owner writes position and colour of the slots directly.
class ParticleSystem {
  public:
    int32_t count = 0;               // slots 0..count-1 are stepped and drawn
    int32_t capacity = 0;            // slots allocated
    std::vector<Particle> particles; // capacity slots
    uint32_t texture = 0;            // not owned
    Vec3 halfSize;                   // half width (x) and height (y) in eye units; z unused

    // n zeroed slots (position 0, colour (0, 0, 0, 0)); n below 0 gives none.
    void setUp(int32_t n, const Vec3& halfSize, uint32_t texture);
    // Binds the texture, blends (GL_SRC_ALPHA, GL_ONE) and leaves blending on,
    // the depth test off and the texture bound. The projection in force is
    // used; positions go to eye space through currentCamera's viewMatrix.
    void draw();
};

// One sprite per pixel of a 32-bit image, laid out 10 x 10 world units
// around (0, 0, 20), tinted with the pixel's colour and wobbling.
class ParticleImage : public ParticleSystem {
  public:
    Vec3 extent;            // (10, 10, 0) once built
    int32_t imageWidth = 0; // pixels; count = imageWidth * imageHeight
    int32_t imageHeight = 0;

    // Shared by every ParticleImage: radians, advanced 0.1 per step.
    static float wobblePhase;

    // Decodes the TGA at path (any openStream path). Returns 0, or 1 when
    // the file can't be opened or decoded or isn't 32 bits per pixel; the
    // system is then left as it was.
    int32_t buildFromImage(const char* path, uint32_t texture);
    void step();
};

// ---- Exploding text ----------------------------------------------------------------

// One line of bitmap-font text whose letters drift apart along scattered
// directions while each channel of their colours fades at its own random
// rate; meanwhile the line stretches and slides left. Coordinates are the
// caller's 2D ones (begin2D...).
class ExplodingText {
  public:
    bool active = false;        // set by the owner when the line starts
    const char* text = nullptr; // not owned
    int32_t letterCount = 0;
    BitmapFont font;               // rebuilt from the settings below by reset
    float verticalSpacing = 2.0f;  // font lineSpacing
    float letterSpacing = 3.0f;    // font spacing, and letterStep.x
    float cellWidth = 5.0f;        // font glyphWidth
    float cellHeight = 5.0f;       // font glyphHeight
    int32_t verticalAlign = 0;     // font alignY
    int32_t horizontalAlign = 1;   // font alignX
    Vec3 origin = Vec3(30, 80, 0); // home of letter 0; letter i's is origin + i * letterStep
    Vec3 letterStep;
    Color4 color = Color4(1, 1, 1, 1); // font colour
    uint32_t fontTexture = 0;          // font texture (not owned)
    std::vector<Vec3> offsets;         // per letter: displacement from home
    std::vector<Color4> colors;        // per letter: current colour, unclamped
    std::vector<Color4> fades;         // per letter: subtracted from colors per step

    // Stores the pointer (null counts as empty), sizes the arrays for its
    // letters and resets.
    void setText(const char* text);
    // Copies the settings into font, restarts every letter and letterStep.
    void reset();
    void step();
    // Binds font.texture; the caller has set blending and the 2D projection.
    void draw();
};
