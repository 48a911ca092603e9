// scene-preview: renders the show's scenes the way their parts draw them,
// for checking the generated data by eye:
//
//   scene-preview SCENE TIME OUT.png [--sce PREFIX] [--gfx PATH]
//
// SCENE is one of intro, data, portrait, flowers, terminal, greetings; TIME
// is the scene's key time (the terminal: the camera's time; its boxes
// swing with it). PREFIX is put before the scene file name ("sce.dat|" by
// default); PATH holds the images ("gfx.dat|" by default). Each part's
// camera, passes, lighting, fog, background and viewport are reproduced;
// the effects drawn over a scene are stood in for: a flat sheet for the
// water, glows for the fireflies and the sprite picture, a font picture for
// the data scene's live screen (its letters read wrongly when the screen's
// texture coordinates are mirrored). Backgrounds that the parts paint
// translucently over the last frame are built up over the frames before
// TIME, so trails show as in the show.
#include "image/image.h"
#include "platform/platform.h"
#include "render/render.h"
#include "scene/scene.h"

#include "data/data.h"

#include "glapi/glapi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Size of the window and of the picture read back from it; the recipes' viewports are laid out
// inside it.
constexpr int32_t kWidth = 800, kHeight = 600;

struct Options {
    // sce and gfx are joined to file names with nothing in between, so a directory must be given
    // with its trailing slash.
    std::string scene, out, sce = "sce.dat|", gfx = "gfx.dat|";
    float time = 0;
};

// Reports a failure itself and returns null; the recipes then just return false.
std::unique_ptr<Scene> load(const Options& o, const char* file) {
    std::string error;
    std::unique_ptr<Scene> s = loadScene((o.sce + file).c_str(), &error);
    if (!s) std::fprintf(stderr, "scene-preview: %s%s: %s\n", o.sce.c_str(), file, error.c_str());
    return s;
}

// h stays 0 unless getTexture() fills it, and binding 0 in OpenGL selects the default texture.
// GL_RGB is the one format that main() has loaded.
uint32_t texture(const char* name) {
    uint32_t h = 0;
    getTexture(name, &h, GL_RGB);
    return h;
}

// A stand-in for the water effect: a flat 40 x 40 sheet in the anchor's
// local x-z plane with the effect's material.
void drawWater(const Mat4& anchor, const char* image, float emission) {
    // Built on the first call and kept, since the recipes draw the sheet up to 25 times per
    // picture.
    static MeshData sheet;
    if (sheet.faces.empty()) {
        for (int z = 0; z <= 40; ++z)
            for (int x = 0; x <= 40; ++x)
                sheet.positions.push_back(Vec3(float(x) - 20, 0, float(z) - 20));
        for (int z = 0; z < 40; ++z)
            for (int x = 0; x < 40; ++x) {
                // Rows hold 41 points, so a + 41 is the point one row on and a + 42 the one
                // diagonally across: x = 2, z = 1 gives corners 43, 44, 84 and 85.
                int a = z * 41 + x;
                Face f1, f2;
                f1.a = a, f1.b = a + 1, f1.c = a + 41;
                f2.a = a + 1, f2.b = a + 42, f2.c = a + 41;
                // Recovers column and row from the index, so the image spans the sheet once: point
                // 85 is column 3, row 2, giving (0.075, 0.05).
                auto uv = [](float* t, int i) { t[0] = float(i % 41) / 40, t[1] = float(i / 41) / 40; };
                uv(f1.uvA, f1.a), uv(f1.uvB, f1.b), uv(f1.uvC, f1.c);
                uv(f2.uvA, f2.a), uv(f2.uvB, f2.b), uv(f2.uvC, f2.c);
                sheet.faces.push_back(f1);
                sheet.faces.push_back(f2);
            }
        sheet.computeNormals();
    }
    Material m;
    m.flags = MAT_TRANSPARENT;
    m.ambient = Color4(0, 0, 0, 1);
    m.diffuse = Color4(0.2f, 0.2f, 0.8f, 1);
    m.specular = Color4(0.25f, 0.25f, 1, 1);
    m.emission = Color4(emission, emission, emission, 1);
    m.shininess = 10;
    m.textureRgb = texture(image);
    applyMaterial(&m);
    glPushMatrix();
    // Replaces the modelview matrix with the anchor seen from the current camera, so setupCamera()
    // has to come first; the push and pop around it give the old matrix back.
    glLoadMatrixf(product(currentCamera->viewMatrix, anchor).data());
    drawMeshData(sheet);
    glPopMatrix();
    applyMaterial(nullptr);
}

// Camera-facing glow squares, half size h in eye units, additive.
void drawGlow(const Vec3& world, const Color4& c, float h, uint32_t tex) {
    // Moves only the centre into eye space and adds the corners there, which keeps the square
    // upright and facing the viewer. This needs the identity modelview that beginGlows() loads, or
    // the view would be applied twice.
    Vec3 p = transformPoint(currentCamera->viewMatrix, world);
    glBindTexture(GL_TEXTURE_2D, tex);
    setColor(c);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(1, 1), glVertex3f(p.x + h, p.y + h, p.z);
    glTexCoord2f(0, 1), glVertex3f(p.x - h, p.y + h, p.z);
    glTexCoord2f(1, 0), glVertex3f(p.x + h, p.y - h, p.z);
    glTexCoord2f(0, 0), glVertex3f(p.x - h, p.y - h, p.z);
    glEnd();
}

// Pair with endGlows(), which pops the matrix pushed here.
void beginGlows() {
    glPushMatrix();
    glLoadIdentity();
    // Without the depth test the glows show through whatever stands in front of them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    // Adds the glow, scaled by its alpha, to what is there, so overlapping glows brighten and
    // their order doesn't matter.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
}

// Blending and lighting stay as beginGlows() left them; flowers() sets both again in its next
// pass.
void endGlows() {
    glPopMatrix();
    // OpenGL's depth clear obeys this mask, so leaving it off would keep old depths into the next
    // pass.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// ---- One recipe per part ------------------------------------------------------

bool intro(const Options& o) {
    auto scene = load(o, "alv_scene03.sce");
    if (!scene) return false;
    initRenderState();
    registerLights(scene.get());
    // Animate first, so that setupCamera() finds the camera where it stands at this time.
    scene->animate(o.time);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);
    setupCamera(scene->findByName("camera01"));
    // With blending on, this scales a fragment by its alpha and drops what was behind it.
    glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    scene->draw(0, 0);
    return true;
}

bool data(const Options& o) {
    auto scene = load(o, "data_scenen.sce");
    if (!scene) return false;
    initRenderState();
    registerLights(scene.get());
    RenderSettings& s = defaultRenderSettings;
    // Leaves 80 rows free above and below: 80 + 440 + 80 = 600.
    s.viewportX = 0, s.viewportY = 80, s.viewportWidth = 800, s.viewportHeight = 440;
    s.backgroundColor = Color4(0.55f, 0.55f, 1.0f, 0.45f);
    s.fogMode = GL_EXP;
    s.fogDensity = 0.0035f;
    applyRenderSettings(s);
    Camera* cam = static_cast<Camera*>(scene->findByName("Camera01"));
    cam->colorOffset = Vec3(0.25f, 0, 0.1f);
    cam->colorFactor = Vec3(0.75f, 0.75f, 1.0f);
    // The cast is unchecked, so the object of this name has to be a mesh; a scene without it keeps
    // its own picture.
    if (auto* screen = static_cast<MeshObject*>(scene->findByName("viktig_grej")))
        if (screen->material)
            screen->material->textureRgb = texture("fontPres.tga"); // reads wrong if mirrored
    // glClear ignores the viewport, so the strips outside it start black as well.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Nine passes, from 1.6 before TIME up to TIME. A background of alpha 0.45 leaves 0.55 of what
    // was there, so after eight more passes less than 1% of the first remains and starting from
    // black hardly shows.
    for (int k = 8; k >= 0; --k) {
        scene->animate(o.time - 0.2f * float(k));
        setupCamera(cam);
        clearView(*currentRenderSettings);
        setupLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        scene->draw(0, 0);
        scene->draw(1, 0);
        glDisable(GL_BLEND);
    }
    return true;
}

bool portrait(const Options& o) {
    auto scene = load(o, "test03.sce");
    if (!scene) return false;
    initRenderState();
    registerLights(scene.get());
    setBackgroundImage(defaultRenderSettings, "quarm.tga");
    SceneObject* anchor = scene->findByName("Point01");
    // The sign of TIME only picks the camera: -3 shows Camera05 at time 3, while 0 and above show
    // Camera03.
    SceneObject* cam = scene->findByName(o.time < 0 ? "Camera05" : "Camera03");
    const float t = std::fabs(o.time);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The fainter background, alpha 0.25, needs more passes than data() does: 0.75 to the 24th
    // power is about 0.001.
    for (int k = 24; k >= 0; --k) {
        // Wraps the time into 0 to 100. fmod keeps the sign of its argument, so 100 is added
        // first: for TIME 5 the earliest pass is 5 - 12 + 100 = 93.
        scene->animate(std::fmod(t - 0.5f * float(k) + 100.0f, 100.0f));
        RenderSettings& s = *currentRenderSettings;
        // A 512 square centred in the window: (800 - 512) / 2 = 144 and (600 - 512) / 2 = 44.
        s.viewportX = 144, s.viewportY = 44, s.viewportWidth = 512, s.viewportHeight = 512;
        s.backgroundColor = Color4(0.55f, 0.55f, 1, 0.25f);
        s.fogMode = GL_EXP;
        s.fogDensity = 0.0025f;
        applyRenderSettings(s);
        clearView(s);
        setupCamera(cam);
        setupLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        scene->draw(0, 0);
        if (anchor) drawWater(anchor->localMatrix, "quarm_bg.bmp", 0);
    }
    return true;
}

bool flowers(const Options& o) {
    auto scene = load(o, "Blommor.sce");
    if (!scene) return false;
    initRenderState();
    registerLights(scene.get());
    currentRenderSettings->fogMode = GL_EXP2;
    currentRenderSettings->fogDensity = 0.0002f;
    SceneObject* cam = scene->findByName("camera01");
    SceneObject* anchor = scene->findByName("planpunkt");
    // Paired by index with the colours below; a missing one is skipped when drawing.
    SceneObject* flies[2] = {scene->findByName("fluga02"), scene->findByName("fluga01")};
    const Color4 colours[2] = {Color4(0.6f, 0.4f, 0.9f, 1), Color4(1, 0.4f, 0.4f, 1)};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int k = 24; k >= 0; --k) {
        // Steps of about 0.47, so the trail reaches back some 11.2 before TIME.
        float t = o.time - 0.0667f * 7 * float(k);
        scene->animate(t);
        cam->animate(t);
        glDisable(GL_LIGHTING);
        currentRenderSettings->backgroundColor = Color4(0.4f, 0.4f, 0.6f, 0.2f);
        clearView(*currentRenderSettings);
        glEnable(GL_DEPTH_TEST);
        setupCamera(cam);
        setupLights();
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glDisable(GL_BLEND);
        // The anchor's matrix is read after animate(), so the sheet follows any movement of it.
        if (anchor) drawWater(anchor->localMatrix, "water.bmp", 0.2f);
        scene->draw(0, 0);
        beginGlows();
        // Axis 3 of the world matrix is the node's position, the centre of the glow.
        for (int i = 0; i < 2; ++i)
            if (flies[i])
                drawGlow(flies[i]->nodeWorldMatrix().axis(3), colours[i], 40, texture("particle03.tga"));
        endGlows();
    }
    return true;
}

void drawKaleidoscope(SceneObject& root) {
    const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // A quarter, a half and three quarters of a turn, in radians.
    const float q = 1.570796f, h = 3.141592f, t = 4.712388f;
    const Mat4 turns[12] = {identity(),
                            rotationAxisAngle(x, q),
                            rotationAxisAngle(x, h),
                            rotationAxisAngle(x, t),
                            rotationAxisAngle(y, h),
                            rotationAxisAngle(y, h) * rotationAxisAngle(x, q),
                            rotationAxisAngle(y, h) * rotationAxisAngle(x, h),
                            rotationAxisAngle(y, h) * rotationAxisAngle(x, t),
                            rotationAxisAngle(y, h) * rotationAxisAngle(z, q),
                            rotationAxisAngle(z, q),
                            rotationAxisAngle(y, h) * rotationAxisAngle(-z, q),
                            rotationAxisAngle(-z, q)};
    const Mat4 m = root.localMatrix;
    setupLights();
    // With the depth test on, nearer copies could hide the others; without it all of them blend.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    for (const Mat4& r : turns) {
        // The turn goes on the right, so it acts before m: a shifted root turns around its shifted
        // centre and the copies stay together.
        root.localMatrix = product(m, r);
        root.draw(1, 0);
    }
    root.localMatrix = m;
}

bool terminal(const Options& o) {
    auto scene = load(o, "boxar.sce");
    if (!scene) return false;
    SceneObject* cam = scene->findByName("camera01");
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int k = 24; k >= 0; --k) {
        float t = o.time - 0.1333f * float(k); // camera: 4 units per second
        float angle = t / 4 * 1.570796f * 2;   // the swing: 4 s a cycle
        // Swings the key time between 0 and 100: t = 0 gives 0, t = 4 makes the angle pi and gives
        // 100, and t = 8 is back at 0.
        scene->animate(50 - 50 * std::cos(angle));
        // The camera runs on t itself, not on the swing. Animating it after the scene makes its
        // own time the one that stands.
        cam->animate(t);
        initRenderState();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        currentRenderSettings->backgroundColor = Color4(1, 1, 1, 0.2f);
        clearView(*currentRenderSettings);
        setupCamera(cam);
        glDisable(GL_DEPTH_TEST);
        drawKaleidoscope(*scene);
        // The second group stands apart from the first by this offset.
        scene->localMatrix = product(scene->localMatrix, translation(Vec3(-40, 50, 400)));
        drawKaleidoscope(*scene);
        // Without the reset the offset would add up from pass to pass.
        scene->localMatrix = identity();
    }
    return true;
}

bool greetings(const Options& o) {
    auto scene = load(o, "alv_scene4.sce");
    if (!scene) return false;
    initRenderState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupCamera(scene->findByName("camera01"));
    begin2DPercent();
    glDisable(GL_BLEND);
    setColorRGBA(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, texture("d5.bmp"));
    drawTexturedRect(0, 0, 1, 1, 0, 0, 100, 100);
    end2D();
    Image img;
    // The loop below reads four bytes per pixel, the last as alpha, so any other depth is refused.
    if (decodeImageFile((o.gfx + "partmap1.tga").c_str(), img) != 0 || img.bitsPerPixel != 32) {
        std::fprintf(stderr, "scene-preview: partmap1.tga not found as a 32-bit image\n");
        return false;
    }
    beginGlows();
    // One glow for each pixel that isn't fully transparent, in that pixel's colour.
    for (int m = 0; m < img.width * img.height; ++m) {
        const uint8_t* px = &img.pixels[size_t(m) * 4];
        if (px[3] == 0) continue;
        int c = m % img.width, r = m / img.width;
        // Spreads the picture over -5 to 5 in x and y at z = 20. In a 64 x 64 image, column 32 and
        // row 16 land at (0, -2.5, 20).
        Vec3 p(c * (10.0f / img.width) - 5, r * (10.0f / img.height) - 5, 20);
        drawGlow(p, Color4(px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f), 0.2f,
                 texture("particle01.bmp"));
    }
    endGlows();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        // An option counts only if a value follows it. Other words starting with a dash are taken
        // as positional, which is what lets a negative TIME through; words after the third
        // positional are ignored.
        if (!std::strcmp(argv[i], "--sce") && i + 1 < argc)
            o.sce = argv[++i];
        else if (!std::strcmp(argv[i], "--gfx") && i + 1 < argc)
            o.gfx = argv[++i];
        else if (positional == 0)
            o.scene = argv[i], ++positional;
        else if (positional == 1)
            o.time = std::strtof(argv[i], nullptr), ++positional;
        else if (positional == 2)
            o.out = argv[i], ++positional;
    }
    // Exit codes: 2 for wrong usage, 1 for a failure, 0 once the picture is written.
    if (positional != 3) {
        std::fprintf(stderr,
                     "usage: scene-preview intro|data|portrait|flowers|terminal|greetings TIME OUT.png"
                     " [--sce PREFIX] [--gfx PATH]\n"
                     "       (portrait: a negative TIME shows Camera05, a positive one Camera03)\n");
        return 2;
    }
    // SDL reads this when its video starts, so it must be set before createWindow(). The final 0
    // keeps a driver the user has already chosen.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (createWindow("scene-preview", kWidth, kHeight, 32, 0, nullptr) != 0) return 1;
    int32_t formats[] = {GL_RGB};
    // Only a warning; the scene is still drawn.
    if (loadTextureSets(o.gfx.c_str(), formats, 1) == 0)
        std::fprintf(stderr, "scene-preview: %s: no images loaded\n", o.gfx.c_str());

    const struct {
        const char* name;
        bool (*draw)(const Options&);
    } recipes[] = {{"intro", intro},     {"data", data},         {"portrait", portrait},
                   {"flowers", flowers}, {"terminal", terminal}, {"greetings", greetings}};
    // Two flags, so an unknown name gets its own message while a recipe that failed doesn't.
    bool ok = false, known = false;
    for (const auto& r : recipes)
        if (o.scene == r.name) known = true, ok = r.draw(o);
    if (!known) std::fprintf(stderr, "scene-preview: unknown scene \"%s\"\n", o.scene.c_str());
    if (ok) {
        // Waits until the drawing is done before the pixels are read; if reading fails, no file is
        // written.
        glFinish();
        std::vector<uint8_t> rgb;
        ok = readFrameRgb(0, 0, kWidth, kHeight, rgb) &&
             writePng(o.out.c_str(), kWidth, kHeight, rgb.data(), true);
    }
    // Textures are freed while the window, and with it the OpenGL context, still exists.
    initRenderState();
    freeTextureSets();
    closeWindow();
    return ok ? 0 : 1;
}
