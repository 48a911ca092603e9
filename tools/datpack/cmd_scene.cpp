// datpack scene PATH: loads a scene file (or archive member) and prints its
// counts and object tree.
#include "tools/datpack/datpack.h"

#include "scene/scene.h"

#include <cstdio>
#include <string>

namespace {

// The scene format's keyword of the object's class; objects of classes
// the format has no keyword for (effects) print as plain objects.
const char* className(const SceneObject& o) {
    const char* name = objectTypeName(o.typeCode());
    return name ? name : objectTypeName(TYPE_OBJECT);
}

// A track's marker names what it drives: a position track of an object on
// a path drives the path percent, a rotation track of one with a target
// drives the roll.
void printObject(const SceneObject& o, int depth) {
    std::string markers;
    auto mark = [&markers](const char* text) {
        markers += markers.empty() ? " tracks=" : ",";
        markers += text;
    };
    if (o.positionTrack) mark(o.pathId >= 0 ? "percent" : "position");
    if (o.rotationTrack) mark(o.targetId >= 0 ? "roll" : "rotation");
    if (o.scaleTrack) mark("scale");
    if (o.pathId >= 0) markers += " path=" + std::to_string(o.pathId) + (o.path ? "" : "(none)");
    if (o.targetId >= 0) markers += " target=" + std::to_string(o.targetId) + (o.target ? "" : "(none)");
    if (o.typeCode() == TYPE_MESH) {
        const MeshObject& m = static_cast<const MeshObject&>(o);
        if (m.skin) markers += " bones=" + std::to_string(m.skin->boneCount());
    }
    std::printf("%*s%s \"%s\" id %d%s\n", depth * 2, "", className(o), o.name, o.id, markers.c_str());
    for (const auto& child : o.children) printObject(*child, depth + 1);
}

int runScene(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: datpack scene PATH\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(argv[1], &error);
    if (!scene) {
        std::fprintf(stderr, "datpack scene: %s\n", error.c_str());
        return 1;
    }
    std::printf("materials %d\nmeshes %d\n", scene->materialCount(), scene->meshCount());
    printObject(*scene, 0);
    long long vertices = 0, faces = 0;
    for (const MeshData& m : scene->meshes) {
        vertices += m.vertexCount();
        faces += m.faceCount();
    }
    std::printf("vertices %lld\nfaces %lld\n", vertices, faces);
    return 0;
}

} // namespace

DATPACK_COMMAND(scene, "scene", "PATH   print a scene's counts and object tree (file or member)", runScene);
