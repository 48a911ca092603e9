// The scene object tree: construction, ownership, animation, world
// matrices, searches, paths and bounds.
#include "scene/scene.h"

#include <cstring>
#include <utility>

// ---- Records ----------------------------------------------------------------

void Material::setOpacity(float opacity) {
    ambient.a = diffuse.a = specular.a = emission.a = opacity;
    if (opacity < 1.0f)
        flags |= MAT_TRANSPARENT;
    else
        flags &= ~MAT_TRANSPARENT;
}

// Each face adds a unit normal, so large and small faces weigh the same. With a = (0, 0, 0), b =
// (1, 0, 0), c = (0, 1, 0) the face normal is (0, 0, -1). Neither vertexRevision nor drawCache is
// touched; on a mesh already drawn that is left to the caller.
void MeshData::computeNormals() {
    normals.assign(positions.size(), Vec3(0, 0, 0));
    for (Face& f : faces) {
        const Vec3& pa = positions[f.a];
        Vec3 n = cross(positions[f.c] - pa, positions[f.b] - pa);
        // A degenerate face would give 0/0; it keeps (0, 0, 0) instead so
        // that it cannot poison the normals of its corners.
        float len = length(n);
        f.normal = len > 0 ? n / len : Vec3(0, 0, 0);
        normals[f.a] += f.normal;
        normals[f.b] += f.normal;
        normals[f.c] += f.normal;
    }
    for (Vec3& n : normals) {
        float len = length(n);
        n = len > 0 ? n / len : Vec3(0, 0, 0);
    }
}

// ---- SceneObject --------------------------------------------------------------

SceneObject::SceneObject() : localMatrix(identity()), offsetMatrix(identity()) {}

// Children first (each through its own virtual destructor), then the three
// tracks, then the children array.
SceneObject::~SceneObject() {
    for (std::unique_ptr<SceneObject>& child : children) child.reset();
    positionTrack.reset();
    rotationTrack.reset();
    scaleTrack.reset();
    children.clear();
}

// child must not be null. The returned pointer does not own the object and survives later
// additions, since a growing array moves only the unique_ptrs.
SceneObject* SceneObject::addChild(std::unique_ptr<SceneObject> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

namespace {
// The stored form of a name: first 24 characters, A-Z lowered, zero-filled.
void storedName(const char* text, char out[kNameLength + 1]) {
    // Clearing the whole buffer terminates the name and lets findStoredName compare all
    // kNameLength bytes without stopping at the terminator.
    std::memset(out, 0, kNameLength + 1);
    for (int i = 0; i < kNameLength && text[i]; i++) {
        char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
}
} // namespace

void SceneObject::setName(const char* newName) { storedName(newName, name); }

// Rebuilds localMatrix from the tracks, taking any part that has no track from the current matrix.
// A cleared FLAG_UPDATE stops the whole subtree, while a cleared FLAG_TRACKS only leaves this
// object's matrix alone.
void SceneObject::animate(float time) {
    if (!(flags & FLAG_UPDATE)) return;
    if (flags & FLAG_TRACKS) {
        Mat4 t, r, s;
        if (positionTrack) {
            positionTrack->evaluate(time);
            t = translation(positionTrack->vecValue);
            pathPercent = positionTrack->floatValue;
        } else {
            t = translationPart(localMatrix);
        }
        if (rotationTrack) {
            rotationTrack->evaluate(time);
            r = rotationPart(rotationTrack->matrixValue);
            roll = rotationTrack->floatValue;
        } else {
            r = rotationPart(localMatrix);
        }
        if (scaleTrack) {
            scaleTrack->evaluate(time);
            s = scaling(scaleTrack->vecValue);
        } else {
            // Measured once and then reused: localMatrix is rebuilt at every call, so measuring it
            // again each time would let rounding errors build up in the scale.
            if (!scaleHeld) {
                heldScale = Vec3(length(localMatrix.axis(0)), length(localMatrix.axis(1)), length(localMatrix.axis(2)));
                scaleHeld = true;
            }
            s = scaling(heldScale);
        }
        // Scale applies first, then rotation, then translation. Scale 2, a quarter turn about Z
        // and translation (5, 0, 0) take (1, 0, 0) to (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
        localMatrix = product(product(t, r), s);
    }
    for (std::unique_ptr<SceneObject>& child : children) child->animate(time);
}

// Draws nothing of its own, only passes the call down; a cleared FLAG_DRAW hides the children too.
void SceneObject::draw(int pass, int options) {
    if (!(flags & FLAG_DRAW)) return;
    for (std::unique_ptr<SceneObject>& child : children) child->draw(pass, options);
}

// Computed afresh at each call by walking up the parents, and through the path and target as well.
// Neither of those may depend on this node, for example as its child, or the recursion never ends.
Mat4 SceneObject::nodeWorldMatrix() const {
    Mat4 m = localMatrix;
    if (parent) m = product(parent->nodeWorldMatrix(), m);
    // The eye of a look-at: the path point on a path, otherwise the node's
    // own position as built from its parents and localMatrix.
    Vec3 eye = m.axis(3);
    if (path && path->typeCode() == TYPE_SHAPE) {
        const Shape* shape = static_cast<const Shape*>(path);
        eye = shape->pathPoint(0, pathPercent);
        // Replaces position and rotation but keeps the scale. With a followMode outside 0..5 the
        // path only supplies the eye for a target.
        if (followMode >= 0 && followMode <= 5)
            m = product(followMatrix(followMode, eye, eye + shape->pathTangent(0, pathPercent)), scalePart(m));
    }
    if (target) {
        Vec3 p = target->nodeWorldMatrix().axis(3);
        // A target overrides the follow rotation. lookAt points -Y at the target, so turning about
        // (0, -1, 0) first rolls the object around its line of sight.
        m = product(product(lookAt(eye, p), rotationAxisAngle(Vec3(0, -1, 0), roll)), scalePart(m));
    }
    return m;
}

// offsetMatrix applies before the node's matrix and is not inherited: children build on the
// parent's nodeWorldMatrix.
Mat4 SceneObject::worldMatrix() const { return product(nodeWorldMatrix(), offsetMatrix); }

namespace {
// Depth first, the object before its children, so among equal names the first in tree order wins.
// Names that differ only after kNameLength characters count as equal.
SceneObject* findStoredName(SceneObject* o, const char* key) {
    if (std::memcmp(o->name, key, kNameLength) == 0) return o;
    for (std::unique_ptr<SceneObject>& child : o->children)
        if (SceneObject* found = findStoredName(child.get(), key)) return found;
    return nullptr;
}

SceneObject* findId(SceneObject* o, int wanted) {
    if (o->id == wanted) return o;
    for (std::unique_ptr<SceneObject>& child : o->children)
        if (SceneObject* found = findId(child.get(), wanted)) return found;
    return nullptr;
}
} // namespace

SceneObject* SceneObject::findByName(const char* query) {
    char key[kNameLength + 1];
    storedName(query ? query : "", key);
    // An empty key would match the first object whose stored name is empty.
    if (!key[0]) return nullptr;
    return findStoredName(this, key);
}

SceneObject* SceneObject::findById(int wanted) { return wanted < 0 ? nullptr : findId(this, wanted); }

// ---- Classes ------------------------------------------------------------------

Scene::Scene() {
    id = 0;
    // Without these two flags animate and draw would return at the root and never reach the tree.
    flags = FLAG_UPDATE | FLAG_DRAW;
}

// The materials and meshes go before the tree; textures belong to the
// texture sets and are not deleted.
Scene::~Scene() {
    // ~SceneObject deletes the tree after this body, so destructors of the objects in it must not
    // follow their pointers to materials or meshes.
    materials.clear();
    meshes.clear();
}

// Only the skin is owned; material and meshData are borrowed. The bounds stay zero until
// computeBounds runs.
MeshObject::MeshObject(Material* material_, MeshData* meshData_, std::unique_ptr<SkinData> skin_)
    : material(material_), meshData(meshData_), skin(std::move(skin_)), boundsMax(0, 0, 0), boundsMin(0, 0, 0) {}

MeshObject::~MeshObject() { skin.reset(); }

void MeshObject::computeBounds() {
    // A skinned mesh is measured in its deformed pose, so the box holds only until the skin is
    // deformed again. It is in the space of the positions, with no matrix applied.
    const std::vector<Vec3>* v = skin ? &skin->positions : meshData ? &meshData->positions : nullptr;
    if (!v || v->empty()) {
        boundsMax = boundsMin = Vec3(0, 0, 0);
        return;
    }
    boundsMax = boundsMin = (*v)[0];
    for (size_t i = 1; i < v->size(); i++) {
        const Vec3& p = (*v)[i];
        // Both bounds start at the first point, so a value above the maximum cannot also be below
        // the minimum and the else is enough.
        if (p.x > boundsMax.x) boundsMax.x = p.x; else if (p.x < boundsMin.x) boundsMin.x = p.x;
        if (p.y > boundsMax.y) boundsMax.y = p.y; else if (p.y < boundsMin.y) boundsMin.y = p.y;
        if (p.z > boundsMax.z) boundsMax.z = p.z; else if (p.z < boundsMin.z) boundsMin.z = p.z;
    }
}

Camera::Camera(float fov_, float nearPlane_, float farPlane_) : fov(fov_), nearPlane(nearPlane_), farPlane(farPlane_) {}

Light::Light(float intensity_, const Color4& ambient_, const Color4& diffuse_, const Color4& specular_, int kind_,
             float spotCutoff_, float spotExponent_, float constantAttenuation_, float linearAttenuation_,
             float quadraticAttenuation_)
    : intensity(intensity_), ambient(ambient_), diffuse(diffuse_), specular(specular_), kind(kind_),
      spotCutoff(spotCutoff_), spotExponent(spotExponent_), constantAttenuation(constantAttenuation_),
      linearAttenuation(linearAttenuation_), quadraticAttenuation(quadraticAttenuation_) {}

Shape::Shape(std::vector<Spline> splines_) : splines(std::move(splines_)) {}

Shape::~Shape() { splines.clear(); }

namespace {
// Segment and parameter of percent on a spline; false when the spline has
// no segment to stand on (then `single` tells whether its one point is
// the answer).
struct PathSpot {
    int seg = 0, next = 0;
    float u = 0;
};

bool locate(const Spline& sp, float percent, PathSpot& spot) {
    int count = sp.pointCount();
    // A closed spline has one more segment, from the last point back to the first.
    int n = sp.closed ? count : count - 1;
    if (n < 1) return false;
    // Written as a negation so that NaN also becomes 0.
    if (!(percent >= 0)) percent = 0;
    if (percent > 100) percent = 100;
    // Four segments at 30 percent give 1.2: segment 1, u = 0.2. At 100 percent the index would be
    // 4, so it is pulled back to 3 and u becomes 1, the end of the last segment.
    spot.seg = int(float(n) * percent / 100);
    if (spot.seg >= n) spot.seg = n - 1;
    spot.next = spot.seg + 1;
    if (spot.next == count) spot.next = 0;
    spot.u = percent * float(n) / 100 - float(spot.seg);
    return true;
}
} // namespace

Vec3 Shape::pathPoint(int s, float percent) const {
    if (s < 0 || s >= splineCount()) return Vec3(0, 0, 0);
    const Spline& sp = splines[s];
    PathSpot spot;
    Vec3 p;
    if (locate(sp, percent, spot)) {
        // Cubic Bezier weights, which sum to 1: at u = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        float u = spot.u, v = 1 - u;
        p = sp.points[spot.seg] * (v * v * v) + sp.outControls[spot.seg] * (3 * u * v * v) +
            sp.inControls[spot.next] * (3 * u * u * v) + sp.points[spot.next] * (u * u * u);
    } else if (sp.pointCount() == 1) {
        // Reached only by an open spline; a closed one with a single point has one segment from
        // that point to itself.
        p = sp.points[0];
    } else {
        return Vec3(0, 0, 0);
    }
    return transformPoint(worldMatrix(), p);
}

// The derivative of pathPoint's curve by u, not normalised. At u = 0 it is three times the step
// from the point to its outControl, so a handle lying on its point gives zero there, and
// followMatrix then applies no rotation.
Vec3 Shape::pathTangent(int s, float percent) const {
    if (s < 0 || s >= splineCount()) return Vec3(0, 0, 0);
    const Spline& sp = splines[s];
    PathSpot spot;
    if (!locate(sp, percent, spot)) return Vec3(0, 0, 0);
    float u = spot.u;
    Vec3 t = sp.points[spot.seg] * (-3 + 6 * u - 3 * u * u) + sp.outControls[spot.seg] * (3 - 12 * u + 9 * u * u) +
             sp.inControls[spot.next] * (6 * u - 9 * u * u) + sp.points[spot.next] * (3 * u * u);
    // A tangent is a direction, so the translation is dropped while rotation and scale still
    // apply.
    return transformPoint(directionPart(worldMatrix()), t);
}
