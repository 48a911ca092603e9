// Small fixtures shared by the data layer's tests: a scratch folder,
// whole-file helpers and raw archive records.
#pragma once

#include "data/data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using Bytes = std::vector<uint8_t>;

// Gives the data tests a throwaway folder, whole-file access through stdio that bypasses the
// streams under test, repeatable sample data and builders for raw archive bytes. A test stores
// bytes with writeFile and opens them as a stream, or writes through a stream and checks the
// result with readFile. Declaring the folder object before the streams lets them close before its
// destructor deletes their files.
inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A fresh folder under /tmp, removed with everything in it on destruction.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp() replaces the X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/plinth-data-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~ScratchDir() { removeTree(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    static void removeTree(const std::string& p) {
        struct stat st;
        // lstat() doesn't follow symbolic links, so a link to a folder is unlinked below and its
        // target is left alone.
        if (lstat(p.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            if (DIR* d = opendir(p.c_str())) {
                while (dirent* e = readdir(d))
                    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) removeTree(p + "/" + e->d_name);
                closedir(d);
            }
            // rmdir() takes only empty folders, so the children go first.
            rmdir(p.c_str());
        } else {
            unlink(p.c_str());
        }
    }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this helper alone; the calling test goes on.
    ASSERT_NE(f, nullptr) << path;
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

inline Bytes readFile(const std::string& path) {
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(uint8_t(c));
    fclose(f);
    return out;
}

// Everything a stream yields through read().
inline Bytes readAll(Stream* s) {
    Bytes out;
    // 4096 is not a multiple of 1000, so on long streams some reads cross the edge of a 4096-byte
    // block.
    uint8_t chunk[1000];
    int32_t n;
    while ((n = s->read(chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Deterministic samples: source-like text, and binary data with runs.
inline Bytes textSample(size_t n) {
    static const char* words[] = {"int ", "for (", "i = 0; ", "return ", "x", "y", " + ", "\n    ", "{", "}\n",
                                  "stream", "->read(", "buf", ", ", "count", ");", "// ", "lzss ", "ring ", "match "};
    Bytes v;
    uint32_t s = 12345;
    while (v.size() < n) {
        s = s * 1664525u + 1013904223u;
        const char* w = words[(s >> 16) % 20];
        while (*w && v.size() < n) v.push_back(uint8_t(*w++));
    }
    return v;
}

inline Bytes binarySample(size_t n) {
    Bytes v(n);
    uint32_t s = 777;
    for (size_t i = 0; i < n; i++) {
        s = s * 1664525u + 1013904223u;
        uint8_t b = uint8_t(s >> 24);
        // When bits 20 and 21 of s are both zero the byte is fresh; otherwise it is the previous
        // byte plus 0 to 3, modulo 256, and adding 0 extends a run.
        v[i] = (s >> 20) % 4 == 0 ? b : uint8_t(i > 0 ? v[i - 1] + (b & 3) : b);
    }
    return v;
}

inline void putLe32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// One raw 40-byte table entry; `name` may be up to 24 bytes.
inline void putEntry(Bytes& out, const char* type, const std::string& name, uint32_t offset, uint32_t size) {
    out.insert(out.end(), type, type + 4);
    // A shorter name is padded with zeros; one of 24 bytes fills the field and has no terminator.
    Bytes padded(24, 0);
    memcpy(padded.data(), name.data(), name.size() < 24 ? name.size() : 24);
    out.insert(out.end(), padded.begin(), padded.end());
    putLe32(out, 0);
    putLe32(out, offset);
    putLe32(out, size);
}

inline void putTrailer(Bytes& out, const char* tag, uint16_t rootCount, uint32_t rootOffset) {
    out.insert(out.end(), {'A', 'R', 'C', 'H'});
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), {0, 0, uint8_t(rootCount), uint8_t(rootCount >> 8)});
    putLe32(out, rootOffset);
}
