// Loading .sce scene files.
#pragma once

#include "scene/object.h"

#include <memory>
#include <string>

// Loads a .sce file (any path openStream reads, archive members included).
// Returns none when the path can't be opened, the first token isn't
// "RootObject", or the file breaks the format's limits (an index out of
// range, a negative or impossible count, nesting deeper than 256, links
// that loop); then `error` (when given) receives "FILE: token N: PROBLEM".
// A file that just ends early loads: the missing tokens read as 0. Once the
// file has parsed, attachSceneTextures gives its materials their textures.
std::unique_ptr<Scene> loadScene(const char* path, std::string* error = nullptr);

// Points every material that names a texture at the texture sets' GL_RGB
// and GL_LUMINANCE forms of that image (made at the first request; 0 for a
// name no set holds). Main thread, GL context current.
void attachSceneTextures(Scene& scene);
