// Feeds arbitrary bytes to the scene loader. Whatever loads is animated,
// walked for world matrices and paths, and written back: the written text
// must load again and write back to the same text.
#include "scene/scene.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// On tmpfs: rewriting a file on disk for every input costs milliseconds.
const std::string& tempPath() {
    static const std::string path = [] {
        std::atexit([] { std::remove(tempPath().c_str()); });
        return "/dev/shm/fuzz-scene-" + std::to_string(getpid()) + ".sce";
    }();
    return path;
}

bool writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void exercise(SceneObject& o, int& budget) {
    if (--budget < 0) return;
    Mat4 w = o.worldMatrix();
    (void)w;
    if (o.typeCode() == 5) {
        Shape& s = static_cast<Shape&>(o);
        for (int i = -1; i <= s.splineCount(); i++) {
            (void)s.pathPoint(i, 37.5f);
            (void)s.pathTangent(i, 100);
        }
    }
    if (o.typeCode() == 2) static_cast<MeshObject&>(o).computeBounds();
    for (auto& child : o.children) exercise(*child, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = tempPath();
    if (!writeFile(path, data, size)) return 0;
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(path.c_str(), &error);
    if (!scene) return 0;

    for (float t : {-1.0f, 0.0f, 12.5f, 1e9f}) scene->animate(t);
    int budget = 2000;
    exercise(*scene, budget);
    (void)scene->findByName("camera01");
    (void)scene->findById(1);

    std::string first;
    if (!writeScene(*scene, first, &error)) return 0; // e.g. a name with a double quote
    if (!writeFile(path, first.data(), first.size())) return 0;
    std::unique_ptr<Scene> again = loadScene(path.c_str(), &error);
    if (!again) {
        std::fprintf(stderr, "written scene does not load: %s\n", error.c_str());
        std::abort();
    }
    std::string second;
    if (!writeScene(*again, second, &error) || second != first) {
        std::fprintf(stderr, "written scene does not write back the same: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
