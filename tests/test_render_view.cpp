// The scene viewer end to end: a small lit, textured, partly transparent
// scene with a skinned arm and a targeted camera is built in code, written
// with the scene writer next to two TGA textures, rendered by
// plinthador-view, and the PNG is read back.
#include "scene/scene.h"
#include "scene/desktop/writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <GL/gl.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kViewer = std::string(PLINTH_BINARY_DIR) + "/bin/plinthador-view";
const fs::path kFixture = fs::absolute("render_view");

// ---- Fixture files ------------------------------------------------------------

// 24-bit uncompressed TGA, rows bottom-up; pixel(x, y) gives R, G, B.
template <class Pixel>
void writeTga(const fs::path& path, int w, int h, Pixel pixel) {
    std::vector<unsigned char> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back(uint8_t(w)), b.push_back(uint8_t(w >> 8));
    b.push_back(uint8_t(h)), b.push_back(uint8_t(h >> 8));
    b.push_back(24), b.push_back(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char rgb[3];
            pixel(x, y, rgb);
            b.push_back(rgb[2]), b.push_back(rgb[1]), b.push_back(rgb[0]);
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A box from lo to hi with its faces wound clockwise seen from outside, and
// texture coordinates 0..repeat across each face. `rings` splits it along y
// into rings of shared vertices so that a skin can bend it.
MeshData boxMesh(const Vec3& lo, const Vec3& hi, float repeat = 1, int rings = 1) {
    MeshData m;
    auto at = [&](float fx, float fy, float fz) {
        return Vec3(lo.x + (hi.x - lo.x) * fx, lo.y + (hi.y - lo.y) * fy, lo.z + (hi.z - lo.z) * fz);
    };
    // Rings of four corners, counter-clockwise seen from +y.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int r = 0; r <= rings; ++r)
        for (const auto& c : corners) m.positions.push_back(at(c[0], float(r) / float(rings), c[1]));
    auto face = [&](int a, int b, int c, float ua, float va, float ub, float vb, float uc, float vc) {
        Face f;
        f.a = a, f.b = b, f.c = c;
        f.uvA[0] = ua * repeat, f.uvA[1] = va * repeat;
        f.uvB[0] = ub * repeat, f.uvB[1] = vb * repeat;
        f.uvC[0] = uc * repeat, f.uvC[1] = vc * repeat;
        m.faces.push_back(f);
    };
    // Quad p0 p1 p2 p3 counter-clockwise seen from outside.
    auto quad = [&](int p0, int p1, int p2, int p3, float v0, float v1) {
        face(p0, p3, p2, 0, v0, 0, v1, 1, v1);
        face(p0, p2, p1, 0, v0, 1, v1, 1, v0);
    };
    for (int r = 0; r < rings; ++r) {
        const int lower = r * 4, upper = (r + 1) * 4;
        const float v0 = float(r) / float(rings), v1 = float(r + 1) / float(rings);
        for (int s = 0; s < 4; ++s) {
            const int n = (s + 1) % 4;
            quad(lower + s, lower + n, upper + n, upper + s, v0, v1);
        }
    }
    quad(rings * 4 + 0, rings * 4 + 1, rings * 4 + 2, rings * 4 + 3, 0, 1); // top, seen from +y
    quad(3, 2, 1, 0, 0, 1);                                                 // bottom, seen from -y
    m.computeNormals();
    return m;
}

Material material(const Color4& diffuse, float opacity, const char* texture, int flags, float shininess = 0) {
    Material m;
    m.flags = flags;
    m.ambient = Color4(diffuse.r * 0.3f, diffuse.g * 0.3f, diffuse.b * 0.3f, 1);
    m.diffuse = diffuse;
    m.specular = Color4(0.6f, 0.6f, 0.6f, 1);
    m.emission = Color4(0, 0, 0, 1);
    m.shininess = shininess;
    m.textureName = texture;
    m.setOpacity(opacity);
    return m;
}

std::unique_ptr<Track> vec3Keys(std::vector<std::pair<float, Vec3>> keys) {
    std::vector<Vec3Key> out;
    for (const auto& k : keys) {
        Vec3Key key;
        key.time = k.first;
        key.value = key.inControl = key.outControl = k.second;
        out.push_back(key);
    }
    return std::make_unique<Vec3Track>(out);
}

// Y-up world: a textured floor, a textured crate, a glass block, a skinned
// arm that bends as time goes on, a sun and a spot light aimed at targets,
// and a camera that moves and looks at a target.
std::unique_ptr<Scene> buildViewScene() {
    auto scene = std::make_unique<Scene>();
    Scene& s = *scene;
    s.materials = {
        material(Color4(1, 1, 1, 1), 1, "checker.tga", 0, 10),                 // 0 floor
        material(Color4(1, 0.9f, 0.8f, 1), 1, "stripes.tga", MAT_FACETED, 20),  // 1 crate
        material(Color4(0.3f, 0.6f, 1, 1), 0.45f, "", MAT_TWO_SIDED, 60),       // 2 glass
        material(Color4(1, 0.55f, 0.2f, 1), 1, "", 0, 40),                      // 3 arm
    };
    s.meshes = {
        boxMesh(Vec3(-10, -0.2f, -10), Vec3(10, 0, 10), 4),
        boxMesh(Vec3(-1, 0, -1), Vec3(1, 2, 1)),
        boxMesh(Vec3(-0.8f, 0, -0.8f), Vec3(0.8f, 2.6f, 0.8f)),
        boxMesh(Vec3(-0.35f, 0, -0.35f), Vec3(0.35f, 3, 0.35f), 1, 6),
    };
    int nextId = 1;
    auto named = [&](SceneObject* o, const char* name, const Vec3& at) {
        o->id = nextId++;
        o->setName(name);
        o->localMatrix = translation(at);
        return o;
    };

    named(s.add<MeshObject>(&s.materials[0], &s.meshes[0]), "floor", Vec3(0, 0, 0));
    named(s.add<MeshObject>(&s.materials[1], &s.meshes[1]), "crate", Vec3(-2.5f, 0, 0.5f));
    named(s.add<MeshObject>(&s.materials[2], &s.meshes[2]), "glass", Vec3(2.2f, 0, 1.5f));
    SceneObject* focus = named(s.add<SceneObject>(), "focus", Vec3(0, 1.2f, 0));

    // The arm: the lower bone stays, the upper one (at mid height) bends.
    SceneObject* shoulder = named(s.add<SceneObject>(), "bone_lower", Vec3(0, 0, -1));
    SceneObject* elbow = named(shoulder->add<SceneObject>(), "bone_upper", Vec3(0, 1.5f, 0));
    elbow->rotationTrack = std::make_unique<RotationTrack>(
        std::vector<RotationKey>{{0, Vec3(0, 0, 1), 0}, {100, Vec3(0, 0, 1), 1.2f}});
    elbow->flags |= FLAG_TRACKS;
    auto* arm = static_cast<MeshObject*>(named(s.add<MeshObject>(&s.materials[3], &s.meshes[3]), "arm", Vec3(0, 0, -1)));
    const MeshData& armMesh = s.meshes[3];
    auto skin = std::make_unique<SkinData>();
    static_cast<MeshData&>(*skin) = armMesh;
    skin->bones.resize(2);
    skin->bones[0].object = shoulder;
    skin->bones[1].object = elbow;
    skin->maxInfluences = 2;
    for (int v = 0; v < armMesh.vertexCount(); ++v) {
        const float t = std::min(1.0f, std::max(0.0f, (armMesh.positions[size_t(v)].y - 1.0f) / 1.0f));
        skin->influenceCounts.push_back(2);
        skin->boneIndices.insert(skin->boneIndices.end(), {0, 1});
        skin->weights.insert(skin->weights.end(), {1 - t, t});
    }
    arm->skin = std::move(skin);
    arm->computeBounds();

    auto* sun = static_cast<Light*>(named(s.add<Light>(0.9f, Color4(0.15f, 0.15f, 0.2f, 1), Color4(1, 0.95f, 0.85f, 1),
                                                       Color4(1, 1, 1, 1), 0, 180.0f, 0.0f, 1.0f, 0.0f, 0.0f),
                                          "sun", Vec3(6, 12, 9)));
    sun->target = focus;
    auto* spot = static_cast<Light*>(named(s.add<Light>(1.0f, Color4(0, 0, 0, 1), Color4(0.4f, 0.6f, 1, 1),
                                                        Color4(0.5f, 0.5f, 1, 1), 1, 30.0f, 8.0f, 1.0f, 0.0f, 0.0f),
                                           "spot", Vec3(-4, 7, 4)));
    spot->target = focus;

    auto* camera = static_cast<Camera*>(named(s.add<Camera>(60.0f, 0.5f, 200.0f), "camera01", Vec3(0, 5, 11)));
    camera->target = focus;
    camera->positionTrack = vec3Keys({{0, Vec3(-2, 5, 11)}, {100, Vec3(2, 5, 11)}});
    camera->flags |= FLAG_TRACKS;
    return scene;
}

void writeFixture() {
    fs::create_directories(kFixture / "gfx");
    writeTga(kFixture / "gfx" / "checker.tga", 64, 64, [](int x, int y, unsigned char* p) {
        const bool dark = ((x / 8) + (y / 8)) % 2;
        p[0] = dark ? 40 : 230, p[1] = dark ? 60 : 200, p[2] = dark ? 90 : 150;
    });
    writeTga(kFixture / "gfx" / "stripes.tga", 32, 32, [](int x, int, unsigned char* p) {
        const bool band = (x / 4) % 2;
        p[0] = band ? 200 : 120, p[1] = band ? 40 : 90, p[2] = band ? 40 : 60;
    });
    std::string error;
    ASSERT_TRUE(saveScene(*buildViewScene(), (kFixture / "viewtest.sce").c_str(), &error)) << error;
}

// ---- Running the viewer ---------------------------------------------------------

struct ViewerRun {
    int status = -1;
    std::string output;
};

ViewerRun runViewer(const std::string& args) {
    const std::string command = "cd '" + kFixture.string() + "' && env -u DISPLAY '" + kViewer + "' " + args + " 2>&1";
    ViewerRun r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) r.output.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // top row first
    const unsigned char* at(int x, int y) const { return &rgb[size_t((y * width + x) * 3)]; }
};

bool readPng(const fs::path& path, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Mean of one channel over a block of the picture (top-left origin).
double meanChannel(const Png& p, int x0, int y0, int w, int h, int channel) {
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) sum += p.at(x, y)[channel];
    return sum / (w * h);
}

// Largest step in brightness between neighbouring 8-pixel blocks along the
// bottom rows: high where the checker texture shows, low on a smoothly lit
// untextured floor.
double floorContrast(const Png& p) {
    double step = 0;
    for (int x = 8; x < 800; x += 8)
        step = std::max(step, std::fabs(meanChannel(p, x, 580, 8, 8, 1) - meanChannel(p, x - 8, 580, 8, 8, 1)));
    return step;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kViewer)) GTEST_SKIP() << kViewer << " is not built";
        writeFixture();
    }
};

} // namespace

TEST_F(Viewer, RendersTheTestSceneToAPng) {
    fs::remove(kFixture / "view.png");
    const ViewerRun r = runViewer("viewtest.sce --camera Camera01 --time 50 --gfx gfx --out view.png");
    ASSERT_EQ(r.status, 0) << r.output;
    // Floor, crate and glass have 12 triangles each, the arm 52: all in view.
    EXPECT_NE(r.output.find("viewtest.sce: 88 triangles, 4 meshes -> view.png"), std::string::npos) << r.output;

    Png png;
    ASSERT_TRUE(readPng(kFixture / "view.png", png));
    ASSERT_EQ(png.width, 800);
    ASSERT_EQ(png.height, 600);
    // The lit floor fills the bottom; above the horizon the background is black.
    EXPECT_GT(meanChannel(png, 0, 560, 800, 40, 0), 40);
    EXPECT_LT(meanChannel(png, 0, 0, 800, 20, 0), 1);
    EXPECT_GT(floorContrast(png), 40); // the checker texture shows
}

TEST_F(Viewer, PassesFogAndBackgroundChangeThePicture) {
    ASSERT_EQ(runViewer("viewtest.sce --camera camera01 --pass 1 --background 0,0,1 --out pass1.png").status, 0);
    Png png;
    ASSERT_TRUE(readPng(kFixture / "pass1.png", png));
    EXPECT_GT(meanChannel(png, 0, 0, 800, 20, 2), 250); // blue background
    EXPECT_LT(meanChannel(png, 0, 0, 800, 20, 0), 1);

    const ViewerRun fogged = runViewer("viewtest.sce --camera camera01 --fog exp 0.2 --background 1,1,1 --out fog.png");
    ASSERT_EQ(fogged.status, 0) << fogged.output;
    ASSERT_TRUE(readPng(kFixture / "fog.png", png));
    EXPECT_GT(meanChannel(png, 300, 500, 200, 100, 1), 200); // the floor fades into white fog
}

TEST_F(Viewer, ReadsArchiveMembersAndPicksUpGfxDat) {
    const std::string datpack = std::string(PLINTH_BINARY_DIR) + "/bin/datpack";
    if (!fs::exists(datpack)) GTEST_SKIP() << datpack << " is not built";
    const fs::path packed = kFixture / "packed";
    fs::remove_all(packed);
    fs::create_directories(packed / "scenes");
    fs::copy_file(kFixture / "viewtest.sce", packed / "scenes" / "viewtest.sce");
    const std::string pack = "cd '" + packed.string() + "' && '" + datpack + "' pack scenes sce.dat >/dev/null && '" +
                             datpack + "' pack ../gfx gfx.dat >/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);

    const ViewerRun r = runViewer("'packed/sce.dat|viewtest.sce' --camera camera01 --time 50 --out packed.png");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("88 triangles, 4 meshes"), std::string::npos) << r.output;
    // Run from the folder that holds gfx.dat, the textures come from it.
    const std::string inside = "cd '" + packed.string() + "' && env -u DISPLAY '" + kViewer +
                               "' 'sce.dat|viewtest.sce' --camera camera01 --time 50 --out ../packed_gfx.png >/dev/null";
    ASSERT_EQ(std::system(inside.c_str()), 0);
    Png textured, plain;
    ASSERT_TRUE(readPng(kFixture / "packed_gfx.png", textured));
    ASSERT_TRUE(readPng(kFixture / "packed.png", plain));
    EXPECT_GT(floorContrast(textured), 40); // the checker floor
    EXPECT_LT(floorContrast(plain), 10);    // no gfx.dat beside it: untextured
}

TEST_F(Viewer, ReportsBadArguments) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"viewtest.sce --camera nosuch", 1, "no camera \"nosuch\" (cameras: camera01)"},
        {"viewtest.sce --camera crate", 1, "no camera \"crate\""},
        {"missing.sce --camera camera01", 1, "missing.sce"},
        {"viewtest.sce", 2, "no --camera given"},
        {"viewtest.sce --camera camera01 --pass 2", 2, "--pass takes 0, 1 or both"},
        {"viewtest.sce --camera camera01 --fog thick 1", 2, "fog mode \"thick\""},
        {"viewtest.sce --camera camera01 --time soon", 2, "--time needs a number"},
        {"viewtest.sce --camera camera01 --bogus", 2, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ViewerRun r = runViewer(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}
