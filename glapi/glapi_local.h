// Shared by the table's own files.
#pragma once

#include "glapi/glapi.h"

extern const GlApi kLegacyGl; // the driver's functions, as linked
