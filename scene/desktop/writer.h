// The .sce writer, for the tools that make and check scene files (Linux
// builds only: the show itself only reads scenes).
#pragma once

#include "scene/object.h"

#include <string>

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
