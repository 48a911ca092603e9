// The fixed-function back end against the driver's OpenGL 1.1: the same
// small scenes drawn on both paths must give the same picture, within a
// few levels. Each case draws a lit, fogged or texture-generated sphere and
// floor through the GL names (the table), on an offscreen window.
#include "glapi/glapi.h"
#include "gles/gles.h"

#include "base/portable.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Side in pixels of the square window, the viewport and the picture read back; the pixel positions
// probed in the buffer mesh test are fractions of it.
constexpr int kSize = 128;

// Adapts SDL's lookup to the loader that useGlPath takes. It is handed over only after the context
// is made current, since GL addresses may depend on the context.
void* loadProc(const char* name) { return SDL_GL_GetProcAddress(name); }

// A window with a context of the path's kind, the table pointed at it.
struct PathWindow {
    SDL_Window* window = nullptr;
    // Null means the window is unusable: ok() tests only this, and the destructor skips the GL
    // teardown.
    SDL_GLContext context = nullptr;
    std::string error;

    explicit PathWindow(GlPath path) {
        // The last argument 0 keeps a video driver already named in the environment; offscreen is
        // only the default.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        // SDL keeps these attributes between windows. The legacy branch below asks for no version,
        // so without the reset it would inherit the 3.3 request of a core window opened earlier.
        SDL_GL_ResetAttributes();
        if (path == GlPath::Es) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        } else if (path == GlPath::Core) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        } else {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        }
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow("paths", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // Without a window the context stays null, so the single test below catches both failures.
        if (window) context = SDL_GL_CreateContext(window);
        if (!context) {
            error = SDL_GetError();
            return;
        }
        SDL_GL_MakeCurrent(window, context);
        // The path loads its entry points through the context just made current. If that fails the
        // context goes at once and is nulled, so that ok() is false and the destructor does not
        // release a path that was not set up.
        if (!useGlPath(path, loadProc, &error)) {
            SDL_GL_DeleteContext(context);
            context = nullptr;
        }
    }
    // Teardown runs in reverse: the path is released while its context still exists, then the
    // context, the window and SDL's video go.
    ~PathWindow() {
        if (context) {
            releaseGlPath();
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ok() const { return context != nullptr; }
};

// A 32x32 RGB checker with a gradient, so that coordinates show.
GLuint makeTexture(GLenum format) {
    // Leaves the new texture bound, which render() and the scene setups rely on. The caller owns
    // the name returned.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Squares of 8 texels: at x = 9, y = 3 the sum is 1 + 0, odd, so red is 40; at x = 9,
            // y = 9 it is 2, even, so red is 255.
            const bool on = ((x / 8) + (y / 8)) % 2 == 0;
            rgb.push_back(uint8_t(on ? 255 : 40));
            // The ramps stay within a byte: 31 * 8 = 248 here and for blue, and (31 + 31) * 4 =
            // 248 for alpha.
            rgb.push_back(uint8_t(x * 8));
            rgb.push_back(uint8_t(y * 8));
            if (format == GL_RGBA || format == GL_LUMINANCE_ALPHA) rgb.push_back(uint8_t((x + y) * 4));
        }
    std::vector<uint8_t> data = rgb;
    // Luminance is the mean of red and green, so both the checker and the horizontal ramp survive:
    // at x = 9, y = 3 it is (40 + 72) / 2 = 56. The stride is 4 when an alpha byte was stored with
    // each texel, and that alpha is carried over.
    if (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA) {
        const int stride = format == GL_LUMINANCE ? 3 : 4;
        data.clear();
        for (size_t i = 0; i < rgb.size(); i += size_t(stride)) {
            data.push_back(uint8_t((rgb[i] + rgb[i + 1]) / 2));
            if (format == GL_LUMINANCE_ALPHA) data.push_back(rgb[i + 3]);
        }
    }
    GLuint handle = 0;
    glGenTextures(1, &handle);
    glBindTexture(GL_TEXTURE_2D, handle);
    // The rows in data have no padding, which the default alignment of 4 would assume for widths
    // that are not a multiple of it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), 32, 32, format, GL_UNSIGNED_BYTE, data.data());
    // This filter samples a mipmap level, so the texture is complete only with the full chain
    // built above.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return handle;
}

// Draws one strip per stack from the south pole to the north, in immediate mode. With 24 slices a
// strip has 2 * 25 = 50 vertices. The normal is the unit position, so it has length one before the
// modelview is applied.
void sphere(float radius, int slices, int stacks) {
    for (int i = 0; i < stacks; ++i) {
        // Latitudes run from -pi/2 to pi/2: with 16 stacks the first strip spans -pi/2 to -7pi/16.
        const float a0 = float(kPi) * (float(i) / float(stacks) - 0.5f);
        const float a1 = float(kPi) * (float(i + 1) / float(stacks) - 0.5f);
        glBegin(GL_TRIANGLE_STRIP);
        // The last column repeats the first position with s = 1 instead of 0; sharing the vertices
        // would squeeze the whole texture backwards into the last slice.
        for (int j = 0; j <= slices; ++j) {
            const float b = 2 * float(kPi) * float(j) / float(slices);
            // The upper edge comes first, which makes the strip clockwise seen from outside. Under
            // GL's default front face the visible side of the sphere is therefore a back face, and
            // this matters to the two-sided lighting scene.
            for (float a : {a1, a0}) {
                const float x = std::cos(a) * std::cos(b), y = std::sin(a), z = std::cos(a) * std::sin(b);
                glNormal3f(x, y, z);
                glTexCoord2f(float(j) / float(slices), a / float(kPi) + 0.5f);
                glVertex3f(x * radius, y * radius, z * radius);
            }
        }
        glEnd();
    }
}

// A floor of triangles receding from the eye, drawn from vertex arrays.
void floorArrays() {
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;
    // 16 by 16 cells: 17 * 17 = 289 vertices, 512 triangles and 1536 indices.
    const int n = 16;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            // x runs from -4 to 4 and z from 0 to -12.8. At y = -1.2 the floor lies 0.2 below the
            // unit sphere, so the two do not intersect.
            positions.insert(positions.end(), {float(x - n / 2) * 0.5f, -1.2f, -float(z) * 0.8f});
            normals.insert(normals.end(), {0, 1, 0});
            // Coordinates reach 4, so the default repeat wrap tiles the texture four times each
            // way.
            uvs.insert(uvs.end(), {float(x) / 4, float(z) / 4});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // A row holds n + 1 vertices, hence the step to the next one: at z = 1, x = 2 the
            // corners are 19, 20, 36 and 37. Both triangles wind counter-clockwise seen from
            // above, so the upper side is the front face.
            const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // A stride of 0 means tightly packed. GL reads these client arrays at the draw, so the vectors
    // have to outlive glDrawElements.
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    glTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    // The arrays are switched off before the vectors are freed; a later array draw would otherwise
    // read through dangling pointers.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// One case of the picture comparison. The setup runs after the camera transform is loaded and the
// texture bound but before any geometry, so light positions go through the camera and texture
// parameters reach the bound texture.
struct Scene {
    const char* name;
    std::function<void()> setup; // state on top of the common one
    GLenum texture = 0;          // format of the texture bound; 0 none
};

// A w of 0 makes the light directional, 1 positional. GL transforms the position by the modelview
// current at this call, so the camera has to be in place first. This enables the one light; the
// scene still has to enable GL_LIGHTING.
void lightAt(GLenum light, float x, float y, float z, float w) {
    const float p[4] = {x, y, z, w};
    const float white[4] = {1, 1, 1, 1};
    const float dim[4] = {0.1f, 0.1f, 0.15f, 1};
    glLightfv(light, GL_POSITION, p);
    glLightfv(light, GL_DIFFUSE, white);
    glLightfv(light, GL_SPECULAR, white);
    glLightfv(light, GL_AMBIENT, dim);
    glEnable(light);
}

// Sets both faces alike, so a difference between front and back in the two-sided scene comes from
// the normal and not from the material. While lighting is on these colours replace glColor, as
// GL_COLOR_MATERIAL stays off.
void material(float shininess) {
    const float amb[4] = {0.3f, 0.2f, 0.2f, 1}, dif[4] = {0.8f, 0.5f, 0.3f, 0.7f};
    const float spec[4] = {0.9f, 0.9f, 0.9f, 1}, emi[4] = {0.05f, 0.0f, 0.1f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// Expects a fresh context: what the setup enables is not undone here, and renderAll opens a new
// window for each scene so that nothing leaks into the next. Returns tightly packed RGB rows,
// bottom row first.
std::vector<uint8_t> render(const Scene& scene) {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half a unit at distance 1 gives a field of view of about 53 degrees. At the sphere's
    // distance of 4 the view is 4 units high, so a sphere of radius 1 fills about half of it.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 30);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -4);
    glRotatef(20, 1, 0.3f, 0);
    GLuint texture = 0;
    if (scene.texture) {
        texture = makeTexture(scene.texture);
        glEnable(GL_TEXTURE_2D);
    }
    // Shows directly in unlit scenes and multiplies the texel in unlit textured ones, since GL's
    // default texture environment is modulate.
    glColor4f(0.9f, 0.7f, 0.4f, 1);
    scene.setup();
    sphere(1, 24, 16);
    floorArrays();
    std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The buffers are not swapped, so the picture is read from the back buffer where it was drawn.
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    if (texture) glDeleteTextures(1, &texture);
    return rgb;
}

// Peak signal-to-noise ratio in decibels over all the bytes; higher means closer. Both pictures
// must have the same size. If every byte is off by one level, the mean square is 1 and the result
// about 48.1 dB.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Identical pictures would divide by zero below, so they get a fixed high score.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// Built once and shared by both paths. The position in the list pairs a legacy frame with its
// counterpart and gives the name printed, so the order must stay the same throughout a run.
const std::vector<Scene>& scenes() {
    static const std::vector<Scene> list = {
        {"unlit colour", [] {}},
        {"directional light, local viewer", [] {
             glEnable(GL_LIGHTING);
             glEnable(GL_NORMALIZE);
             // With a local viewer the highlight uses the direction from each vertex to the eye
             // instead of a constant one along z.
             glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
             lightAt(GL_LIGHT0, 1, 1, 1, 0);
             material(20);
         }},
        {"positional light with attenuation, infinite viewer", [] {
             glEnable(GL_LIGHTING);
             lightAt(GL_LIGHT1, -1, 2, 0, 1);
             // The constant term keeps its default of 1, so the factor is 1 / (1 + 0.3d + 0.05d²):
             // at distance 2 it is 1 / 1.8, about 0.56.
             glLightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.3f);
             glLightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.05f);
             material(60);
         }},
        {"spot light", [] {
             glEnable(GL_LIGHTING);
             glEnable(GL_NORMALIZE);
             lightAt(GL_LIGHT2, 0, 3, 1, 1);
             const float down[3] = {0, -1, -0.3f};
             // Like the position, the direction is turned by the current modelview, so it too
             // relies on the camera being loaded.
             glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, down);
             // The cutoff is the half angle of the cone in degrees. Within it the light falls off
             // as the cosine to the power 8: 20 degrees off the axis leaves about 0.61.
             glLightf(GL_LIGHT2, GL_SPOT_CUTOFF, 35);
             glLightf(GL_LIGHT2, GL_SPOT_EXPONENT, 8);
             const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
             glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
             material(10);
         }},
        {"two-sided lighting", [] {
             glEnable(GL_LIGHTING);
             // Back faces are lit with the negated normal. The sphere's outside winds as a back
             // face and the floor's top as a front one, so one picture exercises both sides.
             glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
             lightAt(GL_LIGHT0, 0, 0, 1, 0);
             material(5);
             glDisable(GL_CULL_FACE);
         }},
        {"linear fog", [] {
             glEnable(GL_FOG);
             glFogi(GL_FOG_MODE, GL_LINEAR);
             // The share of the fragment's own colour is (12 - d) / (12 - 3): at distance 6 it is
             // 2/3, and the fog colour makes up the rest.
             glFogf(GL_FOG_START, 3);
             glFogf(GL_FOG_END, 12);
             const float c[4] = {0.6f, 0.6f, 0.7f, 1};
             glFogfv(GL_FOG_COLOR, c);
         }},
        {"exp fog", [] {
             glEnable(GL_FOG);
             glFogi(GL_FOG_MODE, GL_EXP);
             // The factor is exp(-0.15d), about 0.55 at distance 4. The fog colour is left at GL's
             // default black, so the scene darkens with distance.
             glFogf(GL_FOG_DENSITY, 0.15f);
         }},
        {"exp2 fog, lit", [] {
             glEnable(GL_FOG);
             glFogi(GL_FOG_MODE, GL_EXP2);
             // The factor is exp(-(0.12d)²), about 0.79 at distance 4. Fog is applied after
             // lighting, so this checks the two together.
             glFogf(GL_FOG_DENSITY, 0.12f);
             glEnable(GL_LIGHTING);
             lightAt(GL_LIGHT0, 1, 1, 1, 0);
             material(20);
         }},
        {"texture, modulated", [] {}, GL_RGB},
        {"luminance texture", [] {}, GL_LUMINANCE},
        {"luminance-alpha texture, alpha test", [] {
             glEnable(GL_ALPHA_TEST);
             // The vertex alpha is 1, so the texel's alpha decides: bytes above 102 pass. In
             // unfiltered texels that is x + y of 26 or more, where 26 * 4 = 104.
             glAlphaFunc(GL_GREATER, 0.4f);
         }, GL_LUMINANCE_ALPHA},
        {"rgba texture, blended", [] {
             glEnable(GL_BLEND);
             // Adds the source, scaled by its alpha, to what is there, so the clear colour and the
             // order of drawing show in the result.
             glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         }, GL_RGBA},
        {"GL_CLAMP: the border filtered in at the edges", [] {
             // Wrap modes belong to the texture object, so this works only because render() has
             // bound the texture before the setup.
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
             glMatrixMode(GL_TEXTURE);
             glLoadIdentity();
             // The scale acts on the coordinate first and the shift second: s becomes 2s - 0.5.
             // The sphere's range of 0 to 1 turns into -0.5 to 1.5 and crosses both edges, where
             // the border colour is blended in.
             glTranslatef(-0.5f, -0.5f, 0);
             glScalef(2, 2, 1);
             // Later matrix calls expect the modelview to be selected, so each setup that leaves
             // it switches back.
             glMatrixMode(GL_MODELVIEW);
         }, GL_RGB},
        {"sphere map", [] {
             glEnable(GL_TEXTURE_GEN_S);
             glEnable(GL_TEXTURE_GEN_T);
             // The coordinates come from the reflection of the view direction about the eye-space
             // normal and replace those given with glTexCoord2f.
             glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
             glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
         }, GL_RGB},
        {"eye linear, texture matrix", [] {
             glEnable(GL_TEXTURE_GEN_S);
             glEnable(GL_TEXTURE_GEN_T);
             // The default planes pick eye x for S and eye y for T. The texture matrix then halves
             // them, so eye x = 1.5 samples at 0.75; this shows that generated coordinates pass
             // through the matrix.
             glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
             glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
             glMatrixMode(GL_TEXTURE);
             glLoadIdentity();
             glScalef(0.5f, 0.5f, 0.5f);
             glMatrixMode(GL_MODELVIEW);
         }, GL_RGB},
        {"object linear, lit", [] {
             glEnable(GL_TEXTURE_GEN_S);
             glEnable(GL_TEXTURE_GEN_T);
             // The default planes take x and y before the modelview, so the pattern sticks to the
             // object. On the floor T is a constant -1.2 and the texture shows as stripes.
             glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
             glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
             glEnable(GL_LIGHTING);
             lightAt(GL_LIGHT0, 1, 1, 1, 0);
             material(20);
         }, GL_RGB},
    };
    return list;
}

// Draws each scene in a window of its own, so each starts from GL's default state. The first
// window that fails stores its reason in error and yields an empty list, which callers take as
// failure; otherwise frame i belongs to scene i.
std::vector<std::vector<uint8_t>> renderAll(GlPath path, std::string& error) {
    std::vector<std::vector<uint8_t>> frames;
    for (const Scene& s : scenes()) {
        PathWindow w(path);
        if (!w.ok()) {
            error = w.error;
            return {};
        }
        frames.push_back(render(s));
    }
    return frames;
}

// The driver's own fixed function is drawn first and serves as the reference for both other paths.
TEST(GlPaths, ScenesMatchTheDriversOpenGl11) {
    std::string error;
    const auto legacy = renderAll(GlPath::Legacy, error);
    ASSERT_FALSE(legacy.empty()) << error;
    for (GlPath path : {GlPath::Es, GlPath::Core}) {
        const auto frames = renderAll(path, error);
        // Catches the empty list of a failed path before the loop indexes both lists together.
        ASSERT_EQ(frames.size(), legacy.size()) << glPathName(path) << ": " << error;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double db = psnr(legacy[i], frames[i]);
            std::printf("%-4s %-52s %6.2f dB\n", glPathName(path), scenes()[i].name, db);
            // 35 dB allows a mean square error of about 20.6, or roughly 4.5 levels of 255,
            // averaged over the picture; a small area may differ by more.
            EXPECT_GE(db, 35.0) << glPathName(path) << ": " << scenes()[i].name;
        }
    }
}

// State the back end keeps must read back as the driver's GL 1.1 gives it:
// each step changes some state through the GL names and returns what the
// queries say, on both paths.
struct StateStep {
    const char* name;
    // Steps run one after another in a single context and inherit what earlier ones left. Both
    // paths use the same order, so a step must either set what it reads or rely on that order.
    std::function<std::vector<double>()> run;
};

std::vector<double> floats(GLenum pname, int count) {
    // The filler makes a query that writes nothing show up as -7 instead of passing for a
    // plausible zero.
    std::vector<GLfloat> v(size_t(count), -7);
    glGetFloatv(pname, v.data());
    return std::vector<double>(v.begin(), v.end());
}

// Returns doubles like floats(), so that integer and float answers can be joined in one result
// list.
std::vector<double> integers(GLenum pname, int count) {
    std::vector<GLint> v(size_t(count), -7);
    glGetIntegerv(pname, v.data());
    return std::vector<double>(v.begin(), v.end());
}

const std::vector<StateStep>& stateSteps() {
    static const std::vector<StateStep> steps = {
        {"matrix stack push, change, pop", [] {
             glMatrixMode(GL_MODELVIEW);
             glLoadIdentity();
             glTranslatef(1, 2, 3);
             glPushMatrix();
             glRotatef(30, 0, 0, 1);
             glScalef(2, 2, 2);
             std::vector<double> r = floats(GL_MODELVIEW_MATRIX, 16);
             // Read while the copy is still pushed: a stack starts at depth 1, so this gives 2.
             // The step returns 16 + 1 + 16 values.
             const auto depth = integers(GL_MODELVIEW_STACK_DEPTH, 1);
             glPopMatrix();
             const auto after = floats(GL_MODELVIEW_MATRIX, 16);
             r.insert(r.end(), depth.begin(), depth.end());
             r.insert(r.end(), after.begin(), after.end());
             return r;
         }},
        {"projection and texture stacks", [] {
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             glFrustum(-1, 1, -0.75, 0.75, 1, 100);
             glMatrixMode(GL_TEXTURE);
             // The scale is made on a pushed copy, so the texture matrix is back to what it was
             // for the steps that follow.
             glPushMatrix();
             glScalef(0.5f, 0.25f, 1);
             std::vector<double> r = floats(GL_PROJECTION_MATRIX, 16);
             const auto t = floats(GL_TEXTURE_MATRIX, 16);
             r.insert(r.end(), t.begin(), t.end());
             glPopMatrix();
             glMatrixMode(GL_MODELVIEW);
             r.push_back(integers(GL_MATRIX_MODE, 1)[0]);
             return r;
         }},
        {"stack underflow is an error and changes nothing", [] {
             glMatrixMode(GL_PROJECTION);
             glLoadIdentity();
             // GL keeps an error until it is read, so old ones are drained first; otherwise the
             // query after the pop could report an earlier failure.
             while (glGetError() != GL_NO_ERROR) {
             }
             // The projection stack holds a single entry here, and popping the last one is the
             // underflow. The identity loaded above must still read back.
             glPopMatrix();
             std::vector<double> r = {double(glGetError())};
             const auto m = floats(GL_PROJECTION_MATRIX, 16);
             r.insert(r.end(), m.begin(), m.end());
             glMatrixMode(GL_MODELVIEW);
             return r;
         }},
        {"attribute stack restores what it saved", [] {
             // Puts known values in place before the push, so that the pop has something definite
             // to bring back.
             glDisable(GL_BLEND);
             glBlendFunc(GL_SRC_ALPHA, GL_ONE);
             glEnable(GL_FOG);
             glFogf(GL_FOG_DENSITY, 0.5f);
             glDisable(GL_LIGHTING);
             glDepthMask(GL_TRUE);
             glAlphaFunc(GL_GREATER, 0.25f);
             glPushAttrib(GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_FOG_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
                          GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
             // From here each value set before the push is changed to a different one. A group
             // missed by the pop would then read back wrongly.
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
             glDisable(GL_FOG);
             glFogf(GL_FOG_DENSITY, 2);
             glEnable(GL_LIGHTING);
             glEnable(GL_LIGHT3);
             glDepthMask(GL_FALSE);
             glAlphaFunc(GL_LESS, 0.75f);
             glCullFace(GL_FRONT);
             // Read before the pop to show that the changes took effect; without this, ignoring
             // them altogether would look like a correct restore.
             std::vector<double> r = {double(glIsEnabled(GL_BLEND)), double(glIsEnabled(GL_LIGHT3))};
             glPopAttrib();
             // After the pop these give 0, 1, 0 and 0: fog was the only one of the four enabled at
             // the push.
             for (GLenum cap : {GL_BLEND, GL_FOG, GL_LIGHTING, GL_LIGHT3}) r.push_back(glIsEnabled(cap));
             for (GLenum q : {GL_BLEND_SRC, GL_BLEND_DST, GL_ALPHA_TEST_FUNC, GL_CULL_FACE_MODE})
                 r.push_back(integers(q, 1)[0]);
             for (GLenum q : {GL_FOG_DENSITY, GL_ALPHA_TEST_REF}) r.push_back(floats(q, 1)[0]);
             GLboolean mask = GL_FALSE;
             glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
             r.push_back(mask);
             return r;
         }},
        {"light position in eye coordinates, light and fog queries", [] {
             glMatrixMode(GL_MODELVIEW);
             glLoadIdentity();
             glTranslatef(0, 0, -5);
             const float p[4] = {1, 2, 3, 1};
             glLightfv(GL_LIGHT0, GL_POSITION, p);
             glLoadIdentity();
             const float ambient[4] = {0.1f, 0.2f, 0.3f, 1};
             glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
             glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
             std::vector<double> r = floats(GL_LIGHT_MODEL_AMBIENT, 4);
             GLboolean local = GL_FALSE;
             glGetBooleanv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local);
             r.push_back(local);
             glFogi(GL_FOG_MODE, GL_EXP2);
             // Clears older errors, so that the one read after the invalid mode belongs to that
             // call.
             while (glGetError() != GL_NO_ERROR) {
             }
             glFogi(GL_FOG_MODE, 0); // invalid: an error, and the mode stays
             r.push_back(glGetError());
             r.push_back(integers(GL_FOG_MODE, 1)[0]);
             return r;
         }},
        {"texture sizes and formats", [] {
             GLuint t[2] = {0, 0};
             glGenTextures(2, t);
             // One buffer of 16384 bytes serves both uploads: 5 * 3 = 15 bytes for the first image
             // and 48 * 20 * 4 = 3840 for the second.
             const std::vector<uint8_t> pixels(64 * 64 * 4, 128);
             // Rows of the first image are 5 bytes long; the default alignment of 4 would step 8
             // bytes from row to row.
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             glBindTexture(GL_TEXTURE_2D, t[0]);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 5, 3, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels.data());
             std::vector<double> r;
             GLint v = 0;
             for (GLenum q : {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_INTERNAL_FORMAT}) {
                 glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, q, &v);
                 r.push_back(v);
             }
             glBindTexture(GL_TEXTURE_2D, t[1]);
             // Neither 48 nor 20 is a power of two, so the sizes read back show how the mipmap
             // builder fitted the image, at the base and further down the chain.
             gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 48, 20, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
             for (GLint level : {0, 1, 5}) {
                 for (GLenum q : {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_ALPHA_SIZE}) {
                     glGetTexLevelParameteriv(GL_TEXTURE_2D, level, q, &v);
                     r.push_back(v);
                 }
             }
             // Texture names may differ between drivers, so the result holds whether the binding
             // matches and not the name itself.
             r.push_back(integers(GL_TEXTURE_BINDING_2D, 1)[0] == GLint(t[1]));
             glDeleteTextures(2, t);
             // Deleting the bound texture returns the binding to 0.
             r.push_back(integers(GL_TEXTURE_BINDING_2D, 1)[0]);
             return r;
         }},
        {"limits and version", [] {
             std::vector<double> r = integers(GL_MAX_CLIP_PLANES, 1);
             const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
             // Version strings differ between paths, so only the leading number is judged. atoi
             // gives 0 for text that does not begin with one, so the string must start with the
             // version itself.
             r.push_back(version && std::atoi(version) >= 1);
             return r;
         }},
    };
    return steps;
}

TEST(GlPaths, StateReadsBackAsTheDriversOpenGl11) {
    std::vector<std::vector<double>> expected;
    {
        // The inner scope closes the legacy window before another opens, as the function table
        // serves one path at a time.
        PathWindow w(GlPath::Legacy);
        ASSERT_TRUE(w.ok()) << w.error;
        for (const StateStep& step : stateSteps()) expected.push_back(step.run());
    }
    for (GlPath path : {GlPath::Es, GlPath::Core}) {
        PathWindow w(path);
        ASSERT_TRUE(w.ok()) << glPathName(path) << ": " << w.error;
        for (size_t i = 0; i < stateSteps().size(); ++i) {
            const std::vector<double> got = stateSteps()[i].run();
            // A different length would make the loop read past the expected values, so it ends the
            // test here.
            ASSERT_EQ(got.size(), expected[i].size()) << stateSteps()[i].name;
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], expected[i][k], 1e-5)
                    << glPathName(path) << ": " << stateSteps()[i].name << ", value " << k;
        }
        // Agreeing values are not enough: the steps must also stay within the calls that the back
        // end supports.
        EXPECT_EQ(glesUnsupportedCount(), 0) << glPathName(path);
    }
}

// A release build reports each distinct call once and goes on; a debug
// build stops at the first, naming it.
TEST(GlPaths, CallsOutsideTheSubsetAreReported) {
#ifdef NDEBUG
    PathWindow w(GlPath::Es);
    ASSERT_TRUE(w.ok()) << w.error;
    EXPECT_EQ(glesUnsupportedCount(), 0);
    // The same call twice has to count once; the texture generation call after it is a distinct
    // one and brings the count to two.
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_STIPPLE);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    EXPECT_EQ(glesUnsupportedCount(), 2);      // each distinct call once
    EXPECT_TRUE(glIsEnabled(GL_LINE_STIPPLE)); // the state is kept all the same
#else
    // Runs the child as a fresh start of the test program instead of going on from a fork, which
    // is fragile once a graphics driver has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The window is opened inside the statement so that it lives in the child process. If it
    // cannot be opened the statement ends normally, and the test fails for lack of a death.
    EXPECT_DEATH(
        {
            PathWindow w(GlPath::Es);
            if (w.ok()) glEnable(GL_LINE_STIPPLE);
        },
        "gles: unsupported glEnable\\(0x0B24\\)");
#endif
}

// The counters keep running, so a cost is the difference between two snapshots. Take the first
// just before the calls to be measured.
GlesCounters since(const GlesCounters& before) {
    const GlesCounters now = glesCounters();
    GlesCounters d;
    d.calls = now.calls - before.calls;
    d.draws = now.draws - before.draws;
    d.programSwitches = now.programSwitches - before.programSwitches;
    d.uniformBytes = now.uniformBytes - before.uniformBytes;
    d.bufferBytes = now.bufferBytes - before.bufferBytes;
    return d;
}

// What reaches the driver, counted exactly for small draws: a repeated
// draw adds a draw and its vertices, no program and no uniforms; a moved
// matrix re-uploads the uniforms; a new kind of state switches programs;
// immediate-mode triangles go out together at the next call.
TEST(GlPaths, DriverWorkIsCounted) {
    PathWindow w(GlPath::Es);
    ASSERT_TRUE(w.ok()) << w.error;
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, triangle);
    // An unmeasured first draw takes the cost of making the program and uploading its first
    // uniforms, so the next one shows the steady state.
    glDrawArrays(GL_TRIANGLES, 0, 3);

    GlesCounters before = glesCounters();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    GlesCounters d = since(before);
    EXPECT_EQ(d.draws, 1u);
    EXPECT_EQ(d.programSwitches, 0u);
    EXPECT_EQ(d.uniformBytes, 0u);
    // Client arrays are uploaded again at each draw, even unchanged: 9 floats, 36 bytes.
    EXPECT_EQ(d.bufferBytes, sizeof triangle);
    EXPECT_GT(d.calls, d.draws); // the vertices' upload and attribute pointers too

    before = glesCounters();
    glTranslatef(0.5f, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    d = since(before);
    EXPECT_EQ(d.draws, 1u);
    EXPECT_EQ(d.programSwitches, 0u);
    EXPECT_GT(d.uniformBytes, 0u);
    EXPECT_EQ(d.uniformBytes % 16, 0u); // vec4 arrays

    before = glesCounters();
    // Fog needs a different program from the plain one in use, hence exactly one switch at the
    // next draw.
    glEnable(GL_FOG);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    d = since(before);
    EXPECT_EQ(d.draws, 1u);
    EXPECT_EQ(d.programSwitches, 1u);
    glDisableClientState(GL_VERTEX_ARRAY);

    before = glesCounters();
    for (int pair = 0; pair < 2; ++pair) {
        glBegin(GL_TRIANGLES);
        for (int v = 0; v < 3; ++v)
            glVertex3fv(&triangle[v * 3]);
        glEnd();
    }
    // Both glBegin pairs are still held back, so the driver has seen nothing yet.
    EXPECT_EQ(since(before).calls, 0u);
    // A flush must send what is pending. The two triangles leave as one draw of 6 vertices, 6 * 12
    // * 4 = 288 bytes.
    glFlush();
    d = since(before);
    EXPECT_EQ(d.draws, 1u);
    // 12 floats a vertex: position, normal, colour, texture coordinates
    EXPECT_EQ(d.bufferBytes, 6 * 12 * sizeof(float));
    EXPECT_EQ(glesUnsupportedCount(), 0);
}

// A triangle in buffer objects, as the engine's meshes are drawn: positions
// and normals, 16-bit indices. Deletes its buffers.
struct BufferTriangle {
    GLuint buffers[2] = {0, 0}; // vertices, indices
    explicit BufferTriangle(float x0, float x1) {
        // Position and normal alternate, 6 floats or 24 bytes a vertex. The apex is midway: for -1
        // and 1 it is at x = 0.
        const float vertices[18] = {x0, -1, 0, 0, 0, 1, x1, -1, 0, 0, 0, 1, (x0 + x1) / 2, 1, 0, 0, 0, 1};
        const uint16_t indices[3] = {0, 1, 2};
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        // Unbinding matters: with a buffer bound, a later client pointer would be read as an
        // offset into it.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Needs the context to be alive, so a triangle is declared after its PathWindow and is thus
    // destroyed before it.
    ~BufferTriangle() { glDeleteBuffers(2, buffers); }
    void draw() const {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // With a buffer bound the pointer is a byte offset: 0 for positions and 12 for normals.
        // The pointer call records the buffer bound at that moment, which is why it can be unbound
        // again before the draw.
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// A lit mesh drawn again after one state call: what goes up is the group
// that call changed, and only when its values did. Uniform bytes are vec4s
// of 16: the modelview 4, a material side 5, the light model and one
// light 7.
TEST(GlPaths, StateGoesUpByGroupOnlyWhenItChanged) {
    PathWindow w(GlPath::Es);
    ASSERT_TRUE(w.ok()) << w.error;
    const BufferTriangle mesh(-1, 1);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1}, red[4] = {1, 0, 0, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
    // Brings the driver up to date, so that each case below pays only for its own change.
    mesh.draw();

    struct Case {
        const char* name;
        // Cases run in order on the state left by the ones before: the same material is free
        // because grey was set at the start, and red then counts as new.
        std::function<void()> change;
        // Bytes expected at the draw after the change: 64 for a matrix, 80 for a material side and
        // 112 for the light group. Fog colour costs nothing while fog is off, and blending has no
        // uniforms.
        uint64_t uniformBytes;
    };
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"modelview", [] { glTranslatef(0.1f, 0, 0); }, 4 * 16},
        {"matrix pushed and popped", [] { glPushMatrix(); glRotatef(30, 0, 0, 1); glPopMatrix(); }, 0},
        {"projection", [] { glMatrixMode(GL_PROJECTION); glScalef(0.5f, 0.5f, 1); glMatrixMode(GL_MODELVIEW); }, 4 * 16},
        {"same material", [&] { glMaterialfv(GL_FRONT, GL_DIFFUSE, grey); }, 0},
        {"new material", [&] { glMaterialfv(GL_FRONT, GL_DIFFUSE, red); }, 5 * 16},
        {"light colour", [&] { glLightfv(GL_LIGHT0, GL_DIFFUSE, grey); }, 7 * 16},
        {"fog colour, fog off", [&] { glFogfv(GL_FOG_COLOR, red); }, 0},
        {"blending", [] { glEnable(GL_BLEND); }, 0},
    };
    for (const Case& c : cases) {
        c.change();
        // Taken after the change, so only work done at the draw is counted. For the pushed and
        // popped matrix this shows that values are compared: it was touched but ends up equal, so
        // nothing is sent.
        const GlesCounters before = glesCounters();
        mesh.draw();
        const GlesCounters d = since(before);
        EXPECT_EQ(d.uniformBytes, c.uniformBytes) << c.name;
        EXPECT_EQ(d.programSwitches, 0u) << c.name;
        EXPECT_EQ(d.draws, 1u) << c.name;
        EXPECT_LE(d.calls, c.uniformBytes ? 2u : 1u) << c.name; // the draw and one upload at most
    }
    EXPECT_EQ(glesUnsupportedCount(), 0);
}

// Meshes in buffer objects, unlit, each in its own colour, drawn in turn:
// each draw binds its mesh's arrays and draws (colours seen before come
// with the arrays), and every triangle keeps its own colour; a buffer
// deleted and made again under the same name draws its new contents.
TEST(GlPaths, BufferMeshesDrawInTheirOwnColours) {
    PathWindow w(GlPath::Es);
    ASSERT_TRUE(w.ok()) << w.error;
    glViewport(0, 0, kSize, kSize);
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    auto pixelAt = [](int x) {
        uint8_t rgba[4] = {0, 0, 0, 0};
        // Row 32 of 128 is y = -0.5, where the triangles are still three quarters of their base
        // width, so a pixel at the centre is well inside.
        glReadPixels(x, kSize / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::vector<int>{rgba[0], rgba[1], rgba[2]};
    };
    const std::vector<int> expected[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int round = 0; round < 3; ++round) {
        // Made anew each round and deleted at its end, so GL may hand out the same buffer names
        // again in the next.
        const BufferTriangle left(-1, -0.34f), middle(-0.32f, 0.32f), right(0.34f, 1);
        const BufferTriangle* meshes[3] = {&left, &middle, &right};
        for (int frame = 0; frame < 3; ++frame) {
            // Clearing each frame keeps a triangle missing from this frame from passing on the
            // pixels of the last.
            glClear(GL_COLOR_BUFFER_BIT);
            for (int i = 0; i < 3; ++i) {
                // Each round gives the meshes other colours.
                const float* c = colours[(i + round) % 3];
                glColor4f(c[0], c[1], c[2], c[3]);
                const GlesCounters before = glesCounters();
                meshes[i]->draw();
                // A colour gets its slot when seen the second time.
                if (frame == 2) {
                    // Two calls at most: one to bind the mesh's arrays and one to draw. A colour
                    // uploaded apart from them would exceed this.
                    EXPECT_LE(since(before).calls, 2u) << "round " << round << " mesh " << i;
                }
            }
            // The three are checked only after all are drawn, so a later mesh that changed an
            // earlier one's colour would show. The pixels are at x = 21, 63 and 106, near the
            // triangles' centres.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(pixelAt(kSize / 6 + i * kSize / 3), expected[(i + round) % 3])
                    << "round " << round << " frame " << frame << " mesh " << i;
        }
    }
    EXPECT_EQ(glesUnsupportedCount(), 0);
}

// The show's programs start before they are drawn: preparing them makes
// them all, none is made again at their draws, and a second call makes
// nothing.
TEST(GlPaths, ShowProgramsArePreparedAhead) {
    PathWindow w(GlPath::Es);
    ASSERT_TRUE(w.ok()) << w.error;
    const int32_t started = glesPrepareShowPrograms();
    EXPECT_GT(started, 0);
    // The context is new, so the programs just started are the only ones there are.
    EXPECT_EQ(glesProgramCount(), started);
    EXPECT_EQ(glesPrepareShowPrograms(), 0);
    const float triangle[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, triangle);
    glDrawArrays(GL_TRIANGLES, 0, 3); // the plain program: the show draws with it
    glDisableClientState(GL_VERTEX_ARRAY);
    // An unchanged count shows that the draw found its program among the prepared ones instead of
    // making another.
    EXPECT_EQ(glesProgramCount(), started);
}

} // namespace
