#include "gles/gles.h"

bool startGles(GlesFlavor, GlProcLoader, GlApi&, std::string* error) {
    if (error) *error = "not built";
    return false;
}
void stopGles() {}
int32_t glesUnsupportedCount() { return 0; }
int32_t glesProgramCount() { return 0; }
