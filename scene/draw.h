// Scene drawing: the view it draws through, cameras, the eight light slots,
// materials, meshes in GL buffer objects and skin deformation. Main
// thread, GL context current.
//
// Scene drawing reads nothing of the layers above it: the view (camera)
// that render's setupCamera chooses reaches it through sceneView, and the
// viewport's shape through loadCamera's aspect ratio.
#pragma once

#include "scene/object.h"

#include <cstddef>
#include <cstdint>

// ---- The view -------------------------------------------------------------

// What scene drawing draws through. Its camera's view matrix and frustum
// planes place and cull meshes, and its colour mode and filter shape every
// colour and texture sent; never null.
struct SceneView {
    Camera* camera;
};
extern SceneView sceneView; // starts on defaultCamera
extern Camera defaultCamera;

// Projection (glFrustum from the camera's horizontal field of view, with
// aspectRatio = height / width of the viewport), view matrix, frustum
// planes and modelview for camera, which becomes sceneView's camera.
void loadCamera(Camera& camera, float aspectRatio);

// The colour filter of a camera: offset + factor * colour per channel
// (after conversion to grey when its colorMode is GL_LUMINANCE); alpha
// passes unchanged; nothing is clamped.
Color4 filterColor(const Camera& camera, const Color4& c);

// ---- Lights and materials -------------------------------------------------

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

constexpr int kLightSlots = 8;
extern Light* lightSlots[kLightSlots]; // slot i drives GL_LIGHT0 + i
extern const Material* currentMaterial;
extern Material defaultMaterial;

// ---- Meshes ---------------------------------------------------------------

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
