// plinthador-view: renders one frame of a scene file through one of its
// cameras, with its lights, into a PNG. For content authors:
//
//   plinthador-view SCENE --camera NAME [--time T] [--pass 0|1|both]
//                   [--fog MODE DENSITY] [--background R,G,B]
//                   [--gfx PATH] [--render-size WxH|native] [--out FILE.png]
//                   [--gl 1.1|es|core]
//
// The PNG is the largest 4:3 picture within the render size: 800x600 on a
// software renderer unless --render-size says otherwise, else the screen's
// size (native).
// SCENE is a file or an archive member path such as "sce.dat|boxar.sce".
// Textures come from --gfx PATH (a folder or an archive such as "gfx.dat|"),
// otherwise from "gfx.dat|" when gfx.dat is in the working directory.
// Without DISPLAY (an X server's; never set on Windows) the frame is drawn
// offscreen. --gl chooses the drawing path (see glapi/glapi.h).
#include "framework/framework.h"
#include "framework/present.h"
#include "image/image.h"
#include "platform/platform.h"
#include "render/render_size.h"
#include "scene/scene.h"

#include "glapi/glapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    const char* scene = nullptr;
    const char* camera = nullptr;
    float time = 0;
    bool opaquePass = true;
    bool transparentPass = true;
    int32_t fogMode = 0;
    float fogDensity = 0;
    bool background = false;
    Color4 backgroundColor = Color4(0, 0, 0, 1);
    std::string gfx;
    RenderSizeOption renderSize;
    std::string out = "view.png";
};

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: plinthador-view SCENE --camera NAME [--time T] [--pass 0|1|both]\n"
                 "                       [--fog linear|exp|exp2 DENSITY] [--background R,G,B]\n"
                 "                       [--gfx PATH] [--render-size WxH|native] [--out FILE.png]\n"
                 "                       [--gl 1.1|es|core]\n"
                 "  --gl 1.1|es|core  draw with OpenGL 1.1 (default), or through the fixed-function\n"
                 "                    back end on OpenGL ES 3.0 or a 3.3 core profile\n");
}

bool parseFloat(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == 0;
}

bool parseFogMode(const char* text, int32_t& mode) {
    const struct {
        const char* name;
        int32_t mode;
    } modes[] = {{"none", 0}, {"linear", GL_LINEAR}, {"exp", GL_EXP}, {"exp2", GL_EXP2}};
    for (const auto& m : modes) {
        if (std::strcmp(text, m.name) == 0) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

bool parseColor(const char* text, Color4& c) {
    return std::sscanf(text, "%f,%f,%f", &c.r, &c.g, &c.b) == 3;
}

// Returns false after printing what is wrong.
bool parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "plinthador-view: %s needs %s\n", arg, what);
                return nullptr;
            }
            return argv[++i];
        };
        const char* value = nullptr;
        if (std::strcmp(arg, "--camera") == 0) {
            if (!(o.camera = next("a camera name"))) return false;
        } else if (std::strcmp(arg, "--time") == 0) {
            if (!(value = next("a time")) || !parseFloat(value, o.time)) {
                std::fprintf(stderr, "plinthador-view: --time needs a number\n");
                return false;
            }
        } else if (std::strcmp(arg, "--pass") == 0) {
            if (!(value = next("0, 1 or both"))) return false;
            o.opaquePass = std::strcmp(value, "0") == 0 || std::strcmp(value, "both") == 0;
            o.transparentPass = std::strcmp(value, "1") == 0 || std::strcmp(value, "both") == 0;
            if (!o.opaquePass && !o.transparentPass) {
                std::fprintf(stderr, "plinthador-view: --pass takes 0, 1 or both, not \"%s\"\n", value);
                return false;
            }
        } else if (std::strcmp(arg, "--fog") == 0) {
            const char* mode = next("a mode and a density");
            if (!mode) return false;
            if (!parseFogMode(mode, o.fogMode)) {
                std::fprintf(stderr, "plinthador-view: fog mode \"%s\" is not none, linear, exp or exp2\n", mode);
                return false;
            }
            if (!(value = next("a density")) || !parseFloat(value, o.fogDensity)) {
                std::fprintf(stderr, "plinthador-view: --fog needs a density after the mode\n");
                return false;
            }
        } else if (std::strcmp(arg, "--background") == 0) {
            if (!(value = next("R,G,B")) || !parseColor(value, o.backgroundColor)) {
                std::fprintf(stderr, "plinthador-view: --background needs R,G,B (0 to 1 each)\n");
                return false;
            }
            o.background = true;
        } else if (std::strcmp(arg, "--gfx") == 0) {
            if (!(value = next("a folder or archive path"))) return false;
            o.gfx = value;
        } else if (std::strcmp(arg, "--render-size") == 0) {
            if (!(value = next("WxH or native"))) return false;
            if (!parseRenderSize(value, o.renderSize)) {
                std::fprintf(stderr, "plinthador-view: --render-size takes WxH (each 16 to 16384) or native\n");
                return false;
            }
        } else if (std::strcmp(arg, "--gl") == 0) {
            if (!(value = next("1.1, es or core"))) return false;
            if (!parseGlPath(value, glPathChoice)) {
                std::fprintf(stderr, "plinthador-view: --gl takes 1.1, es or core, not \"%s\"\n", value);
                return false;
            }
        } else if (std::strcmp(arg, "--out") == 0) {
            if (!(value = next("a file name"))) return false;
            o.out = value;
        } else if (arg[0] == '-' && arg[1] == '-') {
            std::fprintf(stderr, "plinthador-view: unknown option %s\n", arg);
            return false;
        } else if (!o.scene) {
            o.scene = arg;
        } else {
            std::fprintf(stderr, "plinthador-view: more than one scene given (%s)\n", arg);
            return false;
        }
    }
    if (!o.scene || !o.camera) {
        std::fprintf(stderr, "plinthador-view: %s\n", !o.scene ? "no scene given" : "no --camera given");
        return false;
    }
    return true;
}

bool fileExists(const char* path) {
    if (FILE* f = std::fopen(path, "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

void listCameras(SceneObject& object, std::string& names) {
    if (object.typeCode() == TYPE_CAMERA) names += std::string(names.empty() ? "" : ", ") + object.name;
    for (auto& child : object.children) listCameras(*child, names);
}

// Draws the frame and writes it; returns the exit status.
int renderScene(const Options& o) {
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(o.scene, &error);
    if (!scene) {
        std::fprintf(stderr, "plinthador-view: %s\n",
                     error.empty() ? (std::string(o.scene) + ": cannot open, or not a scene file").c_str()
                                   : error.c_str());
        return 1;
    }
    SceneObject* camera = scene->findByName(o.camera);
    if (!camera || camera->typeCode() != TYPE_CAMERA) {
        std::string names;
        listCameras(*scene, names);
        std::fprintf(stderr, "plinthador-view: %s: no camera \"%s\" (cameras: %s)\n", o.scene, o.camera,
                     names.empty() ? "none" : names.c_str());
        return 1;
    }

    scene->animate(o.time);
    initRenderState();
    registerLights(scene.get());
    RenderSettings& settings = *currentRenderSettings;
    settings.fogMode = o.fogMode;
    if (o.fogMode != 0) settings.fogDensity = o.fogDensity;
    if (o.background) settings.backgroundColor = o.backgroundColor;

    trianglesDrawn = 0;
    meshesDrawn = 0;
    setupCamera(camera);
    clearView(settings);
    setupLights();
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    if (o.opaquePass) scene->draw(0, 0);
    if (o.transparentPass) scene->draw(1, 0);
    glFinish();

    std::vector<uint8_t> rgb;
    const int32_t w = renderWidth(), h = renderHeight();
    if (!readFrameRgb(0, 0, w, h, rgb) || !writePng(o.out.c_str(), w, h, rgb.data(), true)) return 1;
    std::printf("%s: %d triangles, %d meshes -> %s\n", o.scene, trianglesDrawn, meshesDrawn, o.out.c_str());
    initRenderState(); // lets go of the scene's camera and lights before it goes
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    answerHelpAndVersion(argc, argv, "plinthador-view", usage);
    Options options;
    if (!parseArguments(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    if (!std::getenv("DISPLAY")) useOffscreenDisplay();
    if (createWindow("plinthador-view", kUnitsWidth, kUnitsHeight, 32, 0, nullptr) != 0) return 1;
    // Native is the screen's size: the window only carries the context.
    int32_t desktopWidth = 0, desktopHeight = 0;
    desktopSize(desktopWidth, desktopHeight);
    // The back end's paths always draw into a render target: there the
    // window does not keep its picture between frames.
    if (!openChosenRenderTarget("plinthador-view", options.renderSize, 32, desktopWidth, desktopHeight) &&
        currentGlPath() != GlPath::Legacy) {
        const std::string message =
            std::string(glPathRequest(currentGlPath())) + ": cannot draw offscreen: " + renderTargetFailure();
        closeWindow(message.c_str());
        platformQuit();
        return 1;
    }

    if (options.gfx.empty() && fileExists("gfx.dat")) options.gfx = "gfx.dat|";
    if (!options.gfx.empty()) {
        int32_t formats[] = {GL_RGB};
        const int32_t images = loadTextureSets(options.gfx.c_str(), formats, 1);
        if (images == 0) std::fprintf(stderr, "plinthador-view: %s: no images loaded\n", options.gfx.c_str());
    }

    const int status = renderScene(options);
    freeTextureSets();
    closeRenderTarget();
    closeWindow();
    platformQuit();
    return status;
}
