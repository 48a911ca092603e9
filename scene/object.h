// The object tree: SceneObject and its classes (Scene, MeshObject, Camera,
// Light, Shape, the gizmos), their type codes, links and animation.
#pragma once

#include "scene/mesh.h"
#include "scene/track.h"

#include <memory>
#include <vector>

// An object's class as typeCode() gives it. The codes are part of the
// scene model: files and tools name them, and code that walks a tree tests
// them before it casts.
enum : int {
    TYPE_OBJECT = 0,          // SceneObject: a plain node (group, bone, dummy); also effect objects
    TYPE_SCENE = 1,           // Scene: the root of a tree
    TYPE_MESH = 2,            // MeshObject
    TYPE_CAMERA = 3,          // Camera
    TYPE_LIGHT = 4,           // Light
    TYPE_SHAPE = 5,           // Shape: splines that objects move along
    TYPE_SPHERE_GIZMO = 6,    // SphereGizmo
    TYPE_BOX_GIZMO = 7,       // BoxGizmo
    TYPE_CYLINDER_GIZMO = 8,  // CylinderGizmo
};

// The scene format's keyword of a type code ("RootObject" for TYPE_SCENE,
// whose keyword opens a file; the class name for the others), or null for
// a code outside TYPE_OBJECT..TYPE_CYLINDER_GIZMO.
const char* objectTypeName(int typeCode);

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
    virtual int typeCode() const { return TYPE_OBJECT; } // a TYPE_* code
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
    int typeCode() const override { return TYPE_SCENE; }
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
    int typeCode() const override { return TYPE_MESH; }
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
    int typeCode() const override { return TYPE_CAMERA; }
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
    int typeCode() const override { return TYPE_LIGHT; }
};

class Shape : public SceneObject {
public:
    std::vector<Spline> splines;

    Shape() = default;
    explicit Shape(std::vector<Spline> splines_);
    ~Shape() override;
    int typeCode() const override { return TYPE_SHAPE; }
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
    int typeCode() const override { return TYPE_SPHERE_GIZMO; }
};

class BoxGizmo : public SceneObject {
public:
    float param1 = 0, param2 = 0, param3 = 0;
    int param4 = 0;
    BoxGizmo() = default;
    BoxGizmo(float p1, float p2, float p3, int p4) : param1(p1), param2(p2), param3(p3), param4(p4) {}
    int typeCode() const override { return TYPE_BOX_GIZMO; }
};

class CylinderGizmo : public SceneObject {
public:
    float param1 = 0, param2 = 0;
    int param3 = 0;
    CylinderGizmo() = default;
    CylinderGizmo(float p1, float p2, int p3) : param1(p1), param2(p2), param3(p3) {}
    int typeCode() const override { return TYPE_CYLINDER_GIZMO; }
};
