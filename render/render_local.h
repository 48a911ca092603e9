// Shared by render/'s own files.
#pragma once

#include "render/render.h"

// GL_RENDERER, or "unknown" when the driver gives none.
const char* rendererName();
