// The .sce writer.
// Every token is followed by one space and a record's
// lines end in a line feed after that space; strings that are empty or hold
// a space or line feed are quoted; floats are written with enough digits to
// read back to the same bits. Whatever the format can't carry is refused
// before anything is written.
#include "scene/desktop/writer.h"
#include "scene/scene_local.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the text of a scene in memory and then saves it to a file. saveScene calls writeScene,
// which checks the nesting depth and runs one SceneWriter; its write() appends the counts,
// materials, meshes and then the object tree, depth first, to out_. A value the format can't hold
// makes refuse() throw a WriteError, which writeScene turns into false and a message, so no
// half-built text reaches the caller. Links between objects go out as ids checked against ids_,
// which must be filled before the first object; assignObjectIds can number unnumbered objects
// beforehand.
struct WriteError {
    std::string message;
};

[[noreturn]] void refuse(const SceneObject* o, const std::string& problem) {
    // The object is named by id and name, as in: object 12 "Lamp": its mesh is not one of the
    // scene's meshes. Materials and meshes have no owner to name and pass null.
    std::string who = o ? "object " + std::to_string(o->id) + " \"" + o->name + "\": " : "";
    throw WriteError{who + problem};
}

// Good for one write() only, since out_ is appended to and never cleared. The scene is held by
// reference and must outlive the writer.
class SceneWriter {
public:
    explicit SceneWriter(const Scene& scene) : scene_(scene) {}
    std::string write();

private:
    const Scene& scene_;
    std::string out_;
    std::unordered_map<int, SceneObject*> ids_; // what the loader's find-by-id will answer

    SceneObject* lookUp(int id) const {
        auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }

    void token(const char* text) {
        out_ += text;
        out_ += ' ';
    }
    void line() {
        // Ends a record only if a token came since the last line feed, so calling it twice in a
        // row leaves no blank line. object() relies on this after meshTail and shapeTail, which
        // end their own lines.
        if (!out_.empty() && out_.back() == ' ') out_ += '\n';
    }
    void integer(int v) { token(std::to_string(v).c_str()); }
    void real(float v);
    void vec3(const Vec3& v) { real(v.x); real(v.y); real(v.z); }
    void string(const char* text, const SceneObject* owner, const char* what);
    void matrix(const Mat4& m, const SceneObject* o);
    void material(const Material& m);
    void mesh(const MeshData& m);
    void floatTrack(const Track* t, const SceneObject* o, const char* what);
    void vec3Track(const Track* t, const SceneObject* o, const char* what);
    void rotationTrack(const Track* t, const SceneObject* o);
    void object(const SceneObject& o);
    void meshTail(const MeshObject& o);
    void shapeTail(const Shape& o);
    int linkId(const SceneObject* linked, int storedId, const SceneObject* o, const char* what);
};

// The shortest text that reads back as the same float, whatever the
// process locale.
void SceneWriter::real(float v) {
    char text[64];
    // to_chars adds no terminator, so one byte is kept back for the zero that token() needs.
    std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, v);
    *r.ptr = 0;
    token(text);
}

void SceneWriter::string(const char* text, const SceneObject* owner, const char* what) {
    size_t n = std::strlen(text);
    if (n > 259) refuse(owner, std::string(what) + " is longer than 259 characters");
    // There is no escape for a quote inside a quoted string, so such text is refused.
    if (std::strchr(text, '"')) refuse(owner, std::string(what) + " holds a double quote");
    // Unquoted, an empty string would leave no token at all, and one with a space would read as
    // two.
    if (n == 0 || std::strpbrk(text, " \n")) {
        out_ += '"';
        out_ += text;
        out_ += "\" ";
    } else {
        token(text);
    }
}

// A matrix of the format is affine: the fourth row must be 0, 0, 0, 1.
void SceneWriter::matrix(const Mat4& m, const SceneObject* o) {
    // Elements 3, 7, 11 and 15 are the fourth row because the matrix is stored by columns. That
    // row is not written: only three numbers from each of the four columns go out, twelve in all.
    if (m.m[3] != 0 || m.m[7] != 0 || m.m[11] != 0 || m.m[15] != 1)
        refuse(o, "a matrix whose fourth row is not 0, 0, 0, 1");
    for (int c = 0; c < 4; c++) vec3(m.axis(c));
}

void SceneWriter::material(const Material& m) {
    integer(m.flags & MAT_FACETED ? 1 : 0);
    integer(m.flags & MAT_TWO_SIDED ? 1 : 0);
    integer(m.flags & MAT_WIREFRAME ? 1 : 0);
    const Color4* colours[4] = {&m.ambient, &m.diffuse, &m.specular, &m.emission};
    for (const Color4* c : colours) {
        real(c->r);
        real(c->g);
        real(c->b);
    }
    real(m.shininess);
    float opacity = m.diffuse.a;
    // The format has one opacity for all four colours, so their alphas must agree. NaN never
    // equals itself, hence the second test, which lets four NaN alphas pass as equal.
    for (const Color4* c : colours)
        if (!(c->a == opacity || (c->a != c->a && opacity != opacity)))
            refuse(nullptr, "a material whose colours differ in opacity");
    // MAT_TRANSPARENT has no token of its own, so it must follow from the opacity: 0.5 needs the
    // flag set, 1.0 needs it clear. Otherwise the flag would be lost without a word.
    if (((m.flags & MAT_TRANSPARENT) != 0) != (opacity < 1.0f))
        refuse(nullptr, "a material whose MAT_TRANSPARENT does not match its opacity");
    real(opacity);
    if (std::strpbrk(m.textureName.c_str(), "/\\|")) refuse(nullptr, "a texture name with a path in it");
    string(m.textureName.c_str(), nullptr, "a texture name");
    // The mode takes two numbers: the first is 1 for sphere mapping alone, the second is 2 or 3
    // for the linear modes. Both are 0 when no coordinates are generated.
    switch (m.texGenMode) {
    case 0: integer(0); integer(0); break;
    case GL_SPHERE_MAP: integer(1); integer(0); break;
    case GL_OBJECT_LINEAR: integer(0); integer(2); break;
    case GL_EYE_LINEAR: integer(0); integer(3); break;
    default: refuse(nullptr, "a material with an unknown texture generation mode");
    }
    line();
}

void SceneWriter::mesh(const MeshData& m) {
    integer(m.vertexCount());
    integer(m.faceCount());
    line();
    for (const Vec3& p : m.positions) {
        vec3(p);
        line();
    }
    for (const Face& f : m.faces) {
        // Each face is one line of nine numbers: for each corner, its vertex index and its own u
        // and v. Two faces can therefore share a vertex and still differ in texture coordinates.
        const int corners[3] = {f.a, f.b, f.c};
        const float* uvs[3] = {f.uvA, f.uvB, f.uvC};
        for (int k = 0; k < 3; k++) {
            if (corners[k] < 0 || corners[k] >= m.vertexCount()) refuse(nullptr, "a face corner outside its mesh");
            integer(corners[k]);
            real(uvs[k][0]);
            real(uvs[k][1]);
        }
        line();
    }
}

void SceneWriter::floatTrack(const Track* t, const SceneObject* o, const char* what) {
    const FloatTrack* ft = dynamic_cast<const FloatTrack*>(t);
    // The cast gives null both for no track and for a track of another class; only the second is
    // an error. No track and a track without keys are both written as a count of 0.
    if (t && !ft) refuse(o, std::string("its ") + what + " must be a FloatTrack");
    if (!ft || ft->keys.empty()) {
        integer(0);
        line();
        return;
    }
    integer(int(ft->keys.size()));
    line();
    for (const FloatKey& k : ft->keys) {
        real(k.time);
        real(k.value);
        real(k.inControl);
        real(k.outControl);
        integer(k.bezier);
        line();
    }
}

void SceneWriter::vec3Track(const Track* t, const SceneObject* o, const char* what) {
    const Vec3Track* vt = dynamic_cast<const Vec3Track*>(t);
    if (t && !vt) refuse(o, std::string("its ") + what + " must be a Vec3Track");
    if (!vt || vt->keys.empty()) {
        integer(0);
        line();
        return;
    }
    integer(int(vt->keys.size()));
    line();
    // A key line holds eleven numbers: the time, three vectors and the bezier value.
    for (const Vec3Key& k : vt->keys) {
        real(k.time);
        vec3(k.value);
        vec3(k.inControl);
        vec3(k.outControl);
        integer(k.bezier);
        line();
    }
}

void SceneWriter::rotationTrack(const Track* t, const SceneObject* o) {
    const RotationTrack* rt = dynamic_cast<const RotationTrack*>(t);
    if (t && !rt) refuse(o, "its rotation track must be a RotationTrack");
    if (!rt || rt->keys.empty()) {
        integer(0);
        line();
        return;
    }
    integer(int(rt->keys.size()));
    line();
    // Unlike the other two kinds, rotation keys are written without control values: time, axis and
    // angle make five numbers.
    for (const RotationKey& k : rt->keys) {
        real(k.time);
        vec3(k.axis);
        real(k.angle);
        line();
    }
}

// The id to write for a path or target: the linked object's own, which
// must lead back to that same object, or the stored id when unlinked.
int SceneWriter::linkId(const SceneObject* linked, int storedId, const SceneObject* o, const char* what) {
    // A stored id is passed on unchecked when there is no linked object, and a negative one means
    // no link.
    if (!linked) return storedId;
    // ids_ holds one object per id, so of two objects sharing an id at most one can be linked to.
    // The other is refused here, as its link would lead to the wrong object on loading.
    if (linked->id < 0 || lookUp(linked->id) != linked)
        refuse(o, std::string("its ") + what + " is not found by its id in the scene (ids must be set and unique)");
    return linked->id;
}

void SceneWriter::meshTail(const MeshObject& o) {
    int materialIndex = -1, meshIndex = -1;
    if (o.material) {
        // The index is the pointer's distance from the start of the scene's array, so the material
        // must be an element of that very array, not a copy. The mesh below works the same way,
        // and -1 stands for none.
        materialIndex = int(o.material - scene_.materials.data());
        if (materialIndex < 0 || materialIndex >= scene_.materialCount())
            refuse(&o, "its material is not one of the scene's materials");
    }
    if (o.meshData) {
        meshIndex = int(o.meshData - scene_.meshes.data());
        if (meshIndex < 0 || meshIndex >= scene_.meshCount()) refuse(&o, "its mesh is not one of the scene's meshes");
    }
    integer(materialIndex);
    integer(meshIndex);
    const SkinData* skin = o.skin.get();
    if (!skin) {
        integer(0);
        line();
        return;
    }
    int boneCount = skin->boneCount();
    if (boneCount < 1) refuse(&o, "a skin without bones");
    if (!o.meshData) refuse(&o, "a skin without a mesh");
    int vertexCount = o.meshData->vertexCount();
    int maxInfluences = skin->maxInfluences;
    // A negative maxInfluences counts as 0 here, since converting it to size_t would give a huge
    // number. The test that follows refuses it, and multiplies in long long so that the product
    // can't overflow an int.
    size_t table = size_t(vertexCount) * size_t(maxInfluences < 0 ? 0 : maxInfluences);
    if (maxInfluences < 0 || (long long)vertexCount * maxInfluences > kMaxSkinTableEntries)
        refuse(&o, "a skin's maxInfluences must not be negative or make its tables too large");
    // These sizes are checked before the loops below index the tables without further bounds
    // tests.
    if (skin->influenceCounts.size() != size_t(vertexCount) || skin->weights.size() != table ||
        skin->boneIndices.size() != table)
        refuse(&o, "its skin tables do not match its mesh's vertices");
    integer(boneCount);
    integer(maxInfluences);
    line();
    for (const Bone& b : skin->bones) {
        // A linked bone is written by its object's id, an unlinked one by its stored id. Unlike a
        // path or target in linkId, even the stored id must lead to an object in the scene.
        int id = b.object ? b.object->id : b.objectId;
        if (id < 0 || !lookUp(id) || (b.object && lookUp(id) != b.object))
            refuse(&o, "a bone object is not found by its id in the scene (ids must be set and unique)");
        integer(id);
    }
    line();
    for (int v = 0; v < vertexCount; v++) {
        int count = skin->influenceCounts[size_t(v)];
        if (count < 0 || count > maxInfluences) refuse(&o, "a vertex with more influences than maxInfluences");
        integer(count);
        for (int j = 0; j < count; j++) {
            // The tables are flat, with maxInfluences slots for each vertex: with 4 slots,
            // influence 1 of vertex 2 is at 2 * 4 + 1 = 9. Slots past a vertex's count are not
            // written.
            size_t k = size_t(v) * size_t(maxInfluences) + size_t(j);
            if (skin->boneIndices[k] < 0 || skin->boneIndices[k] >= boneCount)
                refuse(&o, "an influence names a bone the skin doesn't have");
            integer(skin->boneIndices[k]);
            real(skin->weights[k]);
        }
        line();
    }
}

void SceneWriter::shapeTail(const Shape& o) {
    integer(o.splineCount());
    line();
    for (const Spline& s : o.splines) {
        size_t n = s.points.size();
        // The three arrays are read with one index below, so a shorter control array would be read
        // past its end.
        if (s.inControls.size() != n || s.outControls.size() != n)
            refuse(&o, "a spline whose control arrays differ in length from its points");
        integer(s.closed);
        integer(int(n));
        line();
        for (size_t i = 0; i < n; i++) {
            vec3(s.points[i]);
            vec3(s.inControls[i]);
            vec3(s.outControls[i]);
            line();
        }
    }
}

void SceneWriter::object(const SceneObject& o) {
    // A Scene's keyword opens the file: one can't be a child.
    const char* type = o.typeCode() == TYPE_SCENE ? nullptr : objectTypeName(o.typeCode());
    // Refused before any of this object's fields are added, though the keyword itself is written
    // only after the tracks.
    if (!type) refuse(&o, "its class (type code " + std::to_string(o.typeCode()) + ") has no keyword in the format");
    integer(o.id);
    string(o.name, &o, "its name");
    line();
    matrix(o.localMatrix, &o);
    line();
    matrix(o.offsetMatrix, &o);
    line();
    int pathId = linkId(o.path, o.pathId, &o, "path");
    integer(pathId);
    real(o.pathPercent);
    integer(o.followMode);
    line();
    // The id decides the kind of track, not the pointer: an object with only a stored path id must
    // also carry a FloatTrack here. The target and rotation track below follow the same rule.
    if (pathId >= 0)
        floatTrack(o.positionTrack.get(), &o, "position track (a path percent track, since it has a path)");
    else
        vec3Track(o.positionTrack.get(), &o, "position track");
    int targetId = linkId(o.target, o.targetId, &o, "target");
    integer(targetId);
    real(o.roll);
    line();
    if (targetId >= 0)
        floatTrack(o.rotationTrack.get(), &o, "rotation track (a roll track, since it has a target)");
    else
        rotationTrack(o.rotationTrack.get(), &o);
    vec3Track(o.scaleTrack.get(), &o, "scale track");

    // The keyword and the fields of its class share a line; a class without a case below gets the
    // keyword alone.
    token(type);
    switch (o.typeCode()) {
    case TYPE_MESH: meshTail(static_cast<const MeshObject&>(o)); break;
    case TYPE_CAMERA: {
        const Camera& c = static_cast<const Camera&>(o);
        real(c.fov);
        real(c.nearPlane);
        real(c.farPlane);
        break;
    }
    case TYPE_LIGHT: {
        const Light& l = static_cast<const Light&>(o);
        integer(l.kind);
        real(l.spotCutoff);
        real(l.spotExponent);
        const Color4* colours[3] = {&l.ambient, &l.diffuse, &l.specular};
        for (const Color4* c : colours) {
            real(c->r);
            real(c->g);
            real(c->b);
        }
        real(l.constantAttenuation);
        real(l.linearAttenuation);
        real(l.quadraticAttenuation);
        real(l.intensity);
        break;
    }
    case TYPE_SHAPE: shapeTail(static_cast<const Shape&>(o)); break;
    case TYPE_SPHERE_GIZMO: {
        const SphereGizmo& g = static_cast<const SphereGizmo&>(o);
        real(g.param1);
        integer(g.param2);
        break;
    }
    case TYPE_BOX_GIZMO: {
        const BoxGizmo& g = static_cast<const BoxGizmo&>(o);
        real(g.param1);
        real(g.param2);
        real(g.param3);
        integer(g.param4);
        break;
    }
    case TYPE_CYLINDER_GIZMO: {
        const CylinderGizmo& g = static_cast<const CylinderGizmo&>(o);
        real(g.param1);
        real(g.param2);
        integer(g.param3);
        break;
    }
    default: break;
    }
    line();
    // The child count lets nested objects follow directly, with no closing mark. Recursion goes no
    // deeper than kMaxSceneDepth, which writeScene checks before the writer starts.
    integer(o.childCount());
    line();
    for (const auto& child : o.children) {
        if (child->parent != &o) refuse(child.get(), "its parent pointer does not name the object that holds it");
        object(*child);
    }
}

std::string SceneWriter::write() {
    std::string problem;
    SceneObject* culprit = nullptr;
    // Links are checked before any text is built. The casts are there because these helpers take a
    // non-const Scene.
    if (!checkSceneLinks(const_cast<Scene*>(&scene_), problem, culprit)) refuse(culprit, problem);
    ids_ = firstObjectById(const_cast<Scene*>(&scene_));
    // Overrides any other object numbered 0, so a link to such an object is refused by linkId.
    ids_[0] = const_cast<Scene*>(&scene_); // the loaded root always has id 0
    token(objectTypeName(TYPE_SCENE));
    // The root gets only its keyword and three counts; its own id, name, matrices and tracks are
    // not written. Materials and meshes come before the objects that refer to them by index.
    integer(scene_.materialCount());
    integer(scene_.meshCount());
    integer(scene_.childCount());
    line();
    for (const Material& m : scene_.materials) material(m);
    for (const MeshData& m : scene_.meshes) mesh(m);
    for (const auto& child : scene_.children) {
        if (child->parent != &scene_) refuse(child.get(), "its parent pointer does not name the object that holds it");
        object(*child);
    }
    return out_;
}

// Depth of the deepest object below o (o's children are 1).
int treeDepth(const SceneObject& o) {
    int deepest = 0;
    // An object without children gives 0, so a scene holding a mesh that holds a light gives 2.
    for (const auto& child : o.children) deepest = std::max(deepest, 1 + treeDepth(*child));
    return deepest;
}

} // namespace

bool writeScene(const Scene& scene, std::string& out, std::string* error) {
    try {
        if (treeDepth(scene) > kMaxSceneDepth)
            throw WriteError{"objects nested deeper than " + std::to_string(kMaxSceneDepth) + " levels"};
        // out is assigned only after write() has returned, so a refused scene leaves the caller's
        // string as it was.
        out = SceneWriter(scene).write();
        return true;
    } catch (const WriteError& e) {
        if (error) *error = e.message;
        return false;
    }
}

void assignObjectIds(SceneObject* root) {
    // Walks the tree with its own stack instead of recursion. Children are pushed last to first,
    // so the first is popped first and the objects come out parent before child, in the order the
    // writer visits them.
    std::vector<SceneObject*> preOrder, stack{root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        preOrder.push_back(o);
        for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back(it->get());
    }
    int next = 0;
    // Numbering starts above the highest id in use: ids 4, -1, 7, -1 become 4, 8, 7, 9. If none is
    // set, the root gets 0. Ids already set are kept, even where two are the same.
    for (SceneObject* o : preOrder) next = std::max(next, o->id + 1);
    for (SceneObject* o : preOrder)
        if (o->id < 0) o->id = next++;
}

bool saveScene(const Scene& scene, const char* path, std::string* error) {
    std::string text;
    // The whole text is ready before the file is opened, so a refused scene leaves an existing
    // file untouched.
    if (!writeScene(scene, text, error)) return false;
    // Binary mode keeps each line feed as a single byte on Windows too.
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        if (error) *error = std::string(path) + ": cannot create";
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts because buffered bytes may only reach the disk, and fail, at this point.
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error) *error = std::string(path) + ": write failed";
    return ok;
}
