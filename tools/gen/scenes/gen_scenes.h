// gen-scenes: builds the show's six scene files with the engine's own
// scene records and writer. Shared helpers: meshes built from primitives
// with guaranteed winding, materials, objects, keyframe tracks and skins.
//
// World conventions: Y up; cameras and lights look along their local -Y
// axis with local +Z up; a face a, b, c is wound clockwise seen from the
// side its normal cross(c - a, b - a) points to, which must be outside.
// Everything is deterministic: no clock, no unordered containers, random
// numbers only from the project's generator with a fixed seed per scene.
#pragma once

#include "scene/desktop/writer.h"
#include "scene/scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scenegen {

constexpr float kPi = 3.14159265f;

// ---- Small math -----------------------------------------------------------

struct Vec2 {
    float x = 0, y = 0;
    Vec2() = default;
    Vec2(float x_, float y_) : x(x_), y(y_) {}
};

Vec3 normalized(const Vec3& v); // (0, 0, 0) stays (0, 0, 0)
Vec3 lerp(const Vec3& a, const Vec3& b, float t);
// Rotation about the world axes, angles in radians, counter-clockwise seen
// from the axis tip (rotationAxisAngle's sense).
Mat4 rotateX(float angle);
Mat4 rotateY(float angle);
Mat4 rotateZ(float angle);
// A camera or light placed at eye with its -Y axis towards target.
Mat4 aim(const Vec3& eye, const Vec3& target);
float determinant3(const Mat4& m); // of the upper-left 3x3

// Uniform 0..1 from the project's generator (seedRandom first).
float random01();
float randomRange(float low, float high);

// ---- Meshes -----------------------------------------------------------------

// Collects the vertices and faces of one MeshData. Primitives add their
// points in their own frame and are placed by a matrix; a placement that
// mirrors turns the winding of its faces so they stay outward.
class MeshBuilder {
  public:
    // Starts a primitive placed by m; every point until the next begin()
    // goes through m.
    void begin(const Mat4& m);
    int point(const Vec3& p); // index of a new vertex, in the primitive's frame
    // Adds the triangle wound so that its normal points along `outward`
    // (primitive frame). Degenerate triangles are dropped: their normal
    // would be 0/0.
    void triangle(int a, int b, int c, Vec2 ua, Vec2 ub, Vec2 uc, const Vec3& outward);
    // a, b, c, d in order around the quad.
    void quad(int a, int b, int c, int d, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud, const Vec3& outward);
    // Finishes the primitive in progress, then hands the mesh over.
    MeshData take();
    bool empty() const { return mesh_.faces.empty(); }

  private:
    void finishPrimitive();
    MeshData mesh_;
    Mat4 placement_ = identity();
    size_t primitiveVertex_ = 0, primitiveFace_ = 0;
    bool inPrimitive_ = false;
};

// A grid of (nu + 1) x (nv + 1) points on a parametric surface, s and t in
// 0..1. outward(s, t) tells which side is outside; uv(s, t) gives texture
// coordinates. wrapS joins the last column to the first (closed rings),
// wrapT the last row to the first.
void addSurface(MeshBuilder& b, const Mat4& m, int nu, int nv, bool wrapS, bool wrapT,
                const std::function<Vec3(float s, float t)>& position,
                const std::function<Vec3(float s, float t, const Vec3& p)>& outward,
                const std::function<Vec2(float s, float t)>& uv);
// Centred box of the given size; uvPerUnit texture repeats per unit.
void addBox(MeshBuilder& b, const Mat4& m, const Vec3& size, float uvPerUnit);
// Revolves a profile of (radius, height) points about the Y axis. The
// profile runs from bottom to top with the outside on the side of growing
// radius; caps close a first or last point whose radius isn't 0.
void addLathe(MeshBuilder& b, const Mat4& m, const std::vector<Vec2>& profile, int segments, float uRepeat,
              float vRepeat, bool capBottom, bool capTop);
void addCylinder(MeshBuilder& b, const Mat4& m, float radius, float height, int segments, float uRepeat = 1,
                 float vRepeat = 1);
void addSphere(MeshBuilder& b, const Mat4& m, float radius, int segments, int rings, float uRepeat = 1,
               float vRepeat = 1);
// Torus in the x-z plane.
void addTorus(MeshBuilder& b, const Mat4& m, float major, float minor, int segments, int sides,
              float uRepeat = 4, float vRepeat = 1);
// A round tube through the points, radius per point, open ends capped.
void addTube(MeshBuilder& b, const Mat4& m, const std::vector<Vec3>& points, const std::vector<float>& radii,
             int sides, float uRepeat = 1, float vPerUnit = 0.05f);
// Flat rectangle in the x-y plane from (x0, y0) to (x1, y1), facing +Z,
// texture coordinates (u0, v0) at (x0, y0) to (u1, v1) at (x1, y1).
void addPanel(MeshBuilder& b, const Mat4& m, float x0, float y0, float x1, float y1, float u0, float v0,
              float u1, float v1);

// ---- Scenes -----------------------------------------------------------------

// Material settings; the engine's Material is built from them.
struct Look {
    std::string texture;               // image file name in gfx.dat, "" none
    Color4 color = Color4(1, 1, 1, 1); // diffuse; alpha ignored (see opacity)
    float ambient = 0.9f;              // ambient = color * ambient
    float specular = 0;                // grey specular level
    float shininess = 20;
    float emission = 0; // emission = color * emission
    float opacity = 1;  // below 1: transparent, drawn in pass 1
    bool faceted = false;
    bool twoSided = false;

    Look() = default;
    Look(const char* texture_, Color4 color_) : texture(texture_), color(color_) {}
};

Color4 rgb(float r, float g, float b);
Color4 hex(uint32_t value); // 0xRRGGBB

// Builds one scene. Objects get unique ids in the order they are made;
// material and mesh pointers are resolved by finish(), so arrays may grow
// freely while building.
class SceneBuild {
  public:
    SceneBuild();
    Scene& root() { return *scene_; }

    int material(const Look& look); // index; equal looks share one entry
    int mesh(MeshData mesh);        // index; computes the normals
    int mesh(MeshBuilder& builder) { return mesh(builder.take()); }

    // A plain object (transforms, animation, bones, targets).
    SceneObject* group(SceneObject* parent, const std::string& name, const Mat4& local = identity());
    MeshObject* meshObject(SceneObject* parent, const std::string& name, int material, int mesh,
                           const Mat4& local = identity());
    // Builds a mesh from b and places it as one mesh object.
    MeshObject* addMesh(SceneObject* parent, const std::string& name, const Look& look, MeshBuilder& b,
                        const Mat4& local = identity());
    // For scenes drawn without lighting: the faces of b are split by how
    // much they face `light` (world, towards the light) into bands, each a
    // mesh object of its own with the look's colour scaled from `dark` to
    // 1. The bands are children of one group named `name`. Returns it.
    SceneObject* addShadedMesh(SceneObject* parent, const std::string& name, const Look& look, MeshBuilder& b,
                               const Mat4& local, const Vec3& light, float dark = 0.35f, int bands = 5);
    Camera* camera(SceneObject* parent, const std::string& name, float fov, float nearPlane, float farPlane,
                   const Mat4& local);
    Light* light(SceneObject* parent, const std::string& name, int kind, const Mat4& local, Color4 ambient,
                 Color4 diffuse, Color4 specular, float intensity = 1);
    Shape* shape(SceneObject* parent, const std::string& name, std::vector<Spline> splines,
                 const Mat4& local = identity());

    // Material and mesh pointers, bounds. Call once when the tree is done.
    std::unique_ptr<Scene> finish();

  private:
    template <class T>
    T* adopt(SceneObject* parent, std::unique_ptr<T> object, const std::string& name, const Mat4& local);

    std::unique_ptr<Scene> scene_;
    std::vector<Look> looks_;
    int nextId_ = 1;
    struct Pending {
        MeshObject* object;
        int material, mesh;
    };
    std::vector<Pending> pending_;
};

// ---- Tracks -----------------------------------------------------------------

struct PositionKey {
    float time;
    Vec3 value;
    bool hold = false; // zero velocity at this key (eases in and out)
};

// Bezier keys through the points with Catmull-Rom velocities; the ends
// ease. With loop, the first and last keys must hold the same value, and
// the velocity carries through the seam.
std::unique_ptr<Vec3Track> smoothPath(const std::vector<PositionKey>& keys, bool loop = false);
std::unique_ptr<FloatTrack> linearFloat(const std::vector<std::pair<float, float>>& keys);
// Rotation about one axis through absolute angles (radians) at the given
// times, linear in between. The object's own rotation is replaced.
std::unique_ptr<RotationTrack> angleTrack(const Vec3& axis,
                                          const std::vector<std::pair<float, float>>& angles);
// A whole number of turns between t0 and t1: seamless when the scene loops.
std::unique_ptr<RotationTrack> spin(const Vec3& axis, float t0, float t1, float turns);
// Swings about axis: amplitude * sin(2 pi (t - t0) / period + phase),
// sampled every period / 8, from t0 to t1.
std::unique_ptr<RotationTrack> swing(const Vec3& axis, float t0, float t1, float period, float amplitude,
                                     float phase = 0);
// Same pattern as a Vec3 track: base + offset * sin(...).
std::unique_ptr<Vec3Track> bob(const Vec3& base, const Vec3& offset, float t0, float t1, float period,
                               float phase = 0);

// A closed or open spline through points with Catmull-Rom handles.
Spline smoothSpline(const std::vector<Vec3>& points, bool closed);

// ---- Skins ------------------------------------------------------------------

// Binds a mesh object's vertices to bones: weights(v) returns up to
// maxInfluences (bone index, weight) pairs for vertex v of the mesh.
void bindSkin(MeshObject* object, const MeshData& mesh, const std::vector<SceneObject*>& bones,
              int maxInfluences, const std::function<std::vector<std::pair<int, float>>(int v)>& weights);

// ---- Framing -----------------------------------------------------------------

struct ScreenPoint {
    bool inFront = false; // beyond the camera's near plane
    float x = 0, y = 0;   // -1..1 across the view, as shown (after the view's mirroring)
};

// Where p lands in the view of camera c; aspect is the view's height / width.
ScreenPoint project(const Camera& c, const Vec3& p, float aspect);
// World positions of a mesh object's vertices as it is drawn now: a skin is
// first deformed by its bones' current pose.
std::vector<Vec3> drawnVertices(MeshObject& m);

struct ScreenBounds {
    bool inFront = true; // every point
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
};
ScreenBounds screenBounds(const Camera& c, const std::vector<Vec3>& points, float aspect);

// ---- The six scenes ---------------------------------------------------------

// Each builds its scene from scratch (seeding the generator itself).
std::unique_ptr<Scene> buildIntroScene();     // alv_scene03.sce
std::unique_ptr<Scene> buildDataScene();      // data_scenen.sce
std::unique_ptr<Scene> buildPortraitScene();  // test03.sce
std::unique_ptr<Scene> buildFlowersScene();   // Blommor.sce
std::unique_ptr<Scene> buildTerminalScene();  // boxar.sce
std::unique_ptr<Scene> buildGreetingsScene(); // alv_scene4.sce

// ---- Figures (people at the party) ------------------------------------------

struct FigureStyle {
    Look shirt, trousers, skin, hair, shoes;
    bool seated = true;
    bool glasses = false;
    float height = 1; // scale of the whole figure
};

// Handles of a built figure, for animation and camera aiming.
struct Figure {
    SceneObject* root = nullptr;
    SceneObject* head = nullptr;   // pivot at the neck
    SceneObject* upperArm[2] = {}; // bones, left and right
    SceneObject* foreArm[2] = {};
    Vec3 headWorld;  // rest position of the head's centre
    Vec3 handsWorld; // rest position between the hands
};

// A stylised person (about 70 units standing) facing -Z in its own frame,
// hands reaching forward to a desk or keyboard at handHeight, with skinned
// arms (two bones each). `prefix` names the objects ("coder01" gives
// "coder01.head", ...).
Figure buildFigure(SceneBuild& s, SceneObject* parent, const std::string& prefix, const FigureStyle& style,
                   const Mat4& place, float handHeight, float handReach);
// Typing: small quick strokes of the forearms, alternating hands, and a
// slight head movement, between t0 and t1.
void animateTyping(Figure& f, float t0, float t1, float strokePeriod, float strength, uint32_t seed);
// Head nods at the given period (one nod per beat).
void animateNod(Figure& f, float t0, float t1, float period, float amplitude);

} // namespace scenegen
