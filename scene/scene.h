// Scene engine: vector and matrix math with the fast sine table, animation
// tracks, triangles in GL buffer objects, the scene records, the object
// tree, the .sce loader and writer, and the scene drawing entry points.
//
// Conventions: 32-bit floats throughout; angles in radians except a
// camera's field of view and a spot light's cut-off (degrees); matrices are
// column-major in the memory layout glLoadMatrixf takes, points are column
// vectors and A * B applies B first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Stream;
class SceneObject;

// ---- Math -----------------------------------------------------------------

struct Vec3 {
    float x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void fill(float s) { x = y = z = s; }
    Vec3& operator+=(const Vec3& w) { x += w.x; y += w.y; z += w.z; return *this; }
    Vec3& operator-=(const Vec3& w) { x -= w.x; y -= w.y; z -= w.z; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

inline Vec3 operator+(const Vec3& v, const Vec3& w) { return Vec3(v.x + w.x, v.y + w.y, v.z + w.z); }
inline Vec3 operator-(const Vec3& v, const Vec3& w) { return Vec3(v.x - w.x, v.y - w.y, v.z - w.z); }
inline Vec3 operator*(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
inline Vec3 operator/(const Vec3& v, float s) { return Vec3(v.x / s, v.y / s, v.z / s); }
inline Vec3 operator-(const Vec3& v) { return Vec3(-v.x, -v.y, -v.z); }
// Exact comparison of all three components.
inline bool operator==(const Vec3& v, const Vec3& w) { return v.x == w.x && v.y == w.y && v.z == w.z; }
inline bool operator!=(const Vec3& v, const Vec3& w) { return !(v == w); }

inline float dot(const Vec3& v, const Vec3& w) { return v.x * w.x + v.y * w.y + v.z * w.z; }
inline Vec3 cross(const Vec3& v, const Vec3& w) {
    return Vec3(v.y * w.z - v.z * w.y, v.z * w.x - v.x * w.z, v.x * w.y - v.y * w.x);
}
float length(const Vec3& v);
// v /= length(v). A zero vector becomes NaN: callers that may meet one
// check first.
void normalize(Vec3& v);
// True when v is the longer of the two (squared lengths compared).
inline bool longerThan(const Vec3& v, const Vec3& w) { return dot(v, v) > dot(w, w); }

// Four floats: one column of a Mat4, or the plane of points p with
// x*p.x + y*p.y + z*p.z - w = 0.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    Vec4() = default;
    Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    Vec3 xyz() const { return Vec3(x, y, z); }
};

// RGBA colour, normally 0..1 per channel.
struct Color4 {
    float r = 0, g = 0, b = 0, a = 0;

    Color4() = default;
    Color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    void fill(float s) { r = g = b = a = s; }
    Color4& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
    Color4& operator/=(float s) { r /= s; g /= s; b /= s; a /= s; return *this; }
};

// 16 floats, four consecutive columns: X axis (x, y, z, 0), Y axis, Z axis,
// translation (x, y, z, 1). m[column * 4 + row]; pass m to glLoadMatrixf
// as it is. The default value is all zero, not the identity.
struct Mat4 {
    float m[16] = {};

    const float* data() const { return m; }
    float* data() { return m; }
    float at(int row, int column) const { return m[column * 4 + row]; }
    float& at(int row, int column) { return m[column * 4 + row]; }
    Vec4 column(int c) const { return Vec4(m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]); }
    // First three components of column c: 0 X axis, 1 Y axis, 2 Z axis,
    // 3 translation.
    Vec3 axis(int c) const { return Vec3(m[c * 4], m[c * 4 + 1], m[c * 4 + 2]); }
    void setColumn(int c, const Vec4& v) { m[c * 4] = v.x; m[c * 4 + 1] = v.y; m[c * 4 + 2] = v.z; m[c * 4 + 3] = v.w; }
};

Mat4 fromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& position);
Mat4 identity();
Mat4 translation(const Vec3& p);
// Sixteen values row by row (m00, m01, m02, m03, m10, ...), stored
// transposed.
Mat4 fromRows(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
              float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
Mat4 scaling(const Vec3& s);
Mat4 scaling(float x, float y, float z);
// Right-handed: a positive angle turns counter-clockwise seen from the tip
// of the axis. The axis need not be unit length.
Mat4 rotationAxisAngle(const Vec3& axis, float angle);
// Full 4x4 product; b is applied first.
Mat4 product(const Mat4& a, const Mat4& b);
inline Mat4 operator*(const Mat4& a, const Mat4& b) { return product(a, b); }
Mat4 translationPart(const Mat4& m);
Mat4 rotationPart(const Mat4& m);  // axes normalised, no translation
Mat4 directionPart(const Mat4& m); // axes as they are, no translation
Mat4 scalePart(const Mat4& m);     // scaling by the axis lengths
// Inverse of a matrix whose three axes are mutually perpendicular (any
// lengths).
Mat4 orthoInverse(const Mat4& m);
// Placed at eye with its -Y axis towards target and (0, 1, 0) as up.
Mat4 lookAt(const Vec3& eye, const Vec3& target);
// Placed at eye; mode 0/1 turns -X, 2/3 turns -Y, 4/5 turns -Z towards
// ahead. mode must be 0..5.
Mat4 followMatrix(int mode, const Vec3& eye, const Vec3& ahead);

Vec3 transformPoint(const Mat4& m, const Vec3& v);
void transformInPlace(Vec3& v, const Mat4& m);

// Entry i is sin(i * 6.283184 / 4096) in single precision, rounded to six
// decimals.
constexpr int kSineTableSize = 4096;
extern const float sineTable[kSineTableSize];

// Table index of an angle: x * 651.8988 truncated towards zero to a 32-bit
// integer and masked with 4095 on its two's complement, so negative angles
// wrap. An angle too large for 32 bits (or NaN) reads entry 0, as the
// hardware conversion's 0x80000000 would.
inline int sineIndex(float x) {
    float v = x * 651.8988f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return int32_t(v) & (kSineTableSize - 1);
}
inline float fastSin(float x) { return sineTable[sineIndex(x)]; }
inline float fastCos(float x) { return sineTable[sineIndex(x + 1.570796f)]; }

// ---- Animation tracks -----------------------------------------------------

// A keyframe track owned by a SceneObject. evaluate(time) writes only the
// kind's own output; the other two outputs keep their starting values.
class Track {
public:
    float floatValue = 0;     // FloatTrack output
    Vec3 vecValue;            // Vec3Track output, starts (0, 0, 0)
    Mat4 matrixValue;         // RotationTrack output, starts as the identity
    int keyCount = 0;         // keys held, the size of the kind's `keys`

    Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;
    virtual ~Track() = default;
    virtual void evaluate(float time) { (void)time; }
};

// inControl / outControl are absolute values in the units of value: the
// Bezier handles of the segment before and after the key. bezier != 0
// makes the segment that starts at this key a cubic, 0 a straight line.
struct FloatKey {
    float time = 0;
    float value = 0;
    float inControl = 0;
    float outControl = 0;
    int bezier = 0;
};

struct Vec3Key {
    float time = 0;
    Vec3 value;
    Vec3 inControl;
    Vec3 outControl;
    int bezier = 0;
};

// Rotation from the previous key's orientation to this key's (key 0: from
// the unrotated state). A positive angle turns clockwise about the axis.
struct RotationKey {
    float time = 0;
    Vec3 axis;
    float angle = 0; // radians
};

// Keys are in increasing time order; equal times are allowed.
class FloatTrack : public Track {
public:
    std::vector<FloatKey> keys;
    explicit FloatTrack(int keyCount);
    explicit FloatTrack(std::vector<FloatKey> keys);
    void evaluate(float time) override;
};

class Vec3Track : public Track {
public:
    std::vector<Vec3Key> keys;
    explicit Vec3Track(int keyCount);
    explicit Vec3Track(std::vector<Vec3Key> keys);
    void evaluate(float time) override;
};

class RotationTrack : public Track {
public:
    std::vector<RotationKey> keys;
    explicit RotationTrack(int keyCount);
    explicit RotationTrack(std::vector<RotationKey> keys);
    void evaluate(float time) override;
};

// ---- Buffer objects -------------------------------------------------------

// Indexed triangles kept in GL buffer objects, so that drawing sends no
// client-side array (OpenGL ES and WebGL take none): positions and normals
// (3 floats per vertex each), texture coordinates (2 floats per vertex) and
// 32-bit indices (3 per triangle), one buffer each. Main thread, context
// current. Owns its buffers: not copyable, and a move hands them over.
// They are deleted only while the context that made them is current
// (currentGlContext); with another one current, or none, release calls no
// GL, since the buffers went with their own context.
struct TriangleBuffers {
    uint32_t positionBuffer = 0, normalBuffer = 0, uvBuffer = 0, indexBuffer = 0; // GL names; 0 none
    const void* context = nullptr; // the context the buffers were made in
    size_t vertexCount = 0;
    size_t indexCount = 0;
    // The last index's vertex: draw leaves its normal and coordinates
    // current, from these copies.
    uint32_t lastVertex = 0;
    float lastNormal[3] = {0, 0, 0};
    float lastUv[2] = {0, 0};

    TriangleBuffers() = default;
    TriangleBuffers(const TriangleBuffers&) = delete;
    TriangleBuffers& operator=(const TriangleBuffers&) = delete;
    TriangleBuffers(TriangleBuffers&& other) noexcept;
    TriangleBuffers& operator=(TriangleBuffers&& other) noexcept;
    ~TriangleBuffers();

    // Specifies vertexCount vertices' texture coordinates and the indices,
    // every one below vertexCount; makes the buffers at the first call (none
    // for no index). Positions and normals are undefined until setVertices.
    void setShape(const float* uvs, size_t vertexCount, const uint32_t* indices, size_t indexCount);
    // Respecifies the positions and normals of all vertexCount vertices.
    // Every call gives both buffers new storage (glBufferData), so that the
    // previous frame's draw, perhaps still being rasterised, never holds it
    // up. changesEveryFrame picks the usage hint.
    void setVertices(const float* positions, const float* normals, bool changesEveryFrame);
    // Draws indexCount / 3 triangles as the same corners sent one by one
    // would: the current normal and texture coordinates end as the last
    // corner's. Leaves the three client arrays disabled and GL_ARRAY_BUFFER
    // and GL_ELEMENT_ARRAY_BUFFER bound to 0. Nothing without indices.
    void draw() const;
    // Deletes the buffers (see above) and empties the object; safe to call
    // again.
    void release();
};

// What drawMeshData keeps of a mesh from one draw to the next: its indexed
// arrays in buffer objects, built at the first draw, one set for each
// MAT_FACETED value. A cache, not part of the mesh's value: a copied mesh
// starts without one, and a mesh assigned to drops its own.
struct MeshDrawCache {
    struct Arrays {
        bool built = false;
        TriangleBuffers buffers;
        // Per array vertex: the corner it was made from, face index * 3 +
        // 0..2, where its position and normal are read again when they
        // change.
        std::vector<uint32_t> corners;
        int triangles = 0;     // faces drawn: those with every corner in range
        uint32_t revision = 0; // the mesh's vertexRevision that the buffers hold
        // The mesh's face, position and normal counts when built; other
        // counts build again.
        size_t faceCount = 0, positionCount = 0, normalCount = 0;
    };
    Arrays smooth;
    Arrays faceted;

    MeshDrawCache() = default;
    MeshDrawCache(const MeshDrawCache&) {}
    MeshDrawCache& operator=(const MeshDrawCache&) {
        release();
        return *this;
    }
    MeshDrawCache(MeshDrawCache&&) noexcept = default;
    MeshDrawCache& operator=(MeshDrawCache&&) noexcept = default;
    ~MeshDrawCache() = default;
    // Deletes both sets; the next draw builds again.
    void release();
};

// ---- Scene records --------------------------------------------------------

enum : int {
    MAT_TWO_SIDED = 1,
    MAT_WIREFRAME = 2,
    MAT_FACETED = 4,
    MAT_TRANSPARENT = 8,
};

struct Material {
    int flags = 0;        // MAT_* bits
    Color4 ambient;       // alpha = opacity, in all four colours
    Color4 diffuse;
    Color4 specular;
    Color4 emission;
    float shininess = 0;  // specular exponent
    uint32_t textureRgb = 0;       // texture handle (GL_RGB form), 0 none; owned by the texture sets
    uint32_t textureLuminance = 0; // texture handle (GL_LUMINANCE form), 0 none
    uint32_t texGenMode = 0;       // GL_SPHERE_MAP, GL_OBJECT_LINEAR, GL_EYE_LINEAR or 0
    // The texture's file name (the part of the file's path after the last
    // '/', '\\' or '|'); empty for none. Kept for the writer.
    std::string textureName;

    // Sets the alpha of all four colours and MAT_TRANSPARENT (below 1.0).
    void setOpacity(float opacity);
};

struct Face {
    int a = 0, b = 0, c = 0; // vertex indices of the corners
    float uvA[2] = {0, 0};   // texture coordinates (u, v) per corner
    float uvB[2] = {0, 0};
    float uvC[2] = {0, 0};
    Vec3 normal;             // unit face normal
};

// A triangle mesh. Faces wound so that a, b, c appear clockwise from the
// side the normal cross(c - a, b - a) points to.
struct MeshData {
    std::vector<Face> faces;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; // one per vertex, unit length after computeNormals
    // Counts changes of positions or normals made after the mesh was drawn:
    // whoever makes one bumps it (deformSkin does), and the next draw sends
    // them again. Faces must not change once the mesh was drawn, unless
    // drawCache.release() follows.
    uint32_t vertexRevision = 0;
    mutable MeshDrawCache drawCache; // filled by drawMeshData

    int faceCount() const { return int(faces.size()); }
    int vertexCount() const { return int(positions.size()); }
    // Face normals, and vertex normals as the normalised sum of the normals
    // of the faces that use the vertex. A degenerate face, or a vertex that
    // no face uses, gets (0, 0, 0). Every corner index must be in range.
    void computeNormals();
};

struct Bone {
    SceneObject* object = nullptr; // moves the bone; set by the bind pass
    int objectId = -1;             // the object's id as the file gives it
    Mat4 bindMatrix;               // object's world matrix at load time
    Mat4 skinMatrix;               // recomputed by deformSkin
};

// Bones deforming one mesh. The MeshData base is the deformed copy: same
// counts as the mesh it deforms, filled by deformSkin (the loader starts it
// as a copy of the rest pose).
struct SkinData : MeshData {
    std::vector<Bone> bones;
    Mat4 meshBindMatrix;    // world matrix of the mesh object at load time
    int maxInfluences = 0;  // stride of the two tables below
    std::vector<int> influenceCounts; // per vertex, 0..maxInfluences
    std::vector<float> weights;       // vertexCount * maxInfluences
    std::vector<int> boneIndices;     // same shape; indices into bones

    int boneCount() const { return int(bones.size()); }
};

struct Spline {
    std::vector<Vec3> points;      // the points the curve passes through
    std::vector<Vec3> inControls;  // per point, absolute Bezier handle before it
    std::vector<Vec3> outControls; // per point, absolute Bezier handle after it
    int closed = 0;                // non-zero: the last point joins the first

    int pointCount() const { return int(points.size()); }
};

// ---- Object model ---------------------------------------------------------

enum : int {
    FLAG_UPDATE = 1, // animate this object and its subtree; a Light without it is off
    FLAG_DRAW = 2,   // draw this object and its children
    FLAG_TRACKS = 4, // it has at least one track
};

constexpr int kNameLength = 24; // stored name characters, zero-filled to 25 bytes

class Scene;

// One node of a scene tree. Owns its children and tracks; the Scene owns
// the whole tree. Not copyable.
class SceneObject {
public:
    int id = -1;                  // from the file; 0 the root; -1 made by code
    char name[kNameLength + 1] = {}; // lower case, zero-filled; empty for the root
    int flags = FLAG_UPDATE | FLAG_DRAW;
    Mat4 localMatrix;             // relative to the parent; rebuilt by animate from the tracks
    Mat4 offsetMatrix;            // applied to own geometry only, not to children
    // Vec3Track of positions, or a FloatTrack of pathPercent when on a path.
    std::unique_ptr<Track> positionTrack;
    // RotationTrack, or a FloatTrack of roll when there is a target.
    std::unique_ptr<Track> rotationTrack;
    std::unique_ptr<Track> scaleTrack; // Vec3Track of scale factors
    std::vector<std::unique_ptr<SceneObject>> children; // file order
    SceneObject* parent = nullptr;
    SceneObject* path = nullptr;  // the Shape it moves along
    int pathId = -1;              // id of path as the file gives it; -1 none
    float pathPercent = 0;        // 0..100
    int followMode = -1;          // 0..5: followMatrix mode along the path; -1 none
    SceneObject* target = nullptr; // object it looks at
    int targetId = -1;            // id of target as the file gives it; -1 none
    float roll = 0;               // radians about the look direction
    // The scale animate gives an object without a scale track: that of
    // localMatrix at the first animate that recomposes it (for a loaded
    // object, the file's), kept from then on. The sine-table rotations are
    // not exactly unit length, so animate also normalises the axes of a
    // rotation track's matrix; reading the scale back from the last step's
    // matrix would compound their error step by step.
    Vec3 heldScale = Vec3(1, 1, 1);
    bool scaleHeld = false;

    SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    virtual ~SceneObject();
    virtual int typeCode() const { return 0; }
    virtual void animate(float time);
    // pass 0 opaque, 1 transparent; options bit 0: don't deform skins again.
    virtual void draw(int pass, int options);

    int childCount() const { return int(children.size()); }
    // Takes ownership, sets the child's parent; returns the child.
    SceneObject* addChild(std::unique_ptr<SceneObject> child);
    template <class T, class... Args>
    T* add(Args&&... args) {
        return static_cast<T*>(addChild(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    // Stores the first 24 characters, A-Z lowered, zero-filled.
    void setName(const char* newName);

    // World matrix of the node (parents, path and target applied), without
    // offsetMatrix. Recomputed on every call.
    Mat4 nodeWorldMatrix() const;
    Mat4 worldMatrix() const; // nodeWorldMatrix() * offsetMatrix

    // Pre-order search of this subtree. Names match on their first 24
    // characters ignoring case; an empty name finds nothing.
    SceneObject* findByName(const char* query);
    SceneObject* findById(int wanted); // below 0 finds nothing
};

// The root of a scene: id 0 (also when made by code, so that the ids a
// writer puts in a file mean what they will mean after loading), empty
// name. Owns the materials and
// meshes that its mesh objects point into: add every material and mesh
// before pointing objects at them, since the arrays may move while they
// grow.
class Scene : public SceneObject {
public:
    std::vector<Material> materials;
    std::vector<MeshData> meshes;

    Scene();
    ~Scene() override;
    int typeCode() const override { return 1; }
    int materialCount() const { return int(materials.size()); }
    int meshCount() const { return int(meshes.size()); }
};

class MeshObject : public SceneObject {
public:
    Material* material = nullptr;  // into the scene's materials, or none
    MeshData* meshData = nullptr;  // into the scene's meshes, or none
    std::unique_ptr<SkinData> skin; // owned, or none
    Vec3 boundsMax;                // mesh coordinates, before any matrix
    Vec3 boundsMin;

    MeshObject(Material* material_ = nullptr, MeshData* meshData_ = nullptr,
               std::unique_ptr<SkinData> skin_ = nullptr);
    ~MeshObject() override;
    int typeCode() const override { return 2; }
    void draw(int pass, int options) override; // scene drawing

    // Bounds of the skin's positions when there is a skin, else of
    // meshData's; (0, 0, 0) both when there are none.
    void computeBounds();
};

class Camera : public SceneObject {
public:
    float fov = 45;          // horizontal field of view, degrees
    float nearPlane = 0.25f;
    float farPlane = 500;
    int colorMode = 0;       // 0 colour, or GL_LUMINANCE for a grey picture
    // Colour filter while this is the current camera:
    // colour = colorOffset + colorFactor * colour, per channel.
    Vec3 colorOffset = Vec3(0, 0, 0);
    Vec3 colorFactor = Vec3(1, 1, 1);
    Mat4 viewMatrix;         // written by setupCamera
    Vec4 frustumPlanes[6];   // eye space, inside when n.x - d >= 0; written by setupCamera

    Camera() = default;
    Camera(float fov_, float nearPlane_, float farPlane_);
    int typeCode() const override { return 3; }
};

class Light : public SceneObject {
public:
    float intensity = 1;
    Color4 ambient;  // the loader gives all three alpha 1: the file carries none
    Color4 diffuse;
    Color4 specular;
    int kind = 0;            // 0 directional, anything else spot
    float spotCutoff = 180;  // degrees
    float spotExponent = 0;
    float constantAttenuation = 1;
    float linearAttenuation = 0;
    float quadraticAttenuation = 0;

    Light() = default;
    Light(float intensity_, const Color4& ambient_, const Color4& diffuse_, const Color4& specular_,
          int kind_, float spotCutoff_, float spotExponent_, float constantAttenuation_,
          float linearAttenuation_, float quadraticAttenuation_);
    int typeCode() const override { return 4; }
};

class Shape : public SceneObject {
public:
    std::vector<Spline> splines;

    Shape() = default;
    explicit Shape(std::vector<Spline> splines_);
    ~Shape() override;
    int typeCode() const override { return 5; }
    int splineCount() const { return int(splines.size()); }

    // Point of spline s at percent (0..100, clamped, NaN as 0), spread
    // evenly over the segments, in world space. An unknown spline, or an
    // empty one, gives (0, 0, 0); an open spline of one point gives it.
    Vec3 pathPoint(int s, float percent) const;
    // Derivative of the same curve by the segment parameter, in world
    // directions (axes not normalised); not normalised.
    Vec3 pathTangent(int s, float percent) const;
};

// The gizmo values are kept for the demo parts; the engine reads none.
class SphereGizmo : public SceneObject {
public:
    float param1 = 0;
    int param2 = 0;
    SphereGizmo() = default;
    SphereGizmo(float p1, int p2) : param1(p1), param2(p2) {}
    int typeCode() const override { return 6; }
};

class BoxGizmo : public SceneObject {
public:
    float param1 = 0, param2 = 0, param3 = 0;
    int param4 = 0;
    BoxGizmo() = default;
    BoxGizmo(float p1, float p2, float p3, int p4) : param1(p1), param2(p2), param3(p3), param4(p4) {}
    int typeCode() const override { return 7; }
};

class CylinderGizmo : public SceneObject {
public:
    float param1 = 0, param2 = 0;
    int param3 = 0;
    CylinderGizmo() = default;
    CylinderGizmo(float p1, float p2, int p3) : param1(p1), param2(p2), param3(p3) {}
    int typeCode() const override { return 8; }
};

// ---- Loading and writing --------------------------------------------------

// Reads the next token with the stream's getc: spaces and line feeds
// skipped; "quoted" tokens keep spaces and line feeds; an unquoted token
// ends at a space (consumed) or the end; at most 259 characters. The result
// lives in one shared 260-byte buffer that every call overwrites.
const char* readToken(Stream* stream);

// Loads a .sce file (any path openStream reads, archive members included).
// Returns none when the path can't be opened, the first token isn't
// "RootObject", or the file breaks the format's limits (an index out of
// range, a negative or impossible count, nesting deeper than 256, links
// that loop); then `error` (when given) receives "FILE: token N: PROBLEM".
// A file that just ends early loads: the missing tokens read as 0.
std::unique_ptr<Scene> loadScene(const char* path, std::string* error = nullptr);

// Serialises a scene so that loadScene rebuilds the same tree, matrices,
// tracks, materials, meshes, skins and splines. Links are written as the
// ids of the linked objects, so every linked object (path, target, bone)
// needs an id that the loader's find-by-id leads back to it; a set pathId
// or targetId without a link is written as it is. Fails (false, with a
// reason) for what the format can't carry: a name or texture name with a
// double quote or a path, a track of the wrong kind for the object's path
// or target, a mesh object pointing outside the scene's arrays, a skin
// that doesn't match its mesh, a material whose MAT_TRANSPARENT or colour
// alphas disagree with one opacity, an object class without a keyword,
// links that loop.
// Not carried: the root's own fields, flags (the loader gives 3, plus
// FLAG_TRACKS when there are tracks), a camera's colour filter, the alpha of
// light colours (1 after loading), texture handles (looked up again by
// name). Normals, bounds and bind matrices are recomputed by the loader.
bool writeScene(const Scene& scene, std::string& out, std::string* error = nullptr);
// Gives every object of the subtree whose id is negative a fresh id above
// the largest in use, in pre-order: a convenience for scenes made by code.
void assignObjectIds(SceneObject* root);
// writeScene into a plain file.
bool saveScene(const Scene& scene, const char* path, std::string* error = nullptr);

// ---- Scene drawing --------------------------------------------------------
// Main thread, GL context current.

// Projection, view matrix, frustum planes and modelview for a Camera (any
// other object is ignored); makes it the current camera and re-applies the
// current render settings.
void setupCamera(SceneObject* camera);
// Binds every Light of the subtree to a free slot; a light that finds none
// stops the walk of its own children.
void registerLights(SceneObject* root);
// slot -1: first empty slot; 0..7: that slot (replacing, GL light disabled).
// Returns the slot, or -1.
int assignLightSlot(Light* light, int slot);
void clearLightSlots();
void setupLight(int slot);
void setupLights(); // after setupCamera in a frame
// Applies a material (none: defaultMaterial) and makes it current.
void applyMaterial(const Material* material);
// Sends the triangles of a mesh (or a skin's deformed copy), shaped by
// currentMaterial. Indexed arrays: corners that share a mesh vertex, its
// texture coordinates and (faceted) its face normal become one array
// vertex, lit once; values are the corners' own, bit for bit, and the
// triangles keep their order. They are built into the mesh's drawCache at
// the first draw with each MAT_FACETED value, and positions and normals
// are sent again when vertexRevision changes. A wireframe material draws
// one line strip in immediate mode instead.
void drawMeshData(const MeshData& mesh);
// Recomputes the skin's deformed copy from the rest pose of mesh, and bumps
// its vertexRevision.
void deformSkin(SkinData& skin, const MeshData& mesh);

constexpr int kLightSlots = 8;
extern Light* lightSlots[kLightSlots]; // slot i drives GL_LIGHT0 + i
extern const Material* currentMaterial;
extern Material defaultMaterial;
