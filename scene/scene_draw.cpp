// Scene drawing: camera set-up with the frustum planes, the eight light
// slots, materials, skin deformation, and the mesh objects' culled drawing.
#include "scene/scene_local.h"

#include "framework/framework.h"
#include "framework/present.h"
#include "image/image.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

Light* lightSlots[kLightSlots] = {};
Material defaultMaterial;
const Material* currentMaterial = &defaultMaterial;
Camera defaultCamera;
SceneView sceneView = {&defaultCamera};

namespace {

constexpr float kDegreesToRadians = 0.017453289f;
constexpr float kCullEpsilon = -1.1920929e-7f; // -2^-23: a corner just on a plane counts as inside

void sendLightColor(GLenum light, GLenum name, const Color4& c, float intensity) {
    const Color4 f = filterColor(*sceneView.camera, c);
    const GLfloat v[4] = {f.r * intensity, f.g * intensity, f.b * intensity, f.a * intensity};
    glLightfv(light, name, v);
}

void sendMaterialColor(GLenum face, GLenum name, const Color4& c) {
    const Color4 f = filterColor(*sceneView.camera, c);
    const GLfloat v[4] = {f.r, f.g, f.b, f.a};
    glMaterialfv(face, name, v);
}

// True when every corner of the box lies outside one of the camera's planes.
bool outsideFrustum(const Camera& camera, const Mat4& modelView, const Vec3& lo, const Vec3& hi) {
    Vec3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = transformPoint(modelView, Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
    for (const Vec4& plane : camera.frustumPlanes) {
        const Vec3 n = plane.xyz();
        bool allOutside = true;
        for (const Vec3& corner : corners) {
            if (dot(n, corner) - plane.w >= kCullEpsilon) {
                allOutside = false;
                break;
            }
        }
        if (allOutside) return true;
    }
    return false;
}

} // namespace

void loadCamera(Camera& c, float ratio) {
    sceneView.camera = &c;

    const float a = c.fov * 0.5f * kDegreesToRadians; // horizontal half angle
    const float xExt = fastSin(a) / fastCos(a) * c.nearPlane;
    const float yExt = xExt * ratio;
    const float b = float(std::atan(double(yExt / c.nearPlane))); // vertical half angle

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-xExt, xExt, -yExt, yExt, c.nearPlane, c.farPlane);
    glMatrixMode(GL_MODELVIEW);

    // Eye x = camera X, eye y = camera Z (up), eye z = camera Y, so the view
    // runs along the camera's -Y. Exchanging Y and Z mirrors.
    const Mat4 world = c.worldMatrix();
    const Vec3 X = world.axis(0), Y = world.axis(1), Z = world.axis(2), P = world.axis(3);
    c.viewMatrix = fromRows(X.x, X.y, X.z, -dot(X, P), Z.x, Z.y, Z.z, -dot(Z, P), Y.x, Y.y, Y.z, -dot(Y, P), 0,
                            0, 0, 1);

    const float sinA = fastSin(a), cosA = fastCos(a);
    const float sinB = fastSin(b), cosB = fastCos(b);
    c.frustumPlanes[0] = Vec4(-cosA, 0, -sinA, 0);
    c.frustumPlanes[1] = Vec4(cosA, 0, -sinA, 0);
    c.frustumPlanes[2] = Vec4(0, -cosB, -sinB, 0);
    c.frustumPlanes[3] = Vec4(0, cosB, -sinB, 0);
    c.frustumPlanes[4] = Vec4(0, 0, -1, c.nearPlane);
    c.frustumPlanes[5] = Vec4(0, 0, 1, -c.farPlane);

    glLoadMatrixf(c.viewMatrix.data());
}

Color4 filterColor(const Camera& camera, const Color4& c) {
    float r = c.r, g = c.g, b = c.b;
    if (camera.colorMode == GL_LUMINANCE) {
        const float grey = 0.299f * r + 0.587f * g + 0.114f * b;
        r = g = b = grey;
    }
    return Color4(camera.colorOffset.x + camera.colorFactor.x * r, camera.colorOffset.y + camera.colorFactor.y * g,
                  camera.colorOffset.z + camera.colorFactor.z * b, c.a);
}

// ---- Lights ---------------------------------------------------------------

void registerLights(SceneObject* object) {
    if (!object) return;
    if (object->typeCode() == TYPE_LIGHT && assignLightSlot(static_cast<Light*>(object), -1) == -1) return;
    for (auto& child : object->children) registerLights(child.get());
}

int assignLightSlot(Light* light, int slot) {
    if (slot == -1) {
        for (int i = 0; i < kLightSlots; ++i) {
            if (!lightSlots[i]) {
                lightSlots[i] = light;
                return i;
            }
        }
        return -1;
    }
    if (slot < 0 || slot >= kLightSlots) return -1;
    lightSlots[slot] = light;
    glDisable(GLenum(GL_LIGHT0 + slot));
    return slot;
}

void clearLightSlots() {
    for (int i = 0; i < kLightSlots; ++i) {
        lightSlots[i] = nullptr;
        glDisable(GLenum(GL_LIGHT0 + i));
    }
}

void setupLight(int slot) {
    if (slot < 0 || slot >= kLightSlots || !lightSlots[slot]) return;
    const Light& light = *lightSlots[slot];
    const GLenum id = GLenum(GL_LIGHT0 + slot);
    const Mat4 world = light.worldMatrix();

    if (light.kind != 0) {
        const Vec3 p = world.axis(3);
        const Vec3 d = -world.axis(1);
        const GLfloat position[4] = {p.x, p.y, p.z, 1};
        const GLfloat direction[3] = {d.x, d.y, d.z};
        glLightfv(id, GL_POSITION, position);
        glLightfv(id, GL_SPOT_DIRECTION, direction);
        glLightf(id, GL_SPOT_EXPONENT, light.spotExponent);
        glLightf(id, GL_SPOT_CUTOFF, light.spotCutoff);
    } else {
        // Towards the light: it shines along its own -Y axis.
        const Vec3 y = world.axis(1);
        const GLfloat position[4] = {y.x, y.y, y.z, 0};
        glLightfv(id, GL_POSITION, position);
    }

    sendLightColor(id, GL_AMBIENT, light.ambient, light.intensity);
    sendLightColor(id, GL_DIFFUSE, light.diffuse, light.intensity);
    sendLightColor(id, GL_SPECULAR, light.specular, light.intensity);
    glLightf(id, GL_CONSTANT_ATTENUATION, light.constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, light.linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, light.quadraticAttenuation);

    if (light.flags & FLAG_UPDATE)
        glEnable(id);
    else
        glDisable(id);
}

void setupLights() {
    for (int i = 0; i < kLightSlots; ++i) setupLight(i);
}

// ---- Materials and meshes -------------------------------------------------

void applyMaterial(const Material* material) {
    const Material& m = material ? *material : defaultMaterial;
    currentMaterial = &m;

    GLenum face = GL_FRONT;
    if (m.flags & MAT_TWO_SIDED) {
        glDisable(GL_CULL_FACE);
        face = GL_FRONT_AND_BACK;
    } else {
        glEnable(GL_CULL_FACE);
    }

    // Transparent faces blend with whatever function is in force and keep
    // the depth buffer as it is.
    if (m.flags & MAT_TRANSPARENT) {
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
    } else {
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    const Color4 diffuse = filterColor(*sceneView.camera, m.diffuse);
    glColor4f(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
    sendMaterialColor(face, GL_AMBIENT, m.ambient);
    sendMaterialColor(face, GL_DIFFUSE, m.diffuse);
    sendMaterialColor(face, GL_SPECULAR, m.specular);
    sendMaterialColor(face, GL_EMISSION, m.emission);
    glMaterialf(face, GL_SHININESS, m.shininess);

    bindTexture(sceneView.camera->colorMode == GL_LUMINANCE ? &m.textureLuminance : &m.textureRgb);

    if (m.texGenMode != 0) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GLint(m.texGenMode));
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GLint(m.texGenMode));
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

namespace {

constexpr uint32_t kNoCopy = ~uint32_t(0);

// Vertex arrays for one mesh, built as drawMeshData describes. Scratch:
// grows to the largest mesh built, then stays; drawing runs on the main
// thread only.
struct IndexedArrays {
    std::vector<GLfloat> positions; // 3 per array vertex
    std::vector<GLfloat> normals;   // 3 per array vertex
    std::vector<GLfloat> uvs;       // 2 per array vertex
    std::vector<uint32_t> corners;  // per array vertex: face index * 3 + corner
    std::vector<uint32_t> indices;  // 3 per triangle
    std::vector<uint32_t> lastCopy; // per mesh vertex: its newest array vertex, or kNoCopy

    void clear(size_t meshVertices) {
        positions.clear();
        normals.clear();
        uvs.clear();
        corners.clear();
        indices.clear();
        lastCopy.assign(meshVertices, kNoCopy);
    }

    // The array vertex for a corner: the mesh vertex's newest copy when it
    // carries the same coordinates and normal, else a new one.
    uint32_t corner(size_t vertex, const Vec3& position, const Vec3& normal, const float uv[2],
                    uint32_t from) {
        const GLfloat n[3] = {normal.x, normal.y, normal.z};
        const uint32_t copy = lastCopy[vertex];
        if (copy != kNoCopy && std::memcmp(&uvs[size_t(copy) * 2], uv, 2 * sizeof(GLfloat)) == 0 &&
            std::memcmp(&normals[size_t(copy) * 3], n, sizeof n) == 0)
            return copy;
        const uint32_t made = uint32_t(uvs.size() / 2);
        positions.insert(positions.end(), {position.x, position.y, position.z});
        normals.insert(normals.end(), n, n + 3);
        uvs.insert(uvs.end(), uv, uv + 2);
        corners.push_back(from);
        lastCopy[vertex] = made;
        return made;
    }
};
IndexedArrays indexedArrays;

bool cornersInRange(const Face& f, size_t count) {
    return size_t(unsigned(f.a)) < count && size_t(unsigned(f.b)) < count && size_t(unsigned(f.c)) < count;
}

int cornerVertex(const Face& f, uint32_t k) { return k == 0 ? f.a : k == 1 ? f.b : f.c; }

void buildArrays(const MeshData& mesh, bool faceted, size_t normalCount, MeshDrawCache::Arrays& out) {
    IndexedArrays& arrays = indexedArrays;
    arrays.clear(mesh.positions.size());
    int triangles = 0;
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face& f = mesh.faces[i];
        if (!cornersInRange(f, normalCount)) continue;
        ++triangles;
        const float* uvs[3] = {f.uvA, f.uvB, f.uvC};
        for (uint32_t k = 0; k < 3; ++k) {
            const size_t v = size_t(cornerVertex(f, k));
            arrays.indices.push_back(arrays.corner(v, mesh.positions[v], faceted ? f.normal : mesh.normals[v],
                                                   uvs[k], uint32_t(i * 3 + k)));
        }
    }
    out.built = true;
    out.corners = arrays.corners;
    out.triangles = triangles;
    out.revision = mesh.vertexRevision;
    out.faceCount = mesh.faces.size();
    out.positionCount = mesh.positions.size();
    out.normalCount = mesh.normals.size();
    out.buffers.setShape(arrays.uvs.data(), arrays.corners.size(), arrays.indices.data(),
                         arrays.indices.size());
    out.buffers.setVertices(arrays.positions.data(), arrays.normals.data(), false);
}

// The positions and normals of built arrays, read again from the corners
// they were made from: what building them again would give, since which
// corners share an array vertex depends on the faces alone.
void sendVerticesAgain(const MeshData& mesh, bool faceted, MeshDrawCache::Arrays& a) {
    std::vector<GLfloat>& positions = indexedArrays.positions;
    std::vector<GLfloat>& normals = indexedArrays.normals;
    positions.clear();
    normals.clear();
    for (uint32_t from : a.corners) {
        const Face& f = mesh.faces[from / 3];
        const size_t v = size_t(cornerVertex(f, from % 3));
        const Vec3& p = mesh.positions[v];
        const Vec3& n = faceted ? f.normal : mesh.normals[v];
        positions.insert(positions.end(), {p.x, p.y, p.z});
        normals.insert(normals.end(), {n.x, n.y, n.z});
    }
    a.revision = mesh.vertexRevision;
    a.buffers.setVertices(positions.data(), normals.data(), true);
}

} // namespace

void drawMeshData(const MeshData& mesh) {
    const bool faceted = currentMaterial->flags & MAT_FACETED;
    const size_t vertexCount = mesh.positions.size();
    // A face whose corner lies outside the vertex arrays is skipped; the
    // loader refuses such files, so only a mesh built by code can have one.
    const size_t normalCount = faceted ? vertexCount : std::min(vertexCount, mesh.normals.size());

    if (currentMaterial->flags & MAT_WIREFRAME) {
        // One line strip through every corner in face order.
        glBegin(GL_LINE_STRIP);
        for (const Face& f : mesh.faces) {
            if (!cornersInRange(f, normalCount)) continue;
            ++trianglesDrawn;
            const int corners[3] = {f.a, f.b, f.c};
            const float* uvs[3] = {f.uvA, f.uvB, f.uvC};
            if (faceted) glNormal3f(f.normal.x, f.normal.y, f.normal.z);
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = mesh.positions[size_t(corners[k])];
                glTexCoord2f(uvs[k][0], uvs[k][1]);
                if (!faceted) {
                    const Vec3& n = mesh.normals[size_t(corners[k])];
                    glNormal3f(n.x, n.y, n.z);
                }
                glVertex3f(p.x, p.y, p.z);
            }
        }
        glEnd();
        return;
    }

    MeshDrawCache& cache = mesh.drawCache.get();
    MeshDrawCache::Arrays& arrays = faceted ? cache.faceted : cache.smooth;
    const bool stale = !arrays.built || arrays.faceCount != mesh.faces.size() ||
                       arrays.positionCount != vertexCount || arrays.normalCount != mesh.normals.size() ||
                       (arrays.buffers.indexCount != 0 && arrays.buffers.context != currentGlContext());
    if (stale)
        buildArrays(mesh, faceted, normalCount, arrays);
    else if (arrays.revision != mesh.vertexRevision)
        sendVerticesAgain(mesh, faceted, arrays);
    trianglesDrawn += arrays.triangles;
    arrays.buffers.draw();
}

void deformSkin(SkinData& skin, const MeshData& mesh) {
    const int vertexCount = mesh.vertexCount();
    if (skin.faceCount() != mesh.faceCount() || skin.vertexCount() != vertexCount) return;
    // Tables that don't cover every vertex come only from code; the loader
    // refuses such files. Leave the deformed copy as it is.
    const size_t stride = size_t(skin.maxInfluences > 0 ? skin.maxInfluences : 0);
    if (mesh.normals.size() != size_t(vertexCount) || skin.influenceCounts.size() < size_t(vertexCount) ||
        skin.weights.size() < stride * size_t(vertexCount) ||
        skin.boneIndices.size() < stride * size_t(vertexCount))
        return;

    // Grows to the largest bone count seen and stays: skins are deformed
    // every frame, and drawing runs on the main thread only.
    static std::vector<Mat4> normalMatrices;
    if (normalMatrices.size() < skin.bones.size()) normalMatrices.resize(skin.bones.size());
    const Mat4 meshBindInverse = orthoInverse(skin.meshBindMatrix);
    for (size_t i = 0; i < skin.bones.size(); ++i) {
        Bone& bone = skin.bones[i];
        const Mat4 boneWorld = bone.object ? bone.object->worldMatrix() : bone.bindMatrix;
        bone.skinMatrix =
            product(product(product(meshBindInverse, boneWorld), orthoInverse(bone.bindMatrix)), skin.meshBindMatrix);
        normalMatrices[i] = rotationPart(bone.skinMatrix);
    }

    skin.faces = mesh.faces;
    skin.normals.resize(size_t(vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        Vec3 position(0, 0, 0), normal(0, 0, 0);
        const int influences = std::min(skin.influenceCounts[size_t(v)], skin.maxInfluences);
        for (int j = 0; j < influences; ++j) {
            const size_t k = size_t(v) * stride + size_t(j);
            const int boneIndex = skin.boneIndices[k];
            if (boneIndex < 0 || boneIndex >= skin.boneCount()) continue;
            const float w = skin.weights[k];
            position += transformPoint(skin.bones[size_t(boneIndex)].skinMatrix, mesh.positions[size_t(v)]) * w;
            normal += transformPoint(normalMatrices[size_t(boneIndex)], mesh.normals[size_t(v)]) * w;
        }
        skin.positions[size_t(v)] = position;
        skin.normals[size_t(v)] = normal; // not renormalised: GL_NORMALIZE does it
    }
    ++skin.vertexRevision;
}

void MeshObject::draw(int pass, int options) {
    if (!(flags & FLAG_DRAW)) return;
    for (auto& child : children) child->draw(pass, options);

    const bool transparent = material && (material->flags & MAT_TRANSPARENT);
    const bool inThisPass = pass == 0 ? !transparent : pass == 1 && transparent;
    if (!inThisPass) return;

    const MeshData* mesh = meshData;
    if (skin) {
        if (!(options & 1) && meshData) deformSkin(*skin, *meshData);
        computeBounds();
        mesh = skin.get();
    }
    if (!mesh) return;

    const Camera& camera = *sceneView.camera;
    const Mat4 modelView = product(camera.viewMatrix, worldMatrix());
    if (outsideFrustum(camera, modelView, boundsMin, boundsMax)) return;

    // The view matrix mirrors, so an unmirrored object has a negative
    // determinant here; a mirrored one turns its faces round.
    const Vec3 X = modelView.axis(0), Y = modelView.axis(1), Z = modelView.axis(2);
    if (dot(cross(Z, Y), X) < 0) glCullFace(GL_FRONT);

    applyMaterial(material);
    glPushMatrix();
    glLoadMatrixf(modelView.data());
    if (currentMaterial->texGenMode != 0) {
        // Generated coordinates span about one texture across the box.
        const float s = 1 / length(transformPoint(scalePart(modelView), boundsMax - boundsMin));
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glScalef(s, s, s);
        drawMeshData(*mesh);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    } else {
        drawMeshData(*mesh);
    }
    glPopMatrix();
    glCullFace(GL_BACK);
    ++meshesDrawn;
}
