// What the portrait scene, flowers and water and the terminal scene need
// from sce.dat: each case packs a small sce.dat holding one scene with some
// of the objects and runs one part's load through loadAllParts, alone in
// the registry, then unloads what was loaded. No window is needed.
#include "parts/parts_local.h"

#include "data/data.h"
#include "scene/scene.h"
#include "scene/desktop/writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Wanted {
    const char* name;
    bool camera; // a Camera, else a plain gizmo
};

struct Case {
    DemoPart* part;
    const char* member;          // the scene file put into sce.dat
    std::vector<Wanted> objects; // what the scene holds
    const char* message;         // the reported failure; "" for none
};

std::string makeFolder(const std::string& path) {
    mkdir(path.c_str(), 0755);
    return path;
}

// sce.dat in a fresh folder, holding `member` with the objects under the root.
std::string packSceneArchive(int index, const Case& c) {
    const std::string dir = makeFolder("parts_load_" + std::to_string(index));
    const std::string content = makeFolder(dir + "/content");
    for (const char* stale : {"/test03.sce", "/Blommor.sce", "/boxar.sce"}) unlink((content + stale).c_str());

    Scene scene;
    for (const Wanted& w : c.objects) {
        SceneObject* object = w.camera ? static_cast<SceneObject*>(scene.add<Camera>()) : scene.add<BoxGizmo>();
        object->setName(w.name);
    }
    assignObjectIds(&scene);
    std::string error;
    EXPECT_TRUE(saveScene(scene, (content + "/" + c.member).c_str(), &error)) << error;
    EXPECT_EQ(packArchive(content.c_str(), (dir + "/sce.dat").c_str(), true, &error), 0) << error;
    return dir;
}

// Loads `part` as loadAllParts does, with a loader that has nothing to do,
// and unloads it again. Returns the reported failure, "" for none.
std::string loadAlone(DemoPart* part) {
    const PartRegistry savedRegistry = partRegistry;
    DemoPart* const savedLoader = loaderPart;
    DemoPart* const savedCurrent = currentPart;
    DemoPart idleLoader;
    partRegistry = PartRegistry();
    partRegistry.parts[0] = &idleLoader;
    partRegistry.parts[1] = part;
    partRegistry.partCount = 2;
    loaderPart = currentPart = &idleLoader;

    const int32_t result = loadAllParts();
    const std::string message = loadFailureMessage() ? loadFailureMessage() : "";
    EXPECT_EQ(result != 0, !message.empty());
    unloadAllParts();

    partRegistry = savedRegistry;
    loaderPart = savedLoader;
    currentPart = savedCurrent;
    return message;
}

TEST(PortraitToTerminalLoad, ReportsTheMissingSceneOrObjectAndUnloadsCleanly) {
    const Wanted camera05{"Camera05", true}, camera03{"Camera03", true}, point01{"Point01", false};
    const Wanted camera01{"camera01", true}, fly1{"fluga01", false}, fly2{"fluga02", false},
        anchor{"planpunkt", false};
    const Case cases[] = {
        // The scene is not in the archive.
        {&portraitScenePart, "other.sce", {}, "Cant load \"sce.dat|test03.sce\": no such member"},
        {&flowersPart, "other.sce", {}, "Cant load \"sce.dat|Blommor.sce\": no such member"},
        {&terminalScenePart, "other.sce", {}, "Cant load \"sce.dat|boxar.sce\": no such member"},
        // Objects missing, in the order the part looks for them.
        {&portraitScenePart, "test03.sce", {}, "Scene \"sce.dat|test03.sce\" has no object \"Camera05\""},
        {&portraitScenePart, "test03.sce", {camera05, point01}, "Scene \"sce.dat|test03.sce\" has no object \"Camera03\""},
        {&portraitScenePart, "test03.sce", {camera05, camera03}, "Scene \"sce.dat|test03.sce\" has no object \"Point01\""},
        // A camera of the wrong class counts as missing.
        {&portraitScenePart, "test03.sce", {{"Camera05", false}, camera03, point01},
         "Scene \"sce.dat|test03.sce\" has no object \"Camera05\""},
        {&portraitScenePart, "test03.sce", {camera05, camera03, point01}, ""},
        {&flowersPart, "Blommor.sce", {fly1, fly2, anchor}, "Scene \"sce.dat|Blommor.sce\" has no object \"camera01\""},
        {&flowersPart, "Blommor.sce", {camera01, fly2, anchor}, "Scene \"sce.dat|Blommor.sce\" has no object \"fluga01\""},
        {&flowersPart, "Blommor.sce", {camera01, fly1, anchor}, "Scene \"sce.dat|Blommor.sce\" has no object \"fluga02\""},
        {&flowersPart, "Blommor.sce", {camera01, fly1, fly2}, "Scene \"sce.dat|Blommor.sce\" has no object \"planpunkt\""},
        {&flowersPart, "Blommor.sce", {camera01, fly1, fly2, anchor}, ""},
        {&terminalScenePart, "boxar.sce", {{"camera01", false}}, "Scene \"sce.dat|boxar.sce\" has no object \"camera01\""},
        {&terminalScenePart, "boxar.sce", {camera01}, ""},
    };

    char start[1024];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << index << ": " << c.member << ", expecting " << c.message);
        const std::string dir = packSceneArchive(index++, c);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        EXPECT_EQ(loadAlone(c.part), c.message);
        ASSERT_EQ(chdir(start), 0);
    }
}

} // namespace
