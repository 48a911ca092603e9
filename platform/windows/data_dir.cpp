// Finding the show's data on Windows: the three files gfx.dat, sce.dat and
// music.wav side by side, in the working directory, else in the folder of
// the program file (where the zip puts them, for a show started from a
// shortcut or another folder).
#include "platform/platform.h"
#include "platform/windows/windows_local.h"

#include <string>
#include <vector>

namespace {

const char* const kShowDataFiles[] = {"gfx.dat", "sce.dat", "music.wav"};
constexpr int kAllShowData = int(sizeof kShowDataFiles / sizeof kShowDataFiles[0]);

// How many of the three files dir holds ("" : the working directory).
int showDataCount(const std::string& dir) {
    int count = 0;
    for (const char* name : kShowDataFiles) {
        const std::string path = dir.empty() ? std::string(name) : dir + "\\" + name;
        const DWORD attributes = GetFileAttributesW(widen(path.c_str()).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) count++;
    }
    return count;
}

// The folder of the running program, UTF-8; "" when the system will not say.
std::string programFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) break;
        buffer.resize(buffer.size() * 2); // the name was cut
    }
    std::wstring program(buffer.data());
    const size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : narrow(program.substr(0, slash).c_str());
}

} // namespace

int32_t findShowData(const char* buildDataDir, const char* installDataDir) {
    const int here = showDataCount(std::string());
    if (here == kAllShowData) return SHOW_DATA_HERE;
    if (here > 0) return SHOW_DATA_PARTIAL;
    for (const char* dir : {buildDataDir, installDataDir}) {
        if (!dir || !*dir || showDataCount(dir) != kAllShowData) continue;
        if (SetCurrentDirectoryW(widen(dir).c_str())) return SHOW_DATA_HERE;
    }
    return SHOW_DATA_NONE;
}

int32_t findShowData() {
    const std::string folder = programFolder();
    return findShowData(folder.c_str(), nullptr);
}
