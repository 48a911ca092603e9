// Scene loading and animation on a generated scene of about 50,000 faces
// with a skinned mesh and animated objects. Prints milliseconds per load
// and microseconds per animate, each next to a baseline of the same run:
// the bare token pass over the file, and one evaluation of every track.
#include "scene/scene.h"
#include "scene/desktop/writer.h"
#include "scene/scene_local.h"

#include "data/data.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A wavy grid of side x side vertices: 2 (side - 1)^2 faces.
MeshData gridMesh(int side) {
    MeshData m;
    // Vertices are stored row by row, so the one at (x, z) has index z * side + x, which the faces
    // below rely on.
    for (int z = 0; z < side; z++)
        for (int x = 0; x < side; x++)
            m.positions.push_back(Vec3(float(x), fastSin(float(x) * 0.3f) * fastCos(float(z) * 0.2f) * 3, float(z)));
    for (int z = 0; z + 1 < side; z++)
        for (int x = 0; x + 1 < side; x++) {
            int i = z * side + x;
            Face f, g;
            // Each cell is split along the diagonal from i + 1 to i + side, and both triangles
            // turn the same way. For side 160 the first cell gives (0, 160, 1) and (1, 160, 161).
            f.a = i; f.b = i + side; f.c = i + 1;
            g.a = i + 1; g.b = i + side; g.c = i + side + 1;
            f.uvB[1] = g.uvC[0] = 1;
            m.faces.push_back(f);
            m.faces.push_back(g);
        }
    m.computeNormals();
    return m;
}

// Builds the scene that main saves: one large skinned grid hung on four bones, and 60 small moving
// objects. The scene owns its materials and meshes, and the objects are given only their
// addresses.
std::unique_ptr<Scene> buildScene() {
    auto scene = std::make_unique<Scene>();
    // Materials and meshes must reach their final number before any object is added, because
    // growing either vector later could move its elements and leave the objects' pointers
    // dangling.
    scene->materials.resize(2);
    scene->materials[0].setOpacity(1);
    scene->materials[0].diffuse = Color4(0.8f, 0.7f, 0.6f, 1);
    scene->materials[1].setOpacity(0.5f);
    scene->meshes.push_back(gridMesh(160)); // 50,562 faces, 25,600 vertices
    // All the movers share this mesh of 2 * 7 * 7 = 98 faces, so they add objects and tracks but
    // hardly any geometry to load.
    scene->meshes.push_back(gridMesh(8));
    int nextId = 1;

    // Bones: a chain of four, each with a rotation track.
    SceneObject* parent = scene.get();
    SceneObject* bones[4];
    for (int b = 0; b < 4; b++) {
        // Each bone is added to the one before it, since parent moves on at the end of the loop
        // body; only the first hangs directly under the scene.
        SceneObject* bone = parent->add<SceneObject>();
        bone->id = nextId++;
        bone->setName(("bone" + std::to_string(b)).c_str());
        bone->localMatrix = translation(Vec3(40, 0, 0));
        std::vector<RotationKey> keys;
        // Ten keys at times 0 to 90, whose angles cycle through 0, 0.05 and 0.1.
        for (int k = 0; k < 10; k++) keys.push_back({float(k * 10), Vec3(0, 0, 1), 0.05f * float(k % 3)});
        bone->rotationTrack = std::make_unique<RotationTrack>(keys);
        bone->flags |= FLAG_TRACKS;
        bones[b] = parent = bone;
    }

    auto skin = std::make_unique<SkinData>();
    const MeshData& grid = scene->meshes[0];
    skin->bones.resize(4);
    for (int b = 0; b < 4; b++) skin->bones[size_t(b)].object = bones[b];
    // Every vertex has two slots in the flat arrays below: vertex v uses elements 2v and 2v + 1 of
    // both boneIndices and weights.
    skin->maxInfluences = 2;
    int vertices = grid.vertexCount();
    skin->influenceCounts.assign(size_t(vertices), 2);
    skin->boneIndices.resize(size_t(vertices) * 2);
    skin->weights.resize(size_t(vertices) * 2);
    for (int v = 0; v < vertices; v++) {
        // Maps x from 0 to 159 onto 0 to 2.98, so b is 0, 1 or 2 and the vertex is shared by bones
        // b and b + 1. At x = 80 the result is 1.5: bones 1 and 2 with weight 0.5 each. The two
        // weights add up to 1.
        float x = grid.positions[size_t(v)].x / 160 * 3;
        int b = int(x);
        skin->boneIndices[size_t(v) * 2] = b;
        skin->boneIndices[size_t(v) * 2 + 1] = b + 1 < 4 ? b + 1 : b;
        skin->weights[size_t(v) * 2] = 1 - (x - float(b));
        skin->weights[size_t(v) * 2 + 1] = x - float(b);
    }
    // The skin passes to the object here, so the local pointer is empty afterwards.
    MeshObject* skinned = scene->add<MeshObject>(&scene->materials[0], &scene->meshes[0], std::move(skin));
    skinned->id = nextId++;
    skinned->setName("skinned");

    // Movers: position, rotation and scale tracks of 20 keys each.
    for (int i = 0; i < 60; i++) {
        MeshObject* o = scene->add<MeshObject>(&scene->materials[size_t(i % 2)], &scene->meshes[1]);
        o->id = nextId++;
        o->setName(("mover" + std::to_string(i)).c_str());
        std::vector<Vec3Key> pos, scale;
        std::vector<RotationKey> rot;
        for (int k = 0; k < 20; k++) {
            // Keys lie 5 apart, from 0 to 95.
            float t = float(k * 5);
            Vec3 p(float(i), fastSin(t * 0.1f) * 10, float(k));
            pos.push_back({t, p, p - Vec3(1, 0, 0), p + Vec3(1, 0, 0), k % 2});
            scale.push_back({t, Vec3(1, 1, 1) * (1 + 0.1f * float(k % 4)), Vec3(1, 1, 1), Vec3(1, 1, 1), 0});
            rot.push_back({t, Vec3(0, 1, float(k % 3)), 0.2f});
        }
        o->positionTrack = std::make_unique<Vec3Track>(pos);
        o->rotationTrack = std::make_unique<RotationTrack>(rot);
        o->scaleTrack = std::make_unique<Vec3Track>(scale);
        o->flags |= FLAG_TRACKS;
    }
    return scene;
}

// Collects the tracks of o and everything below it, parents before children, rather than counting
// them. The objects keep ownership, so the pointers are good only as long as the scene lives. The
// scene built above has 4 + 60 * 3 = 184.
void countTracks(SceneObject& o, std::vector<Track*>& out) {
    for (Track* t : {o.positionTrack.get(), o.rotationTrack.get(), o.scaleTrack.get()})
        if (t) out.push_back(t);
    for (auto& c : o.children) countTracks(*c, out);
}

} // namespace

int main() {
    const char* path = "bench_scene.sce";
    std::string error;
    // The built scene is a temporary that is gone after this statement; all that follows works on
    // what was read back from the file.
    if (!saveScene(*buildScene(), path, &error)) {
        std::fprintf(stderr, "bench-scene: %s\n", error.c_str());
        return 1;
    }

    // Baseline: open the file and read every token, nothing else.
    int runs = 10;
    long tokens = 0;
    Clock::time_point start = Clock::now();
    for (int r = 0; r < runs; r++) {
        std::unique_ptr<Stream> s(openStream(path, 0));
        if (!s) return 1;
        // Reset in each run, so that the number printed is that of a single pass.
        tokens = 0;
        // An empty token is either "" or the end of the file.
        while (*readToken(s.get()) || !s->eof()) tokens++;
    }
    double tokenMs = secondsSince(start) * 1000 / runs;

    std::unique_ptr<Scene> scene;
    start = Clock::now();
    for (int r = 0; r < runs; r++) {
        // The assignment destroys the scene of the previous run once the new one is loaded, so all
        // loads but the first also pay for that.
        scene = loadScene(path, &error);
        if (!scene) {
            std::fprintf(stderr, "bench-scene: %s\n", error.c_str());
            return 1;
        }
    }
    double loadMs = secondsSince(start) * 1000 / runs;
    long faces = 0;
    for (const MeshData& m : scene->meshes) faces += m.faceCount();

    std::vector<Track*> tracks;
    countTracks(*scene, tracks);
    int steps = 1000;
    start = Clock::now();
    // Both loops go through the same times, 0.5 to 99.5, ten times over. The half keeps them off
    // the keys, which lie at whole numbers, and the times after 95 are past the last key of every
    // track.
    for (int i = 0; i < steps; i++)
        for (Track* t : tracks) t->evaluate(float(i % 100) + 0.5f);
    // Microseconds for one evaluation of all tracks together, the same unit as one animate call,
    // so the ratio shows what animate costs beyond the tracks.
    double evalUs = secondsSince(start) * 1e6 / steps;

    start = Clock::now();
    for (int i = 0; i < steps; i++) scene->animate(float(i % 100) + 0.5f);
    double animateUs = secondsSince(start) * 1e6 / steps;

    std::printf("scene: %ld faces, %ld tokens, %zu tracks\n", faces, tokens, tracks.size());
    std::printf("load: %.2f ms per load (token pass alone %.2f ms, ratio %.2f)\n", loadMs, tokenMs, loadMs / tokenMs);
    std::printf("animate: %.2f us per animate (track evaluations alone %.2f us, ratio %.2f)\n", animateUs, evalUs,
                animateUs / evalUs);
    std::remove(path);
    return 0;
}
