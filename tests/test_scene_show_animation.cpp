// The show's generated scenes (build/data/sce.dat) animated step by step,
// with the scene times their parts pass, for each part's whole length: no
// object's scale moves away from the scale it was loaded with (or from its
// scale track), and stepping lands where one animate to the last time lands.
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kSceneArchive = std::string(PLINTH_BINARY_DIR) + "/data/sce.dat";

constexpr float kPeriod = 1000.0f / 30; // milliseconds per update step

// The scene times one part passes to animate, step by step; `next` returns
// the time for the coming step.
struct Clock {
    float time = 0, angle = 0;
};

struct ShowAnimation {
    const char* member;
    const char* object; // the object the part animates; "" for the root
    int steps;          // the part's length at 30 steps per second
    std::function<float(Clock&)> next;
};

const ShowAnimation kAnimations[] = {
    // Intro, 0 to 50 s: 0.1 a step, back to 0 once past 100, so it loops.
    {"alv_scene03.sce", "", 1500,
     [](Clock& c) {
         if (c.time > 100) c.time = 0;
         c.time += 0.1f;
         return c.time;
     }},
    // Data scene: 2,500 steps of 0.2.
    {"data_scenen.sce", "", 2500,
     [](Clock& c) { return c.time += kPeriod / 1000 * 6; }},
    // Portrait, 180 to 216 s: 0.5 a step, restarting once past 100.
    {"test03.sce", "", 1080,
     [](Clock& c) {
         c.time += kPeriod * 0.001f * 10;
         if (c.time > 100) c.time = 0;
         const float t = c.time;
         c.time += kPeriod * 0.001f * 5;
         return t;
     }},
    // Flowers, 216 to 249 s: 14 units a second.
    {"Blommor.sce", "", 990,
     [](Clock& c) {
         c.time += 2 * kPeriod / 1000;
         return c.time * 7;
     }},
    // Terminal, 249 to 272 s: the root swings between 0 and 100 ...
    {"boxar.sce", "", 690,
     [](Clock& c) {
         c.angle += kPeriod / 1000 * 1.570796f;
         return float(50 + 50 * std::sin(double(c.angle) - 1.570796));
     }},
    // ... while its camera runs on at 4 units a second.
    {"boxar.sce", "camera01", 690,
     [](Clock& c) {
         c.time += 2 * kPeriod / 1000;
         return c.time * 2;
     }},
};

Vec3 scaleOf(const Mat4& m) { return Vec3(length(m.axis(0)), length(m.axis(1)), length(m.axis(2))); }

void collect(SceneObject* o, std::vector<SceneObject*>& all) {
    all.push_back(o);
    for (auto& child : o->children) collect(child.get(), all);
}

struct Loaded {
    std::unique_ptr<Scene> scene;
    SceneObject* animated = nullptr;
    std::vector<SceneObject*> objects; // pre-order
};

Loaded load(const ShowAnimation& a) {
    Loaded l;
    std::string error;
    l.scene = loadScene((kSceneArchive + "|" + a.member).c_str(), &error);
    EXPECT_TRUE(l.scene) << error;
    if (!l.scene) return l;
    l.animated = a.object[0] ? l.scene->findByName(a.object) : l.scene.get();
    EXPECT_TRUE(l.animated) << a.object;
    collect(l.scene.get(), l.objects);
    return l;
}

// Each component within 0.1 % of the wanted one.
bool closeScale(const Vec3& v, const Vec3& wanted) {
    auto close = [](float a, float b) { return std::fabs(a - b) <= 0.001f * std::fabs(b); };
    return close(v.x, wanted.x) && close(v.y, wanted.y) && close(v.z, wanted.z);
}

TEST(ShowAnimation, ScalesHoldAndSteppingMatchesOneAnimate) {
    if (access(kSceneArchive.c_str(), R_OK) != 0)
        GTEST_SKIP() << "show data not generated: " << kSceneArchive << " (build target show_data)";
    for (const ShowAnimation& a : kAnimations) {
        SCOPED_TRACE(std::string(a.member) + " " + a.object);
        Loaded stepped = load(a);
        if (!stepped.animated) continue;
        std::vector<Vec3> loadedScale;
        for (SceneObject* o : stepped.objects) loadedScale.push_back(scaleOf(o->localMatrix));

        Clock clock;
        float time = 0;
        int failures = 0;
        for (int step = 0; step < a.steps && failures < 5; step++) {
            time = a.next(clock);
            stepped.animated->animate(time);
            for (size_t i = 0; i < stepped.objects.size(); i++) {
                const SceneObject* o = stepped.objects[i];
                const Vec3 wanted = o->scaleTrack ? o->scaleTrack->vecValue : loadedScale[i];
                const Vec3 scale = scaleOf(o->localMatrix);
                if (!closeScale(scale, wanted)) {
                    ADD_FAILURE() << "\"" << o->name << "\" at step " << step << " (time " << time << "): scale "
                                  << scale.x << " " << scale.y << " " << scale.z << ", wanted " << wanted.x << " "
                                  << wanted.y << " " << wanted.z;
                    failures++;
                }
            }
        }

        Loaded once = load(a);
        if (!once.animated) continue;
        once.animated->animate(time);
        ASSERT_EQ(once.objects.size(), stepped.objects.size());
        for (size_t i = 0; i < once.objects.size(); i++) {
            const Mat4 got = stepped.objects[i]->nodeWorldMatrix();
            const Mat4 wanted = once.objects[i]->nodeWorldMatrix();
            for (int k = 0; k < 16; k++)
                ASSERT_NEAR(got.m[k], wanted.m[k], 1e-4f * (1 + std::fabs(wanted.m[k])))
                    << "\"" << once.objects[i]->name << "\" element " << k << " at time " << time;
        }
    }
}

} // namespace
