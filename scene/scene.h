// The scene engine, whole: what most of its callers take. Each part has a
// header of its own for callers that need only it:
//   scene/math.h    vectors, matrices, the fast sine table
//   scene/track.h   animation tracks
//   scene/mesh.h    materials, meshes, skins, splines
//   scene/object.h  the object tree and its type codes
//   scene/load.h    the .sce loader
//   scene/draw.h    scene drawing (GL context current)
// The .sce writer is the tools' alone: scene/desktop/writer.h.
#pragma once

#include "scene/draw.h"
#include "scene/load.h"
#include "scene/math.h"
#include "scene/mesh.h"
#include "scene/object.h"
#include "scene/track.h"
