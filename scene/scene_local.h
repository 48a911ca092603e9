// Helpers shared by the scene loader and writer.
#pragma once

#include "scene/scene.h"

#include <string>
#include <unordered_map>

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

// The scene format's type keyword of a type code, or null for a code the
// format can't carry (the root, effect objects with their own codes).
const char* sceneTypeName(int typeCode);
