// Finding the show's data: the three files gfx.dat, sce.dat and music.wav
// side by side. The show reads them from its working directory; a show
// started elsewhere changes into its build's data folder, or once
// installed into the installed one.
#include "platform/platform.h"

#include <filesystem>
#include <system_error>

// Absolute paths compiled in by the build; empty when unknown.
#ifndef PLINTH_BUILD_DATA_DIR
#define PLINTH_BUILD_DATA_DIR ""
#endif
#ifndef PLINTH_INSTALL_DATA_DIR
#define PLINTH_INSTALL_DATA_DIR ""
#endif

namespace fs = std::filesystem;

namespace {

const char* const kShowDataFiles[] = {"gfx.dat", "sce.dat", "music.wav"};

bool holdsShowData(const fs::path& dir) {
    std::error_code ec;
    for (const char* name : kShowDataFiles)
        if (!fs::is_regular_file(dir / name, ec)) return false;
    return true;
}

} // namespace

int32_t findShowData(const char* buildDataDir, const char* installDataDir) {
    std::error_code ec;
    if (holdsShowData(fs::current_path(ec))) return 0;
    for (const char* dir : {buildDataDir, installDataDir}) {
        if (!dir || !*dir || !holdsShowData(dir)) continue;
        fs::current_path(dir, ec);
        if (!ec) return 0;
    }
    return -1;
}

int32_t findShowData() { return findShowData(PLINTH_BUILD_DATA_DIR, PLINTH_INSTALL_DATA_DIR); }
