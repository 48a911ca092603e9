// The data scene's load against small scene archives built here: what it
// needs missing stops the show with a message naming the file or object,
// and its unload is safe after any of those failures.
#include "parts/parts_local.h"

#include "data/data.h"
#include "scene/scene.h"
#include "scene/desktop/writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The flags choose which objects buildScene() creates, and SceneArchive saves that scene and packs
// it as sce.dat in a temporary folder of its own. A test then makes that folder the current
// directory, because the part opens the archive by a relative name, and loadDataSceneAlone() runs
// one load and unload and returns the failure message. The defaults describe a complete scene, so
// each case switches off just what it is about. The fixture provides the shared window and
// restores the directory.
struct SceneShape {
    bool camera = true;         // "Camera01" is a Camera
    bool cameraIsMesh = false;  // "Camera01" is a mesh instead
    bool screen = true;         // "viktig_grej" exists
    bool screenMaterial = true; // and has a material
};

std::unique_ptr<Scene> buildScene(const SceneShape& shape) {
    auto scene = std::make_unique<Scene>();
    Material m;
    m.ambient = m.diffuse = m.specular = m.emission = Color4(1, 1, 1, 1);
    scene->materials.push_back(m);
    MeshData mesh;
    mesh.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};
    Face f;
    f.a = 0, f.b = 2, f.c = 1;
    mesh.faces = {f};
    mesh.computeNormals();
    // The material and the mesh are stored before any object is added, because the objects are
    // given the addresses of these elements and later growth could move them.
    scene->meshes.push_back(mesh);
    int id = 1;
    if (shape.screen) {
        // A null material keeps the object and its name, which separates "present but without
        // material" from "absent".
        auto* screen =
            scene->add<MeshObject>(shape.screenMaterial ? &scene->materials[0] : nullptr, &scene->meshes[0]);
        screen->id = id++;
        screen->setName("viktig_grej");
    }
    if (shape.camera) {
        auto* camera = scene->add<Camera>();
        camera->id = id++;
        camera->setName("Camera01");
    } else if (shape.cameraIsMesh) {
        auto* notCamera = scene->add<MeshObject>(&scene->materials[0], &scene->meshes[0]);
        notCamera->id = id++;
        notCamera->setName("Camera01");
    }
    return scene;
}

// A folder holding sce.dat with the given scene as "data_scenen.sce" (or,
// with `text`, that text), or with another member only.
struct SceneArchive {
    fs::path dir;
    SceneArchive(const char* tag, const SceneShape* shape, const char* text = nullptr) {
        dir = fs::temp_directory_path() /
              (std::string("plinth_data_load_") + tag + "_" + std::to_string(getpid()));
        // A process id can come round again, so a folder left by an earlier run is cleared first.
        fs::remove_all(dir);
        // The members get a subfolder so that sce.dat, written one level up, is not in the folder
        // being packed.
        fs::create_directories(dir / "members");
        std::string error;
        // A null shape still saves a complete scene, only under the name other.sce. The archive
        // itself is then valid and the lookup of the member is what fails.
        const std::unique_ptr<Scene> scene = buildScene(shape ? *shape : SceneShape());
        const char* member = shape ? "data_scenen.sce" : "other.sce";
        EXPECT_TRUE(saveScene(*scene, (dir / "members" / member).c_str(), &error)) << error;
        // Opening with "wb" replaces the scene just saved, before packing, so a sound archive
        // carries a member that cannot be parsed.
        if (FILE* f = text ? std::fopen((dir / "members" / member).c_str(), "wb") : nullptr) {
            std::fputs(text, f);
            std::fclose(f);
        }
        EXPECT_EQ(packArchive((dir / "members").c_str(), (dir / "sce.dat").c_str(), true, &error), 0)
            << error;
    }
    ~SceneArchive() { fs::remove_all(dir); }
};

// Loads the data scene alone through the framework's loadAllParts, which
// keeps the first failure message of its run, then unloads it again.
// Returns the message, or "" when the load went through.
std::string loadDataSceneAlone() {
    // The registry and the loader part are globals shared with the other tests in this process, so
    // both are copied here and put back after the unload.
    const PartRegistry savedRegistry = partRegistry;
    DemoPart* const savedLoader = loaderPart;
    partRegistry = PartRegistry();
    partRegistry.parts[0] = &dataScenePart;
    partRegistry.partCount = 1;
    loaderPart = nullptr;

    const int32_t result = loadAllParts();
    const char* message = loadFailureMessage();
    // The text is copied before unloadAllParts() runs, so the result does not depend on how long
    // the pointer stays valid.
    std::string text = message ? message : "";
    EXPECT_EQ(result, message ? 1 : 0);
    unloadAllParts();

    partRegistry = savedRegistry;
    loaderPart = savedLoader;
    return text;
}

class DataSceneLoad : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // SDL reads this variable when its video system starts, so it has to be set before the
        // window is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        createWindow("OpenGL application", 800, 600, 32, 0, demoKeyHandler);
    }
    static void TearDownTestSuite() { closeWindow(); }
    void SetUp() override {
        if (!windowExists()) GTEST_SKIP() << "no offscreen OpenGL window";
        saved = fs::current_path();
    }
    void TearDown() override { fs::current_path(saved); }
    fs::path saved;
};

TEST_F(DataSceneLoad, NamesTheMissingSceneOrObject) {
    SceneShape noCamera;
    noCamera.camera = false;
    SceneShape cameraIsMesh;
    // buildScene() looks at cameraIsMesh only when camera is false, so both flags must change.
    cameraIsMesh.camera = false;
    cameraIsMesh.cameraIsMesh = true;
    SceneShape noScreen;
    noScreen.screen = false;
    SceneShape screenWithoutMaterial;
    screenWithoutMaterial.screenMaterial = false;
    const SceneShape complete;

    struct Case {
        const char* tag;
        const SceneShape* shape; // null: the archive lacks the member
        const char* message;     // "" for none
    };
    const Case cases[] = {
        {"nomember", nullptr, "Cant load \"sce.dat|data_scenen.sce\": no such member"},
        {"nocamera", &noCamera, "Scene \"sce.dat|data_scenen.sce\" has no object \"Camera01\""},
        {"meshcamera", &cameraIsMesh, "Scene \"sce.dat|data_scenen.sce\" has no object \"Camera01\""},
        {"noscreen", &noScreen, "Scene \"sce.dat|data_scenen.sce\" has no object \"viktig_grej\""},
        {"nomaterial", &screenWithoutMaterial,
         "Scene \"sce.dat|data_scenen.sce\" has no object \"viktig_grej\""},
        {"complete", &complete, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SceneArchive archive(c.tag, c.shape);
        fs::current_path(archive.dir);
        EXPECT_EQ(loadDataSceneAlone(), c.message);
        // This holds for the complete scene as well, since loadDataSceneAlone() has already
        // unloaded the part when it returns.
        EXPECT_EQ(dataSceneScreen.texture, 0u) << "the screen texture is released by unload";
        // Leaves the folder before the archive's destructor deletes it at the end of this pass.
        fs::current_path(saved);
    }
}

TEST_F(DataSceneLoad, NoArchiveAtAll) {
    const fs::path empty = fs::temp_directory_path() / ("plinth_data_load_empty_" + std::to_string(getpid()));
    // The folder exists but holds no sce.dat, so opening the archive fails, not looking up a
    // member.
    fs::create_directories(empty);
    fs::current_path(empty);
    EXPECT_EQ(
        loadDataSceneAlone(),
        "Cant load \"sce.dat|data_scenen.sce\": the archive cannot be opened: No such file or directory");
    fs::current_path(saved);
    fs::remove_all(empty);
}

TEST_F(DataSceneLoad, TheLoadersReasonFollowsTheMessage) {
    const SceneShape complete;
    SceneArchive archive("garbage", &complete, "garbage, not a scene");
    fs::current_path(archive.dir);
    EXPECT_EQ(loadDataSceneAlone(), "Cant load \"sce.dat|data_scenen.sce\": token 1: not a scene file: the "
                                    "first token is not RootObject");
    fs::current_path(saved);
}

} // namespace
