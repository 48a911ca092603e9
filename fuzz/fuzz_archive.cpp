// Fuzzes archive look-up, member reading, listings and the recursive walk
// through archive directories with changeDirectory.
#include "data/data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string archivePath() {
    static std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/fuzz-archive-" + std::to_string(getpid()) + ".dat";
    }();
    return path;
}

std::string startDirectory() {
    static std::string cwd = [] {
        char buf[4096];
        return std::string(getcwd(buf, sizeof buf) ? buf : "/");
    }();
    return cwd;
}

void readMember(const std::string& path) {
    std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READ));
    if (!s) return;
    static uint8_t buf[4096];
    int32_t total = 0, n;
    while ((n = s->read(buf, sizeof buf)) > 0 && total < (1 << 22)) total += n;
    s->seek(3, 0);
    s->getc();
    s->seek(-2, 2);
    s->getc();
    if (s->tell() < 0) abort();
}

// The texture loader's walk: list, read the files, change into each
// sub-directory by its bare name, come back.
int walk(const char* path) {
    DirectoryListing l;
    if (l.openListing(path) != 0) return 0;
    std::vector<std::string> dirs, files;
    do (l.attributes & ATTR_DIRECTORY ? dirs : files).push_back(l.name);
    while (l.nextEntry() == 0);
    std::string back = currentDirectory();
    if (changeDirectory(path) != 0) return 0;
    int count = int(files.size());
    for (const std::string& f : files) readMember(f);
    for (const std::string& d : dirs) {
        // A name such as "/" would lead the walk out of the archive and
        // over the real file system.
        if (d.empty() || d[0] == '/' || (d.size() > 1 && d[1] == ':')) continue;
        count += walk(d.c_str());
    }
    if (changeDirectory(back.c_str()) != 0) abort();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string path = archivePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    static const char* members[] = {"", "a", "a/b", "a\\b\\c", "fonts", "fonts/c64.tga", "DIR", "x/",
                                    "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwxy"};
    {
        std::unique_ptr<Stream> s(openStream(path.c_str(), OPEN_READ));
        if (s) {
            ArchiveTrailer t;
            ArchiveEntry e;
            for (const char* m : members) {
                int r = findMember(s.get(), m, &t, &e);
                if (r < -1 || r > 1) abort();
            }
        }
    }
    for (const char* m : members) {
        readMember(path + "|" + m);
        isArchiveDirectory((path + "|" + m).c_str());
    }
    walk((path + "|").c_str());
    // The walk must leave the current directory as it found it.
    if (currentDirectory() != startDirectory()) abort();
    return 0;
}
