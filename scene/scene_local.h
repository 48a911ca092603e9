// Helpers shared by the scene folder's own files: the loader's and the
// writer's, and what drawing keeps of a mesh.
#pragma once

#include "scene/draw.h"
#include "scene/load.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Stream;

// Reads the next token with the stream's getc: spaces and line feeds
// skipped; "quoted" tokens keep spaces and line feeds; an unquoted token
// ends at a space (consumed) or the end; at most 259 characters. The result
// lives in one shared 260-byte buffer that every call overwrites.
const char* readToken(Stream* stream);

// Numbers in scene files, read as atoi and atof read them in the C
// locale, whatever locale the process runs in: leading blanks, a sign, then
// the longest prefix that is a number ("1.5abc" is 1.5); 0 when none is.
// sceneInt saturates at int's limits. sceneFloat reads decimal and "0x"
// hexadecimal numbers, "inf", "infinity" and "nan" (any case) as strtod
// does, to the same bits; out of double's range it gives infinity or zero
// as strtod does; a NaN's "(...)" payload is not kept.
int sceneInt(const char* text);
float sceneFloat(const char* text);

// Deepest object nesting a file may hold (the root's children are depth 1).
constexpr int kMaxSceneDepth = 256;
// Largest skin table (vertices times maxInfluences) a file may ask for.
constexpr long long kMaxSkinTableEntries = 1ll << 24;
// nodeWorldMatrix recurses through parents, paths and targets and caches
// nothing. A file whose links would make one call recurse deeper than
// kMaxLinkDepth, or make more than kMaxLinkCalls calls in all, is refused.
constexpr int kMaxLinkDepth = 1024;
constexpr long long kMaxLinkCalls = 4096;

// Checks the linked tree under root for path, target and parent links that
// loop or chain too deep or too wide (see above). On failure returns false,
// names the problem and the object at fault.
bool checkSceneLinks(SceneObject* root, std::string& problem, SceneObject*& culprit);

// The first object of the subtree in pre-order with each id, as findById
// would find it; negative ids are left out.
std::unordered_map<int, SceneObject*> firstObjectById(SceneObject* root);

// What drawMeshData keeps of a mesh (MeshDrawCacheSlot): one set of indexed
// arrays in buffer objects for each MAT_FACETED value. Not copyable; the
// slot's copies start empty.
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
};
