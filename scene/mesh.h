// The scene's records: materials, triangle meshes, skins and splines.
// Plain data, shared by the objects that point into a Scene's arrays.
#pragma once

#include "scene/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SceneObject;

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
    // Points textureRgb and textureLuminance at the texture sets' image of
    // that name (image/image.h) in each form, 0 for a form they lack; both
    // 0 for a null or empty name. The sets keep owning the textures.
    void useTexture(const char* imageName);
};

struct MeshDrawCache; // scene drawing's own record of it

// What drawMeshData keeps of a mesh from one draw to the next: its indexed
// arrays in GL buffer objects, built at the first draw. A cache, not part
// of the mesh's value: a copied mesh starts without one, and a mesh
// assigned to drops its own. Main thread.
class MeshDrawCacheSlot {
public:
    MeshDrawCacheSlot();
    MeshDrawCacheSlot(const MeshDrawCacheSlot&);
    MeshDrawCacheSlot& operator=(const MeshDrawCacheSlot&);
    MeshDrawCacheSlot(MeshDrawCacheSlot&&) noexcept;
    MeshDrawCacheSlot& operator=(MeshDrawCacheSlot&&) noexcept;
    ~MeshDrawCacheSlot();
    // Deletes the buffers; the next draw builds again.
    void release();
    bool empty() const; // nothing built since the last release
    MeshDrawCache& get(); // made empty at the first call

private:
    std::unique_ptr<MeshDrawCache> cache_;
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
    mutable MeshDrawCacheSlot drawCache; // filled by drawMeshData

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
