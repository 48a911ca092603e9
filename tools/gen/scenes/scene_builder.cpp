// Scene assembly: materials from looks, objects with unique ids and names,
// keyframe tracks, splines and skins.
#include "tools/gen/scenes/gen_scenes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace scenegen {

namespace {

// Scenes are built in two phases. Callers first hang objects into a tree through SceneBuild, which
// hands out materials and meshes as plain indices; finish() then turns those indices into
// pointers, checks the names and gives the scene away, so it has to be the builder's last call.
// The functions after the class need no builder: they turn keys or points into tracks and splines,
// with swing() and spin() going through angleTrack() and bob() through smoothPath(). Input that
// fails a check ends the process through fail(), so callers get no error value to test.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "gen-scenes: %s\n", message.c_str());
    std::exit(1);
}

// Floats are compared exactly. The colour's alpha is left out, which matches toMaterial(), where
// alpha is written as 1. A new Look field that toMaterial() reads must be compared here too, or
// two different looks would share one material.
bool sameLook(const Look& a, const Look& b) {
    return a.texture == b.texture && a.color.r == b.color.r && a.color.g == b.color.g &&
           a.color.b == b.color.b && a.ambient == b.ambient && a.specular == b.specular &&
           a.shininess == b.shininess && a.emission == b.emission && a.opacity == b.opacity &&
           a.faceted == b.faceted && a.twoSided == b.twoSided;
}

Material toMaterial(const Look& l) {
    Material m;
    m.flags = (l.faceted ? MAT_FACETED : 0) | (l.twoSided ? MAT_TWO_SIDED : 0);
    m.ambient = Color4(l.color.r * l.ambient, l.color.g * l.ambient, l.color.b * l.ambient, 1);
    m.diffuse = Color4(l.color.r, l.color.g, l.color.b, 1);
    m.specular = Color4(l.specular, l.specular, l.specular, 1);
    m.emission = Color4(l.color.r * l.emission, l.color.g * l.emission, l.color.b * l.emission, 1);
    m.shininess = l.shininess;
    m.setOpacity(l.opacity);
    m.textureName = l.texture;
    return m;
}

void collectNames(const SceneObject& o, std::set<std::string>& names) {
    // The scene itself does not pass through adopt(), so it may have no name; empty names are
    // skipped rather than counted as duplicates.
    if (o.name[0]) {
        if (!names.insert(o.name).second) fail(std::string("object name used twice: ") + o.name);
    }
    for (const auto& c : o.children)
        collectNames(*c, names);
}

} // namespace

Color4 rgb(float r, float g, float b) { return Color4(r, g, b, 1); }
// Takes 0xRRGGBB and ignores the top eight bits: 0x2a3a8a becomes 42/255, 58/255, 138/255.
Color4 hex(uint32_t v) {
    return Color4(float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f,
                  1);
}

// ---- SceneBuild ---------------------------------------------------------------

SceneBuild::SceneBuild() : scene_(std::make_unique<Scene>()) {}

// The index returned is a position in looks_. finish() creates the materials in that same order,
// which is what makes the index valid for them.
int SceneBuild::material(const Look& look) {
    for (size_t i = 0; i < looks_.size(); ++i)
        if (sameLook(looks_[i], look)) return int(i);
    looks_.push_back(look);
    return int(looks_.size()) - 1;
}

int SceneBuild::mesh(MeshData mesh) {
    // Drawing code aside, addShadedMesh() depends on this check too: it skips its empty bands so
    // as not to stop here.
    if (mesh.faces.empty()) fail("a mesh without faces");
    mesh.computeNormals();
    scene_->meshes.push_back(std::move(mesh));
    return scene_->meshCount() - 1;
}

template <class T>
T* SceneBuild::adopt(SceneObject* parent, std::unique_ptr<T> object, const std::string& name,
                     const Mat4& local) {
    if (name.empty() || name.size() > size_t(kNameLength))
        fail("object name \"" + name + "\" is empty or too long");
    // Ids follow creation order, so adding an object early in a scene shifts the ids of all
    // objects adopted after it.
    object->id = nextId_++;
    object->setName(name.c_str());
    object->localMatrix = local;
    // The parent takes ownership; the pointer returned only refers to the object and is valid as
    // long as the tree keeps it.
    return static_cast<T*>(parent->addChild(std::move(object)));
}

SceneObject* SceneBuild::group(SceneObject* parent, const std::string& name, const Mat4& local) {
    return adopt(parent, std::make_unique<SceneObject>(), name, local);
}

MeshObject* SceneBuild::meshObject(SceneObject* parent, const std::string& name, int material, int mesh,
                                   const Mat4& local) {
    MeshObject* o = adopt(parent, std::make_unique<MeshObject>(), name, local);
    // Indices are kept because later calls to mesh() may reallocate the mesh vector, and the
    // materials do not exist until finish(). The object must stay in the tree until then.
    pending_.push_back({o, material, mesh});
    return o;
}

MeshObject* SceneBuild::addMesh(SceneObject* parent, const std::string& name, const Look& look,
                                MeshBuilder& b, const Mat4& local) {
    return meshObject(parent, name, material(look), mesh(b), local);
}

// Bakes a light direction into the colours: faces are sorted into bands by how far they turn
// towards the light, and each band becomes a child mesh with its own darkened look.
SceneObject* SceneBuild::addShadedMesh(SceneObject* parent, const std::string& name, const Look& look,
                                       MeshBuilder& b, const Mat4& local, const Vec3& light, float dark,
                                       int bands) {
    SceneObject* holder = group(parent, name, local);
    MeshData whole = b.take();
    // The holder must already be attached for its parents' transforms to count. Moving it or a
    // parent afterwards does not update the baked shading.
    const Mat4 world = holder->nodeWorldMatrix();
    const Vec3 towards = normalized(light);
    std::vector<MeshData> parts(static_cast<size_t>(bands));
    std::vector<std::map<int, int>> remap(static_cast<size_t>(bands));
    for (const Face& f : whole.faces) {
        const Vec3& pa = whole.positions[size_t(f.a)];
        // The edge to c comes first, so the normal points to the side from which a, b, c run
        // clockwise: a=(0,0,0), b=(0,1,0), c=(1,0,0) gives +Z.
        Vec3 n = normalized(transformPoint(directionPart(world), cross(whole.positions[size_t(f.c)] - pa,
                                                                       whole.positions[size_t(f.b)] - pa)));
        float wrap = 0.5f + 0.5f * dot(n, towards);
        // With 4 bands, a face side-on to the light has wrap 0.5 and lands in band 2. A face
        // turned fully to it has wrap 1, which would give band 4, hence the clamp to 3.
        int band = std::min(bands - 1, int(wrap * bands));
        MeshData& part = parts[size_t(band)];
        // Gives a vertex its index within the current band, copying the position on first use. A
        // vertex on a border between bands is copied into each, so mesh() computes its normals per
        // band.
        auto vertex = [&](int v) {
            auto it = remap[size_t(band)].find(v);
            if (it != remap[size_t(band)].end()) return it->second;
            part.positions.push_back(whole.positions[size_t(v)]);
            int index = int(part.positions.size()) - 1;
            remap[size_t(band)][v] = index;
            return index;
        };
        // Copying the whole face keeps its other data; only the three vertex indices are
        // renumbered.
        Face g = f;
        g.a = vertex(f.a);
        g.b = vertex(f.b);
        g.c = vertex(f.c);
        part.faces.push_back(g);
    }
    for (int k = 0; k < bands; ++k) {
        if (parts[size_t(k)].faces.empty()) continue;
        Look shaded = look;
        // Takes the brightness at the middle of the band: dark 0.2 with 4 bands gives 0.3, 0.5,
        // 0.7 and 0.9.
        float level = dark + (1 - dark) * (k + 0.5f) / bands;
        shaded.color = Color4(look.color.r * level, look.color.g * level, look.color.b * level, 1);
        // The suffix counts towards kNameLength, so the name passed in must leave room for it.
        meshObject(holder, name + "~" + std::to_string(k), material(shaded),
                   mesh(std::move(parts[size_t(k)])));
    }
    return holder;
}

Camera* SceneBuild::camera(SceneObject* parent, const std::string& name, float fov, float nearPlane,
                           float farPlane, const Mat4& local) {
    return adopt(parent, std::make_unique<Camera>(fov, nearPlane, farPlane), name, local);
}

Light* SceneBuild::light(SceneObject* parent, const std::string& name, int kind, const Mat4& local,
                         Color4 ambient, Color4 diffuse, Color4 specular, float intensity) {
    auto l = std::make_unique<Light>(intensity, ambient, diffuse, specular, kind, kind ? 45.0f : 180.0f, 0.0f,
                                     1.0f, 0.0f, 0.0f);
    return adopt(parent, std::move(l), name, local);
}

Shape* SceneBuild::shape(SceneObject* parent, const std::string& name, std::vector<Spline> splines,
                         const Mat4& local) {
    return adopt(parent, std::make_unique<Shape>(std::move(splines)), name, local);
}

std::unique_ptr<Scene> SceneBuild::finish() {
    // All materials must be in place before the loop below takes addresses, since a later
    // push_back could move them.
    for (const Look& l : looks_)
        scene_->materials.push_back(toMaterial(l));
    for (const Pending& p : pending_) {
        // A negative index means none and leaves the pointer null.
        p.object->material = p.material >= 0 ? &scene_->materials[size_t(p.material)] : nullptr;
        p.object->meshData = p.mesh >= 0 ? &scene_->meshes[size_t(p.mesh)] : nullptr;
        p.object->computeBounds();
    }
    std::set<std::string> names;
    collectNames(*scene_, names);
    // Only the owning pointer moves, so the addresses stored above stay valid. The builder holds
    // no scene afterwards.
    return std::move(scene_);
}

// ---- Tracks -----------------------------------------------------------------

std::unique_ptr<Vec3Track> smoothPath(const std::vector<PositionKey>& keys, bool loop) {
    const size_t n = keys.size();
    if (n == 0) fail("a path without keys");
    // The end values are compared exactly, so a computed path has to copy its first value into its
    // last key, as bob() does.
    if (loop && (n < 3 || keys.front().value != keys.back().value))
        fail("a looping path must end where it starts");
    std::vector<Vec3> velocity(n);
    for (size_t i = 0; i < n; ++i) {
        // Held keys, and the two ends of an open path, keep the default Vec3, which must be zero
        // for the path to rest there.
        if (keys[i].hold) continue;
        if (i > 0 && i + 1 < n) {
            // Slope between the two neighbours; key times must increase, or this divides by zero.
            velocity[i] = (keys[i + 1].value - keys[i - 1].value) / (keys[i + 1].time - keys[i - 1].time);
        } else if (loop) {
            // First and last key are the same point, so the neighbour across the seam is key n -
            // 2. Times 0, 10, 20, 40 give a span of 10 + 20 = 30, and both ends get the same
            // velocity.
            float span = (keys[1].time - keys[0].time) + (keys[n - 1].time - keys[n - 2].time);
            velocity[i] = (keys[1].value - keys[n - 2].value) / span;
        }
    }
    std::vector<Vec3Key> out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i].time = keys[i].time;
        out[i].value = keys[i].value;
        float before = i > 0 ? keys[i].time - keys[i - 1].time : 0;
        float after = i + 1 < n ? keys[i + 1].time - keys[i].time : 0;
        // A cubic Bezier leaves its key at three times the handle offset per segment duration, so
        // a third of the duration reproduces the velocity. Using each side's own duration keeps
        // the speed continuous across unevenly spaced keys.
        out[i].inControl = keys[i].value - velocity[i] * (before / 3);
        out[i].outControl = keys[i].value + velocity[i] * (after / 3);
        out[i].bezier = 1;
    }
    return std::make_unique<Vec3Track>(std::move(out));
}

std::unique_ptr<FloatTrack> linearFloat(const std::vector<std::pair<float, float>>& keys) {
    std::vector<FloatKey> out;
    for (const auto& k : keys) {
        FloatKey key;
        key.time = k.first;
        key.value = key.inControl = key.outControl = k.second;
        out.push_back(key);
    }
    return std::make_unique<FloatTrack>(std::move(out));
}

// A key's rotation turns about -axis by its angle (the track's clockwise
// convention), so the axis is stored negated.
std::unique_ptr<RotationTrack> angleTrack(const Vec3& axis,
                                          const std::vector<std::pair<float, float>>& angles) {
    std::vector<RotationKey> out;
    float previous = 0;
    for (const auto& a : angles) {
        RotationKey key;
        key.time = a.first;
        key.axis = -axis;
        // Callers pass absolute angles, but each key stores the step from the one before: 0, 90,
        // 135 degrees become 0, 90, 45. The first key keeps its full angle as the starting pose.
        key.angle = a.second - previous;
        previous = a.second;
        out.push_back(key);
    }
    return std::make_unique<RotationTrack>(std::move(out));
}

std::unique_ptr<RotationTrack> spin(const Vec3& axis, float t0, float t1, float turns) {
    // Quarter turns per key keep every step well inside the sine table.
    std::vector<std::pair<float, float>> angles;
    // 1.5 turns give 6 steps and 7 keys. The minimum of 1 covers turns too small to round up to a
    // step, and fabs lets negative turns spin the other way.
    int steps = std::max(1, int(std::lround(std::fabs(turns) * 4)));
    for (int i = 0; i <= steps; ++i)
        angles.push_back({t0 + (t1 - t0) * i / steps, 2 * kPi * turns * i / steps});
    return angleTrack(axis, angles);
}

std::unique_ptr<RotationTrack> swing(const Vec3& axis, float t0, float t1, float period, float amplitude,
                                     float phase) {
    std::vector<std::pair<float, float>> angles;
    // The small subtraction stops rounding noise from adding a step: a span of 10 with period 4
    // stays at 20 steps even if the division yields slightly more.
    const int steps = std::max(1, int(std::ceil((t1 - t0) / (period / 8) - 1e-3f)));
    for (int i = 0; i <= steps; ++i) {
        // The last key sits exactly on t1, so the final interval may be shorter than the others.
        float t = i == steps ? t1 : t0 + period / 8 * i;
        angles.push_back({t, amplitude * std::sin(2 * kPi * (t - t0) / period + phase)});
    }
    return angleTrack(axis, angles);
}

// Sampled eight times per period; when the span holds a whole number of
// periods the path loops seamlessly.
std::unique_ptr<Vec3Track> bob(const Vec3& base, const Vec3& offset, float t0, float t1, float period,
                               float phase) {
    std::vector<PositionKey> keys;
    const float cycles = (t1 - t0) / period;
    const bool whole = std::fabs(cycles - std::round(cycles)) < 1e-4f;
    // At least 2 steps, because a looping smoothPath() needs three keys.
    const int steps = std::max(2, int(std::ceil((t1 - t0) / (period / 8) - 1e-3f)));
    for (int i = 0; i <= steps; ++i) {
        float t = i == steps ? t1 : t0 + period / 8 * i;
        keys.push_back({t, base + offset * std::sin(2 * kPi * (t - t0) / period + phase)});
    }
    // The sine after whole periods differs slightly from the first one, and smoothPath() would
    // reject that.
    if (whole) keys.back().value = keys.front().value;
    return smoothPath(keys, whole);
}

Spline smoothSpline(const std::vector<Vec3>& points, bool closed) {
    Spline s;
    const size_t n = points.size();
    s.points = points;
    s.closed = closed ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        // A closed spline wraps round to the other end, so its first point should not be repeated
        // as its last. An open one uses the end point itself as the missing neighbour.
        Vec3 prev = i > 0 ? points[i - 1] : closed ? points[n - 1] : points[i];
        Vec3 next = i + 1 < n ? points[i + 1] : closed ? points[0] : points[i];
        // Halved where the difference spans two segments, whole at an open end, where it spans
        // one. Open points at 0, 3, 9 give the middle a tangent of 4.5 and controls at 1.5 and
        // 4.5.
        Vec3 t = (next - prev) * (closed || (i > 0 && i + 1 < n) ? 0.5f : 1.0f);
        s.inControls.push_back(points[i] - t / 3);
        s.outControls.push_back(points[i] + t / 3);
    }
    return s;
}

// ---- Skins ------------------------------------------------------------------

void bindSkin(MeshObject* object, const MeshData& mesh, const std::vector<SceneObject*>& bones,
              int maxInfluences, const std::function<std::vector<std::pair<int, float>>(int v)>& weights) {
    auto skin = std::make_unique<SkinData>();
    // The geometry is copied, so normals must be computed before the call, and later changes to
    // the mesh do not reach the skin.
    skin->faces = mesh.faces;
    skin->positions = mesh.positions;
    skin->normals = mesh.normals;
    for (SceneObject* b : bones) {
        Bone bone;
        bone.object = b;
        // The id is read now, so the bones must already have been added through the builder.
        bone.objectId = b->id;
        skin->bones.push_back(bone);
    }
    skin->maxInfluences = maxInfluences;
    const int n = mesh.vertexCount();
    skin->influenceCounts.assign(size_t(n), 0);
    // One flat array with maxInfluences slots per vertex: with 3, vertex 2 owns slots 6 to 8.
    // Unused slots stay zero, and influenceCounts tells how many are filled.
    skin->weights.assign(size_t(n * maxInfluences), 0.0f);
    skin->boneIndices.assign(size_t(n * maxInfluences), 0);
    for (int v = 0; v < n; ++v) {
        std::vector<std::pair<int, float>> w = weights(v);
        // One entry too many would spill into the next vertex's slots, or past the end for the
        // last vertex.
        if (int(w.size()) > maxInfluences) fail("a vertex with more bone influences than allowed");
        skin->influenceCounts[size_t(v)] = int(w.size());
        for (size_t j = 0; j < w.size(); ++j) {
            // The first of each pair is a position in the bones list, not an object id. Weights
            // are stored as returned, without normalising.
            skin->boneIndices[size_t(v * maxInfluences) + j] = w[j].first;
            skin->weights[size_t(v * maxInfluences) + j] = w[j].second;
        }
    }
    object->skin = std::move(skin);
}

} // namespace scenegen
