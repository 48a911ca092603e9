// The .sce loader: tokens, numbers, records, then the link and bind passes.
// Every count, index and nesting level is checked against the format's
// limits and against what the rest of the file can hold before anything is
// allocated or indexed; a file that breaks them is refused with a message.
#include "scene/scene_local.h"

#include "data/data.h"
#include "image/image.h"

#include "base/portable.h"
#include "glapi/glapi.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kTokenCapacity = 259; // characters; the buffer holds one more

// The token rules, over any source of bytes with getc semantics (a byte,
// or -1 at the end). Writes at most 259 characters and a terminator.
template <class GetC>
void scanToken(GetC&& getc, char* out) {
    int c;
    do c = getc(); while (c == ' ' || c == '\n');
    int n = 0;
    if (c == '"') {
        for (;;) {
            c = getc();
            if (c == '"' || c == -1 || n == kTokenCapacity) break;
            out[n++] = char(c);
        }
    } else {
        // Once 259 are stored, the character in hand is dropped and the
        // rest of the long token starts the next one.
        while (c != ' ' && c != -1 && n < kTokenCapacity) {
            out[n++] = char(c);
            c = getc();
        }
    }
    out[n] = 0;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// For digits that std::from_chars matched in [begin, end) but found beyond
// double's range: true when too large (strtod gives infinity), false when
// too small (strtod gives zero). Such a number's first non-zero digit and
// exponent put it hundreds of powers of ten away from 1, so the sign of its
// rough order of magnitude decides. `hex` is for hexadecimal digits after
// "0x", with a binary exponent after 'p'.
bool isBeyondLargest(const char* begin, const char* end, bool hex) {
    constexpr long kCap = 1l << 20; // saturates the exponent; far beyond either limit
    const char* p = begin;
    long order = 0; // digit places of the first non-zero digit: > 0 left of the point
    bool seenPoint = false, seenNonZero = false;
    for (; p < end && (isHexDigit(*p) || *p == '.'); p++) {
        if (!hex && (*p == 'e' || *p == 'E')) break;
        if (*p == '.') {
            seenPoint = true;
        } else if (seenNonZero) {
            if (!seenPoint) order++;
        } else if (*p != '0') {
            seenNonZero = true;
            if (!seenPoint) order = 1;
        } else if (seenPoint) {
            order--;
        }
    }
    long exponent = 0;
    if (p < end) p++; // 'e' or 'p'
    const bool negativeExponent = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) p++;
    for (; p < end && *p >= '0' && *p <= '9'; p++)
        exponent = std::min(exponent * 10 + (*p - '0'), kCap);
    if (negativeExponent) exponent = -exponent;
    return (hex ? 4 * order : order) + exponent > 0;
}

} // namespace

// strtoll's reading (leading blanks, a sign, decimal digits), done here
// because not every C library has strtoll_l.
int sceneInt(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        s++;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    constexpr long long kBeyond = (long long)INT_MAX + 1; // saturated magnitude: both limits are past it
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        v = std::min(v * 10 + (*s - '0'), kBeyond);
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// from_chars reads no locale and gives the correctly rounded double, as
// glibc's strtod does; it takes neither blanks, nor '+', nor "0x", so those
// are read here. The double is then rounded to float, as the cast of
// strtod's result did: rounding the text to float directly could differ in
// the last bit.
float sceneFloat(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        s++;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    if (*s == '-' || *s == '+') return 0;
    const char* end = s + std::strlen(s);
    // Hexadecimal only with a digit after "0x" (or ".digit"): otherwise
    // strtod reads the "0" alone, as the decimal path below does.
    const bool hex = s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
                     (isHexDigit(s[2]) || (s[2] == '.' && isHexDigit(s[3])));
    const char* digits = hex ? s + 2 : s;
    double value = 0;
    const std::from_chars_result r =
        fromCharsDouble(digits, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0;
    if (r.ec == std::errc::result_out_of_range)
        value = isBeyondLargest(digits, r.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    return float(negative ? -value : value);
}

namespace {

bool equalsIgnoringCase(const char* a, const char* b) {
    for (;; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

// Thrown inside the parser only; loadScene turns it into its message.
struct SceneError {
    std::string message;
};

class SceneParser {
public:
    SceneParser(const char* path, std::string text) : path_(path), text_(std::move(text)) {}

    std::unique_ptr<Scene> parse();

private:
    const char* path_;
    std::string text_;
    size_t pos_ = 0;
    long tokenNumber_ = 0;
    char token_[kTokenCapacity + 1] = {};
    Scene* scene_ = nullptr;
    // Number of the first token of each object record, for messages about
    // the passes after reading.
    std::unordered_map<const SceneObject*, long> objectTokens_;
    std::unordered_map<int, SceneObject*> ids_; // filled by the link pass

    [[noreturn]] void fail(const std::string& problem) const { failAt(tokenNumber_, problem); }
    [[noreturn]] void failAt(long token, const std::string& problem) const {
        throw SceneError{std::string(path_) + ": token " + std::to_string(token) + ": " + problem};
    }

    const char* next() {
        scanToken([this] { return pos_ < text_.size() ? int((unsigned char)text_[pos_++]) : -1; }, token_);
        tokenNumber_++;
        return token_;
    }
    int nextInt() { return sceneInt(next()); }
    float nextFloat() { return sceneFloat(next()); }
    Vec3 nextVec3() {
        float x = nextFloat(), y = nextFloat();
        return Vec3(x, y, nextFloat());
    }

    // A count just read: not negative, and `count` elements of
    // `tokensEach` tokens must fit in the bytes left (each token takes at
    // least one), so that nothing huge is allocated for a file that cannot
    // hold it.
    int checkCount(int count, int tokensEach, const char* what) const {
        if (count < 0) fail(std::string("negative ") + what + " count " + std::to_string(count));
        long long need = (long long)count * tokensEach;
        if (need > (long long)(text_.size() - pos_))
            fail(std::string(what) + " count " + std::to_string(count) + " is more than the rest of the file can hold");
        return count;
    }

    void readMaterial(Material& m);
    void readMesh(MeshData& mesh);
    Mat4 readMatrix();
    std::unique_ptr<Track> readFloatTrack();
    std::unique_ptr<Track> readVec3Track();
    std::unique_ptr<Track> readRotationTrack();
    std::unique_ptr<SceneObject> readObject(int depth);
    std::unique_ptr<SceneObject> readMeshTail();
    std::unique_ptr<SceneObject> readShapeTail();
    void linkPass();
    void bindPass();
    SceneObject* lookUp(int id) const {
        auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }
    long tokenOf(const SceneObject* o) const {
        auto it = objectTokens_.find(o);
        return it == objectTokens_.end() ? tokenNumber_ : it->second;
    }
};

void SceneParser::readMaterial(Material& m) {
    m.flags = 0;
    if (nextInt()) m.flags |= MAT_FACETED;
    if (nextInt()) m.flags |= MAT_TWO_SIDED;
    if (nextInt()) m.flags |= MAT_WIREFRAME;
    Color4* colours[4] = {&m.ambient, &m.diffuse, &m.specular, &m.emission};
    for (Color4* c : colours) {
        c->r = nextFloat();
        c->g = nextFloat();
        c->b = nextFloat();
    }
    m.shininess = nextFloat();
    float opacity = nextFloat();
    for (Color4* c : colours) c->a = opacity;
    if (opacity < 1.0f) m.flags |= MAT_TRANSPARENT;

    const char* texture = next();
    const char* name = texture;
    for (const char* p = texture; *p; p++)
        if (*p == '/' || *p == '\\' || *p == '|') name = p + 1;
    m.textureName = name;

    m.texGenMode = 0;
    if (nextInt()) {
        m.texGenMode = GL_SPHERE_MAP;
        next();
    } else {
        int generation = nextInt();
        if (generation == 2) m.texGenMode = GL_OBJECT_LINEAR;
        else if (generation == 3) m.texGenMode = GL_EYE_LINEAR;
    }

    m.textureRgb = m.textureLuminance = 0;
}

void SceneParser::readMesh(MeshData& mesh) {
    int vertexCount = checkCount(nextInt(), 3, "vertex");
    int faceCount = nextInt();
    mesh.positions.resize(size_t(vertexCount));
    for (Vec3& p : mesh.positions) p = nextVec3();
    checkCount(faceCount, 9, "face");
    mesh.faces.resize(size_t(faceCount));
    for (Face& f : mesh.faces) {
        int* corners[3] = {&f.a, &f.b, &f.c};
        float* uvs[3] = {f.uvA, f.uvB, f.uvC};
        for (int k = 0; k < 3; k++) {
            int index = nextInt();
            if (index < 0 || index >= vertexCount)
                fail("face corner " + std::to_string(index) + " is outside the mesh's " +
                     std::to_string(vertexCount) + " vertices");
            *corners[k] = index;
            uvs[k][0] = nextFloat();
            uvs[k][1] = nextFloat();
        }
    }
    mesh.computeNormals();
}

// X axis, Y axis, Z axis, position; the fourth components are 0, 0, 0, 1.
Mat4 SceneParser::readMatrix() {
    Vec3 x = nextVec3(), y = nextVec3(), z = nextVec3();
    return fromAxes(x, y, z, nextVec3());
}

std::unique_ptr<Track> SceneParser::readFloatTrack() {
    int count = checkCount(nextInt(), 5, "key");
    if (count == 0) return nullptr;
    auto track = std::make_unique<FloatTrack>(count);
    for (FloatKey& k : track->keys) {
        k.time = nextFloat();
        k.value = nextFloat();
        k.inControl = nextFloat();
        k.outControl = nextFloat();
        k.bezier = nextInt();
    }
    return track;
}

std::unique_ptr<Track> SceneParser::readVec3Track() {
    int count = checkCount(nextInt(), 11, "key");
    if (count == 0) return nullptr;
    auto track = std::make_unique<Vec3Track>(count);
    for (Vec3Key& k : track->keys) {
        k.time = nextFloat();
        k.value = nextVec3();
        k.inControl = nextVec3();
        k.outControl = nextVec3();
        k.bezier = nextInt();
    }
    return track;
}

std::unique_ptr<Track> SceneParser::readRotationTrack() {
    int count = checkCount(nextInt(), 5, "key");
    if (count == 0) return nullptr;
    auto track = std::make_unique<RotationTrack>(count);
    for (RotationKey& k : track->keys) {
        k.time = nextFloat();
        k.axis = nextVec3();
        k.angle = nextFloat();
    }
    return track;
}

std::unique_ptr<SceneObject> SceneParser::readMeshTail() {
    int materialIndex = nextInt();
    if (materialIndex >= scene_->materialCount())
        fail("material index " + std::to_string(materialIndex) + " is outside the scene's " +
             std::to_string(scene_->materialCount()) + " materials");
    int meshIndex = nextInt();
    if (meshIndex >= scene_->meshCount())
        fail("mesh index " + std::to_string(meshIndex) + " is outside the scene's " +
             std::to_string(scene_->meshCount()) + " meshes");
    Material* material = materialIndex >= 0 ? &scene_->materials[size_t(materialIndex)] : nullptr;
    MeshData* mesh = meshIndex >= 0 ? &scene_->meshes[size_t(meshIndex)] : nullptr;

    std::unique_ptr<SkinData> skin;
    int boneCount = checkCount(nextInt(), 1, "bone");
    if (boneCount >= 1) {
        if (!mesh) fail("a mesh object with bones needs a mesh");
        int maxInfluences = nextInt();
        // The stride may exceed the bone count (exporters that always write
        // 4); what each vertex really uses is checked below.
        if (maxInfluences < 0) fail("negative influence count " + std::to_string(maxInfluences));
        int vertexCount = mesh->vertexCount();
        if ((long long)vertexCount * maxInfluences > kMaxSkinTableEntries)
            fail("skin tables of " + std::to_string(vertexCount) + " vertices by " +
                 std::to_string(maxInfluences) + " influences are too large");

        skin = std::make_unique<SkinData>();
        static_cast<MeshData&>(*skin) = *mesh; // the rest pose until the first deformation
        skin->maxInfluences = maxInfluences;
        skin->bones.resize(size_t(boneCount));
        for (Bone& b : skin->bones) b.objectId = nextInt();

        checkCount(vertexCount, 1, "skinned vertex");
        size_t table = size_t(vertexCount) * size_t(maxInfluences);
        skin->influenceCounts.assign(size_t(vertexCount), 0);
        skin->weights.assign(table, 0.0f);
        skin->boneIndices.assign(table, 0);
        for (int v = 0; v < vertexCount; v++) {
            int count = nextInt();
            if (count < 0 || count > maxInfluences)
                fail("vertex " + std::to_string(v) + " has " + std::to_string(count) + " influences, limit " +
                     std::to_string(maxInfluences));
            skin->influenceCounts[size_t(v)] = count;
            for (int j = 0; j < count; j++) {
                size_t k = size_t(v) * size_t(maxInfluences) + size_t(j);
                int bone = nextInt();
                if (bone < 0 || bone >= boneCount)
                    fail("bone index " + std::to_string(bone) + " is outside the skin's " +
                         std::to_string(boneCount) + " bones");
                skin->boneIndices[k] = bone;
                skin->weights[k] = nextFloat();
            }
        }
    }
    auto object = std::make_unique<MeshObject>(material, mesh, std::move(skin));
    object->computeBounds();
    return object;
}

std::unique_ptr<SceneObject> SceneParser::readShapeTail() {
    int splineCount = checkCount(nextInt(), 2, "spline");
    std::vector<Spline> splines(static_cast<size_t>(splineCount));
    for (Spline& s : splines) {
        s.closed = nextInt();
        int pointCount = checkCount(nextInt(), 9, "point");
        s.points.resize(size_t(pointCount));
        s.inControls.resize(size_t(pointCount));
        s.outControls.resize(size_t(pointCount));
        for (int i = 0; i < pointCount; i++) {
            s.points[size_t(i)] = nextVec3();
            s.inControls[size_t(i)] = nextVec3();
            s.outControls[size_t(i)] = nextVec3();
        }
    }
    return std::make_unique<Shape>(std::move(splines));
}

// Tokens of the smallest object record: id, name, two matrices, path id,
// percent, follow mode, a track count, target id, roll, two more track
// counts, the type and the child count.
constexpr int kMinObjectTokens = 36;

std::unique_ptr<SceneObject> SceneParser::readObject(int depth) {
    if (depth > kMaxSceneDepth) fail("objects nested deeper than " + std::to_string(kMaxSceneDepth) + " levels");
    long firstToken = tokenNumber_ + 1;
    int id = nextInt();
    std::string name = next();
    Mat4 local = readMatrix();
    Mat4 offset = readMatrix();
    int pathId = nextInt();
    float pathPercent = nextFloat();
    int followMode = nextInt();
    std::unique_ptr<Track> positionTrack = pathId >= 0 ? readFloatTrack() : readVec3Track();
    int targetId = nextInt();
    float roll = nextFloat();
    std::unique_ptr<Track> rotationTrack = targetId >= 0 ? readFloatTrack() : readRotationTrack();
    std::unique_ptr<Track> scaleTrack = readVec3Track();

    std::string type = next();
    std::unique_ptr<SceneObject> o;
    if (equalsIgnoringCase(type.c_str(), "MeshObject")) {
        o = readMeshTail();
    } else if (equalsIgnoringCase(type.c_str(), "Shape")) {
        o = readShapeTail();
    } else if (equalsIgnoringCase(type.c_str(), "Light")) {
        int kind = nextInt();
        float cutoff = nextFloat(), exponent = nextFloat();
        Vec3 a = nextVec3(), d = nextVec3(), s = nextVec3();
        float constant = nextFloat(), linear = nextFloat(), quadratic = nextFloat();
        float intensity = nextFloat();
        o = std::make_unique<Light>(intensity, Color4(a.x, a.y, a.z, 1), Color4(d.x, d.y, d.z, 1),
                                    Color4(s.x, s.y, s.z, 1), kind, cutoff, exponent, constant, linear, quadratic);
    } else if (equalsIgnoringCase(type.c_str(), "Camera")) {
        float fov = nextFloat(), nearPlane = nextFloat();
        o = std::make_unique<Camera>(fov, nearPlane, nextFloat());
    } else if (equalsIgnoringCase(type.c_str(), "BoxGizmo")) {
        float p1 = nextFloat(), p2 = nextFloat(), p3 = nextFloat();
        o = std::make_unique<BoxGizmo>(p1, p2, p3, nextInt());
    } else if (equalsIgnoringCase(type.c_str(), "SphereGizmo")) {
        float p1 = nextFloat();
        o = std::make_unique<SphereGizmo>(p1, nextInt());
    } else if (equalsIgnoringCase(type.c_str(), "CylinderGizmo")) {
        float p1 = nextFloat(), p2 = nextFloat();
        o = std::make_unique<CylinderGizmo>(p1, p2, nextInt());
    } else {
        o = std::make_unique<SceneObject>();
    }

    o->id = id;
    o->setName(name.c_str());
    o->localMatrix = local;
    o->offsetMatrix = offset;
    o->pathId = pathId;
    o->pathPercent = pathPercent;
    o->followMode = followMode;
    o->targetId = targetId;
    o->roll = roll;
    o->positionTrack = std::move(positionTrack);
    o->rotationTrack = std::move(rotationTrack);
    o->scaleTrack = std::move(scaleTrack);
    if (o->positionTrack || o->rotationTrack || o->scaleTrack) o->flags |= FLAG_TRACKS;
    objectTokens_[o.get()] = firstToken;

    int childCount = checkCount(nextInt(), kMinObjectTokens, "child");
    for (int i = 0; i < childCount; i++) o->addChild(readObject(depth + 1));
    return o;
}

void preOrder(SceneObject* o, std::vector<SceneObject*>& out) {
    std::vector<SceneObject*> stack{o};
    while (!stack.empty()) {
        SceneObject* x = stack.back();
        stack.pop_back();
        out.push_back(x);
        for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(it->get());
    }
}

// find-by-id from the root for every object, through one table of first
// occurrences (the same answers, without a walk per lookup).
void SceneParser::linkPass() {
    ids_ = firstObjectById(scene_);
    std::vector<SceneObject*> all;
    preOrder(scene_, all);
    for (SceneObject* o : all) {
        o->path = lookUp(o->pathId);
        o->target = lookUp(o->targetId);
    }
    std::string problem;
    SceneObject* culprit = nullptr;
    if (!checkSceneLinks(scene_, problem, culprit)) failAt(tokenOf(culprit), problem);
}

// World matrices here come from the file's local matrices: no track has
// been evaluated yet, so each object's is computed once and reused.
void SceneParser::bindPass() {
    std::unordered_map<const SceneObject*, Mat4> worlds;
    auto worldOf = [&worlds](const SceneObject* o) {
        auto it = worlds.find(o);
        if (it == worlds.end()) it = worlds.emplace(o, o->worldMatrix()).first;
        return it->second;
    };
    std::vector<SceneObject*> all;
    preOrder(scene_, all);
    for (SceneObject* o : all) {
        if (o->typeCode() != TYPE_MESH) continue;
        MeshObject* mo = static_cast<MeshObject*>(o);
        if (!mo->skin) continue;
        for (Bone& b : mo->skin->bones) {
            b.object = lookUp(b.objectId);
            if (!b.object)
                failAt(tokenOf(o), "bone object id " + std::to_string(b.objectId) + " names no object of the scene");
            b.bindMatrix = worldOf(b.object);
        }
        mo->skin->meshBindMatrix = worldOf(mo);
    }
}

std::unique_ptr<Scene> SceneParser::parse() {
    if (!equalsIgnoringCase(next(), "RootObject")) fail("not a scene file: the first token is not RootObject");
    auto scene = std::make_unique<Scene>();
    scene_ = scene.get();
    scene->id = 0;
    scene->flags = FLAG_UPDATE | FLAG_DRAW;
    int materialCount = checkCount(nextInt(), 20, "material");
    int meshCount = checkCount(nextInt(), 2, "mesh");
    int childCount = checkCount(nextInt(), kMinObjectTokens, "child");
    scene->materials.resize(size_t(materialCount));
    for (Material& m : scene->materials) readMaterial(m);
    scene->meshes.resize(size_t(meshCount));
    for (MeshData& m : scene->meshes) readMesh(m);
    for (int i = 0; i < childCount; i++) scene->addChild(readObject(1));
    linkPass();
    bindPass();
    return scene;
}

// Reads the whole stream; the parser then works from memory and knows how
// many bytes are left at every point.
std::string readAll(Stream& stream) {
    std::string text;
    char chunk[65536];
    int32_t got;
    while ((got = stream.read(chunk, int32_t(sizeof chunk))) > 0) text.append(chunk, size_t(got));
    return text;
}

} // namespace

const char* readToken(Stream* stream) {
    static char buffer[kTokenCapacity + 1];
    scanToken([stream] { return stream->getc(); }, buffer);
    return buffer;
}

void Material::useTexture(const char* imageName) {
    textureRgb = textureLuminance = 0;
    if (!imageName || !*imageName) return;
    getTexture(imageName, &textureRgb, GL_RGB); // leaves 0 where not found
    getTexture(imageName, &textureLuminance, GL_LUMINANCE);
}

void attachSceneTextures(Scene& scene) {
    for (Material& m : scene.materials) m.useTexture(m.textureName.c_str());
}

std::unique_ptr<Scene> loadScene(const char* path, std::string* error) {
    std::unique_ptr<Stream> stream(openStream(path, 0));
    if (!stream) {
        if (error) *error = std::string(path) + ": " + openFailureCause(path);
        return nullptr;
    }
    std::string text = readAll(*stream);
    stream.reset();
    try {
        SceneParser parser(path, std::move(text));
        std::unique_ptr<Scene> scene = parser.parse();
        attachSceneTextures(*scene);
        return scene;
    } catch (const SceneError& e) {
        if (error) *error = e.message;
        return nullptr;
    } catch (const std::bad_alloc&) {
        if (error) *error = std::string(path) + ": out of memory";
        return nullptr;
    }
}
