// Rippling water: a damped wave simulation on two height fields, drawn as a
// grid of quads with the image laid over it once.
#include "effects/effects.h"

#include "glapi/glapi.h"

#include <algorithm>
#include <utility>

namespace {

size_t cellCount(int32_t a, int32_t b) { return size_t(std::max(a, 0)) * size_t(std::max(b, 0)); }

Vec3 unitNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
    Vec3 n = cross(b - a, c - a);
    normalize(n);
    return n;
}

} // namespace

WaterSurface::WaterSurface(const char* imageName, int32_t gridWidth_, int32_t gridHeight_,
                           int32_t cellDivisions_, float damping_, uint32_t texGenMode)
    : gridWidth(gridWidth_), gridHeight(gridHeight_), cellDivisions(cellDivisions_), damping(damping_) {
    material.flags = MAT_TRANSPARENT;
    material.ambient = Color4(0, 0, 0, 1);
    material.diffuse = Color4(0.2f, 0.2f, 0.8f, 1);
    material.specular = Color4(0.25f, 0.25f, 1, 1);
    material.emission = Color4(0, 0, 0, 1);
    material.shininess = 10;
    material.useTexture(imageName);
    material.texGenMode = texGenMode;

    const size_t cells = cellCount(simulationWidth(), simulationHeight());
    heights.assign(cells, 0.0f);
    previousHeights.assign(cells, 0.0f);
    normals.assign(cellCount(gridWidth, gridHeight), Vec3(0, 1, 0));
}

WaterSurface::~WaterSurface() = default;

void WaterSurface::animate(float time) {
    SceneObject::animate(time);

    const int32_t W = simulationWidth(), H = simulationHeight();
    const int32_t d = cellDivisions;
    // Fields resized or dimensions changed by hand: nothing safe to do.
    if (d < 1 || W < 1 || H < 1 || heights.size() != cellCount(W, H) ||
        previousHeights.size() != heights.size() || normals.size() != cellCount(gridWidth, gridHeight))
        return;

    std::swap(heights, previousHeights);
    std::vector<float>& current = previousHeights; // the latest state
    std::vector<float>& next = heights;            // still the state one step before
    auto at = [W](int32_t x, int32_t y) { return size_t(y) * size_t(W) + size_t(x); };

    // The edges copy their inner neighbours, so waves reflect there.
    for (int32_t x = 1; x <= W - 2; ++x) {
        current[at(x, 0)] = current[at(x, 1)];
        current[at(x, H - 1)] = current[at(x, H - 2)];
    }
    for (int32_t y = 1; y <= H - 2; ++y) {
        current[at(0, y)] = current[at(1, y)];
        current[at(W - 1, y)] = current[at(W - 2, y)];
    }

    for (int32_t y = 1; y <= H - 2; ++y) {
        for (int32_t x = 1; x <= W - 2; ++x) {
            float& h = next[at(x, y)];
            h = (current[at(x + 1, y)] + current[at(x - 1, y)] + current[at(x, y + 1)] +
                 current[at(x, y - 1)]) *
                    0.5f -
                h;
            h *= damping;
        }
    }

    std::fill(normals.begin(), normals.end(), Vec3(0, 0, 0));
    auto vertex = [this](int32_t q, int32_t r) -> Vec3& {
        return normals[size_t(r) * size_t(gridWidth) + size_t(q)];
    };
    for (int32_t r = 1; r < gridHeight; ++r) {
        const int32_t s = r * d;
        for (int32_t q = 1; q < gridWidth; ++q) {
            const int32_t c = q * d;
            const Vec3 A(float(q), next[at(c, s)], float(r));
            const Vec3 B(float(q - 1), next[at(c - d, s)], float(r));
            const Vec3 C(float(q), next[at(c, s - d)], float(r - 1));
            const Vec3 D(float(q - 1), next[at(c - d, s - d)], float(r - 1));
            const Vec3 f = unitNormal(A, C, B); // triangle A, C, B
            const Vec3 g = unitNormal(C, D, B); // triangle C, D, B
            vertex(q, r) += f;
            vertex(q - 1, r) += f + g;
            vertex(q, r - 1) += f + g;
            vertex(q - 1, r - 1) += g;
        }
    }
}

void WaterSurface::draw(int pass, int options) {
    SceneObject::draw(pass, options);

    const int32_t W = simulationWidth();
    const int32_t d = cellDivisions;
    if (d < 1 || W < 1 || heights.size() != cellCount(W, simulationHeight()) ||
        normals.size() != cellCount(gridWidth, gridHeight))
        return;

    const Mat4 modelView = product(currentCamera->viewMatrix, worldMatrix());
    applyMaterial(&material);
    glPushMatrix();
    glLoadMatrixf(modelView.data());

    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    if (material.texGenMode != 0) glScalef(1 / length(modelView.axis(0)), 1 / length(modelView.axis(1)), 1);
    // Integer grid coordinates span the image once.
    glScalef(1.0f / float(gridWidth), 1.0f / float(gridHeight), 1);

    // Coordinates and indices depend on the grid's size only, and stay in
    // their buffers until it changes. Each cell is the strip (q, r),
    // (q-1, r), (q, r-1), (q-1, r-1), sent as the strip's two triangles in
    // the order the strip makes them: the same pixels as a strip per cell,
    // in one batch for the whole surface.
    if (indexedWidth != gridWidth || indexedHeight != gridHeight) {
        indexedWidth = gridWidth;
        indexedHeight = gridHeight;
        std::vector<float> uvs;
        for (int32_t r = 0; r < gridHeight; ++r)
            for (int32_t q = 0; q < gridWidth; ++q) uvs.insert(uvs.end(), {float(q), float(r)});
        std::vector<uint32_t> indices;
        auto vertex = [this](int32_t q, int32_t r) { return uint32_t(r) * uint32_t(gridWidth) + uint32_t(q); };
        for (int32_t r = 1; r < gridHeight; ++r) {
            for (int32_t q = 1; q < gridWidth; ++q) {
                indices.insert(indices.end(), {vertex(q, r), vertex(q - 1, r), vertex(q, r - 1),
                                               vertex(q, r - 1), vertex(q - 1, r), vertex(q - 1, r - 1)});
            }
        }
        buffers.setShape(uvs.data(), cellCount(gridWidth, gridHeight), indices.data(), indices.size());
    }
    const float halfWidth = float(gridWidth) / 2;
    const float halfHeight = float(gridHeight) / 2;
    drawPositions.clear();
    for (int32_t r = 0; r < gridHeight; ++r) {
        for (int32_t q = 0; q < gridWidth; ++q) {
            const float h = heights[size_t(r * d) * size_t(W) + size_t(q * d)];
            drawPositions.insert(drawPositions.end(), {float(q) - halfWidth, h, float(r) - halfHeight});
        }
    }
    static_assert(sizeof(Vec3) == 3 * sizeof(float), "normals are sent as packed float triples");
    buffers.setVertices(drawPositions.data(), &normals.data()->x, true);
    buffers.draw();

    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
