// The generated data scene as its part plays it: animated step by step
// (0.2 units a step) and seen through "Camera01" in the 800 x 440
// letterbox. While each caption is fully shown, its subject is whole in
// the picture, below the caption and right of its arrow, and large enough
// to be recognised.
#include "tools/gen/scenes/gen_scenes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace scenegen;

namespace {

const std::string kScene = std::string(PLINTH_BINARY_DIR) + "/data/sce.dat|data_scenen.sce";
constexpr float kAspect = 440.0f / 800.0f;
constexpr float kStepUnits = (1000.0f / 30) / 1000 * 6; // the part's clock at 30 steps a second

// A caption fades in over 6 units from its first threshold and starts to
// fade out at its second, so it is fully shown in between.
struct Subject {
    const char* caption;
    const char* name;      // figure prefix, or the screen's object
    float from, to;        // scene time
    bool figure;
};
const Subject kSubjects[] = {
    {"This is a coder", "coder01", 91, 95, true},
    {"This is a coder", "coder02", 136, 140, true},
    {"This is a coder", "coder03", 171, 175, true},
    {"This is a musician", "musician", 248, 252, true},
    {"And this is a demo", "viktig_grej", 456, 480, false},
};

// A figure stands below the caption's letters and right of the arrow; the
// screen carries the last caption over it and only needs to be whole in
// the picture (view units, -1..1: left, right, bottom, top).
constexpr float kFigureBox[4] = {-0.5f, 0.97f, -0.97f, 0.58f};
constexpr float kScreenBox[4] = {-1, 1, -1, 1};

std::vector<Vec3> pointsOf(Scene& scene, const std::string& name, std::string& missing) {
    SceneObject* o = scene.findByName(name.c_str());
    if (!o || o->typeCode() != TYPE_MESH) {
        missing += " " + name;
        return {};
    }
    return drawnVertices(static_cast<MeshObject&>(*o));
}

void append(std::vector<Vec3>& to, const std::vector<Vec3>& from) { to.insert(to.end(), from.begin(), from.end()); }

TEST(GenDataFraming, EveryCaptionShowsItsSubjectWholeAndRecognisable) {
    if (access((std::string(PLINTH_BINARY_DIR) + "/data/sce.dat").c_str(), R_OK) != 0)
        GTEST_SKIP() << "the show's data is not built";
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(kScene.c_str(), &error);
    ASSERT_TRUE(scene) << error;
    auto* camera = dynamic_cast<Camera*>(scene->findByName("Camera01"));
    ASSERT_TRUE(camera);

    float t = 0;
    int checked = 0;
    for (const Subject& s : kSubjects) {
        SCOPED_TRACE(s.name);
        while (t < s.from) {
            t += kStepUnits;
            scene->animate(t);
        }
        for (; t <= s.to; t += kStepUnits, scene->animate(t)) {
            std::string missing;
            std::vector<Vec3> head, whole;
            if (s.figure) {
                head = pointsOf(*scene, std::string(s.name) + ".face", missing);
                append(head, pointsOf(*scene, std::string(s.name) + ".hair", missing));
                whole = head;
                for (const char* part : {".arml.sleeve", ".armr.sleeve", ".arml.skin", ".armr.skin"})
                    append(whole, pointsOf(*scene, s.name + std::string(part), missing));
            } else {
                whole = pointsOf(*scene, s.name, missing);
            }
            ASSERT_EQ(missing, "");
            const ScreenBounds b = screenBounds(*camera, whole, kAspect);
            const float* box = s.figure ? kFigureBox : kScreenBox;
            EXPECT_TRUE(b.inFront && b.x0 >= box[0] && b.x1 <= box[1] && b.y0 >= box[2] && b.y1 <= box[3])
                << "\"" << s.caption << "\" at scene time " << t << ": " << s.name << " spans x " << b.x0
                << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1;
            if (s.figure) {
                // A head of at least 25 of the letterbox's 440 lines.
                const ScreenBounds h = screenBounds(*camera, head, kAspect);
                EXPECT_GE(h.y1 - h.y0, 2 * 25 / 440.0f) << "the head at scene time " << t;
            } else {
                EXPECT_GE(b.x1 - b.x0, 0.8f) << "the screen at scene time " << t;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 5 * 15);
}

} // namespace
