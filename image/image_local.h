// Shared by the image module's own files: keeping the texture record (see
// image.h) up to date as textures are made, bound and deleted.
#pragma once

#include "image/image.h"

// Drops the record of a deleted texture; the bound handle becomes 0 when it
// was the one deleted, as in OpenGL.
void forgetTexture(uint32_t handle);
void noteBoundTexture(uint32_t handle);
