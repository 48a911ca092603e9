// Checks on the parent, path and target links of a tree, so that
// nodeWorldMatrix (which recurses through them and caches nothing) always
// ends, and ends soon.
#include "scene/scene_local.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Walks the links depth first, giving each object the depth and total number of calls its world
// matrix costs, and refuses loops and costs above the limits. The counts build from the bottom up:
// an object is totalled only once everything it depends on is done. The id table and type names
// below stand apart from that walk.
struct LinkInfo {
    int state = 0;            // 0 unseen, 1 on the walk, 2 done
    int depth = 0;            // nested nodeWorldMatrix calls, itself included
    long long calls = 0;      // nodeWorldMatrix calls in all, itself included
};

// The objects whose nodeWorldMatrix one call of o's makes, each with how
// many times it is called.
int dependencies(const SceneObject* o, const SceneObject* deps[3], int weights[3]) {
    int n = 0;
    if (o->parent) { deps[n] = o->parent; weights[n++] = 1; }
    // A path that isn't a Shape adds no dependency, so a loop through such a link isn't reported.
    if (o->path && o->path->typeCode() == TYPE_SHAPE) {
        deps[n] = o->path;
        weights[n++] = (o->followMode >= 0 && o->followMode <= 5) ? 2 : 1; // pathPoint, pathTangent
    }
    if (o->target) { deps[n] = o->target; weights[n++] = 1; }
    return n;
}

} // namespace

// Writes problem and culprit only when it returns false. The explicit stack keeps a long chain of
// links from exhausting the call stack before its depth can be judged.
bool checkSceneLinks(SceneObject* root, std::string& problem, SceneObject*& culprit) {
    std::unordered_map<const SceneObject*, LinkInfo> info;
    std::vector<SceneObject*> objects{root};
    for (size_t i = 0; i < objects.size(); i++)
        for (auto& child : objects[i]->children) objects.push_back(child.get());

    struct Frame {
        const SceneObject* o;
        int nextDep;
    };
    for (SceneObject* start : objects) {
        if (info[start].state == 2) continue;
        std::vector<Frame> walk{{start, 0}};
        info[start].state = 1;
        while (!walk.empty()) {
            Frame& f = walk.back();
            const SceneObject* deps[3];
            int weights[3];
            int n = dependencies(f.o, deps, weights);
            if (f.nextDep < n) {
                const SceneObject* d = deps[f.nextDep++];
                LinkInfo& di = info[d];
                // State 1 means d is still on the walk, so reaching it again closes a loop; an
                // object targeting itself is caught here too.
                if (di.state == 1) {
                    problem = "its path and target links lead back to itself";
                    culprit = const_cast<SceneObject*>(f.o);
                    return false;
                }
                if (di.state == 0) {
                    di.state = 1;
                    walk.push_back({d, 0});
                }
                // The push may have moved the vector's storage, leaving f dangling, so the top
                // frame is fetched afresh.
                continue;
            }
            LinkInfo& fi = info[f.o];
            fi.depth = 1;
            fi.calls = 1;
            for (int k = 0; k < n; k++) {
                const LinkInfo& di = info[deps[k]];
                fi.depth = std::max(fi.depth, di.depth + 1);
                // Depth alone isn't enough, since a weight of 2 can double the calls at every
                // link. A parent costing 1 and a followed path costing 2 give 1 + 1 + 2 * 2 = 6.
                // Capping just past the limit keeps the sum from overflowing yet still fails the
                // test below.
                fi.calls = std::min(fi.calls + weights[k] * di.calls, kMaxLinkCalls + 1);
            }
            fi.state = 2;
            if (fi.depth > kMaxLinkDepth || fi.calls > kMaxLinkCalls) {
                problem = "its parent, path and target links chain too deep to follow";
                culprit = const_cast<SceneObject*>(f.o);
                return false;
            }
            walk.pop_back();
        }
    }
    return true;
}

std::unordered_map<int, SceneObject*> firstObjectById(SceneObject* root) {
    std::unordered_map<int, SceneObject*> ids;
    std::vector<SceneObject*> stack{root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        if (o->id >= 0) ids.emplace(o->id, o); // keeps the first
        // Pushed in reverse so that the first child is popped first: this gives pre-order, which
        // decides the winner among duplicate ids.
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(it->get());
    }
    return ids;
}

const char* objectTypeName(int typeCode) {
    static const char* const names[] = {
        "SceneObject", "RootObject", "MeshObject", "Camera", "Light", "Shape", "SphereGizmo", "BoxGizmo", "CylinderGizmo",
    };
    // Checks the number of names only; their order must follow the type codes by hand.
    static_assert(sizeof names / sizeof names[0] == TYPE_CYLINDER_GIZMO + 1, "one name per type code");
    return typeCode >= 0 && typeCode <= TYPE_CYLINDER_GIZMO ? names[typeCode] : nullptr;
}
