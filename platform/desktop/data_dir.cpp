// Finding the show's data: the three files gfx.dat, sce.dat and music.wav
// side by side. The show reads them from its working directory; a show
// started from a folder that holds none of them changes into its data
// folder, which is found relative to the program file itself, so that no
// absolute path is compiled in:
// - an uninstalled program, in a build tree (marked by kBuildTreeMarker
//   next to it), uses the build's data folder;
// - an installed one uses PREFIX/share/plinthador beside PREFIX/bin.
#include "platform/platform.h"

#include <filesystem>
#include <system_error>

// Folders relative to the program's own folder; set by the build.
#ifndef PLINTH_BUILD_DATA_RELATIVE
#define PLINTH_BUILD_DATA_RELATIVE "../data"
#endif
#ifndef PLINTH_INSTALL_DATA_RELATIVE
#define PLINTH_INSTALL_DATA_RELATIVE "../share/plinthador"
#endif

namespace fs = std::filesystem;

namespace {

const char* const kShowDataFiles[] = {"gfx.dat", "sce.dat", "music.wav"};

// An empty file that the build writes next to the programs it makes; it is
// never installed.
const char* const kBuildTreeMarker = "plinthador-build-tree";

// How many of the three files dir holds.
int showDataCount(const fs::path& dir) {
    std::error_code ec;
    int count = 0;
    for (const char* name : kShowDataFiles)
        if (fs::is_regular_file(dir / name, ec)) count++;
    return count;
}

constexpr int kAllShowData = int(sizeof kShowDataFiles / sizeof kShowDataFiles[0]);

} // namespace

int32_t findShowData(const char* buildDataDir, const char* installDataDir) {
    std::error_code ec;
    const int here = showDataCount(fs::current_path(ec));
    if (here == kAllShowData) return SHOW_DATA_HERE;
    if (here > 0) return SHOW_DATA_PARTIAL;
    for (const char* dir : {buildDataDir, installDataDir}) {
        if (!dir || !*dir || showDataCount(dir) != kAllShowData) continue;
        fs::current_path(dir, ec);
        if (!ec) return SHOW_DATA_HERE;
    }
    return SHOW_DATA_NONE;
}

int32_t findShowData() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return findShowData(nullptr, nullptr);
    const fs::path bin = program.parent_path();
    std::string buildData;
    if (fs::is_regular_file(bin / kBuildTreeMarker, ec))
        buildData = (bin / PLINTH_BUILD_DATA_RELATIVE).lexically_normal().string();
    const std::string installData = (bin / PLINTH_INSTALL_DATA_RELATIVE).lexically_normal().string();
    return findShowData(buildData.c_str(), installData.c_str());
}
