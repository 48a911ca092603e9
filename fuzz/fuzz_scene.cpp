// Feeds arbitrary bytes to the scene loader. Whatever loads is animated,
// walked for world matrices and paths, and written back: the written text
// must load again and write back to the same text.
#include "memory_file.h"
#include "scene/scene.h"
#include "scene/desktop/writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::unique_ptr<Scene> loadBytes(const void* data, size_t size) {
    static MemoryFile file;
    file.assign(data, size);
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(file.path().c_str(), &error);
    if (!scene && error.find(": token ") == std::string::npos) {
        std::fprintf(stderr, "refusal without a token number: %s\n", error.c_str());
        std::abort();
    }
    return scene;
}

void exercise(SceneObject& o, int& budget) {
    if (--budget < 0) return;
    Mat4 w = o.worldMatrix();
    (void)w;
    if (o.typeCode() == TYPE_SHAPE) {
        Shape& s = static_cast<Shape&>(o);
        for (int i = -1; i <= s.splineCount(); i++) {
            (void)s.pathPoint(i, 37.5f);
            (void)s.pathTangent(i, 100);
        }
    }
    if (o.typeCode() == TYPE_MESH) static_cast<MeshObject&>(o).computeBounds();
    for (auto& child : o.children) exercise(*child, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<Scene> scene = loadBytes(data, size);
    if (!scene) return 0;

    for (float t : {-1.0f, 0.0f, 12.5f, 1e9f}) scene->animate(t);
    int budget = 2000;
    exercise(*scene, budget);
    (void)scene->findByName("camera01");
    (void)scene->findById(1);

    std::string first, error;
    if (!writeScene(*scene, first, &error)) return 0; // e.g. a name with a double quote
    std::unique_ptr<Scene> again = loadBytes(first.data(), first.size());
    if (!again) {
        std::fprintf(stderr, "written scene does not load\n");
        std::abort();
    }
    std::string second;
    if (!writeScene(*again, second, &error) || second != first) {
        std::fprintf(stderr, "written scene does not write back the same: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
