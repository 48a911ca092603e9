// Fuzzes archive look-up, member reading, listings and the recursive walk
// through archive directories with changeDirectory.
//
// Every member open costs a dozen system calls, which dominate the cost of
// a run: the walk opens at most kMaxVisits members and directories.
#include "data/data.h"
#include "memory_file.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxInput = 8192;
constexpr int kMaxDepth = 8;
constexpr int kMaxVisits = 12; // directories and files the walk opens per input

const std::string& startDirectory() {
    static const std::string cwd = [] {
        std::vector<char> buf(4096);
        return std::string(getcwd(buf.data(), buf.size()) ? buf.data() : "/");
    }();
    return cwd;
}

// Reads a member to its end (at most 1 MB: an LZSS member expands up to
// nine-fold), then seeks from both ends.
void readMember(const std::string& path) {
    std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READ));
    if (!s) return;
    static uint8_t buf[4096];
    int32_t total = 0, n;
    while ((n = s->read(buf, sizeof buf)) > 0 && total < (1 << 20)) total += n;
    s->seek(3, 0);
    s->getc();
    s->seek(-2, 2);
    s->getc();
    if (s->tell() < 0) std::abort();
}

// The texture loader's walk: list, read the files, change into each
// sub-directory by its bare name, come back.
void walk(const char* path, int depth, int& visits) {
    if (depth > kMaxDepth || --visits < 0) return;
    DirectoryListing l;
    if (l.openListing(path) != 0) return;
    std::vector<std::string> dirs, files;
    do (l.attributes & ATTR_DIRECTORY ? dirs : files).push_back(l.name);
    while (l.nextEntry() == 0);
    std::string back = currentDirectory();
    if (changeDirectory(path) != 0) return;
    for (const std::string& f : files)
        if (--visits >= 0) readMember(f);
    for (const std::string& d : dirs) {
        // A name such as "/" would lead the walk out of the archive and
        // over the real file system.
        if (d.empty() || d[0] == '/' || (d.size() > 1 && d[1] == ':')) continue;
        walk(d.c_str(), depth + 1, visits);
    }
    if (changeDirectory(back.c_str()) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const std::string& start = startDirectory();
    static MemoryFile file;
    file.assign(data, size);
    const std::string& path = file.path();

    // Look-up alone, over one stream: separators, a trailing separator, and
    // names at and beyond the 24-character limit.
    static const char* members[] = {"", "a/b", "a\\b\\c/", "abcdefghijklmnopqrstuvwxy"};
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READ));
        if (!s) std::abort();
        ArchiveTrailer t;
        ArchiveEntry e;
        for (const char* m : members) {
            int r = findMember(s.get(), m, &t, &e);
            if (r < -1 || r > 1) std::abort();
        }
    }
    int visits = kMaxVisits;
    walk((path + "|").c_str(), 0, visits);
    // The walk must leave the current directory as it found it.
    if (currentDirectory() != start) std::abort();
    return 0;
}
