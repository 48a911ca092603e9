// Named texture sets: every image below a folder or an archive directory,
// loaded once at start and looked up by upper-case file name.
#include "image/image_local.h"

#include "data/data.h"
#include "framework/framework.h"

#include "glapi/glapi.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

// Nested directories below the start of a scan are followed this deep,
// start included; a crafted archive can nest its tables without end.
constexpr int32_t kMaxScanDepth = 32;

struct TextureSetState {
    TextureSet* head = nullptr; // owns the whole list
};
TextureSetState sets;

// Directories already entered by the current scan, by identity: a folder by
// fileIdentity, an archive directory by archive and table offset. A
// directory reached twice (a loop, or tables shared by several entries) is
// scanned once.
struct ScanContext {
    std::set<std::string> visited;
};

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The stored form of a name: upper-cased, cut at 24 characters, zero-filled.
void makeKey(const char* name, char key[kTextureNameLength]) {
    std::memset(key, 0, kTextureNameLength);
    for (int32_t i = 0; i < kTextureNameLength && name[i]; ++i)
        key[i] = upper(name[i]);
}

bool isDotEntry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

// Listed names are opened and entered relative to the directory being
// scanned. A name that carries a separator or is absolute (possible only in
// a crafted archive) would lead out of it, so such entries are ignored.
bool isBareName(const char* name) { return name[0] && !std::strpbrk(name, "/\\|") && !isAbsolutePath(name); }

// Identity of the current directory, or empty when it can't be found (the
// depth limit alone then guards the scan).
std::string currentDirectoryIdentity() {
    std::string here = currentDirectory();
    if (here.empty()) return std::string();
    if (!hasArchiveSeparator(here.c_str())) {
        FileIdentity identity;
        if (!fileIdentity(here.c_str(), &identity)) return std::string();
        return "dir:" + std::to_string(identity.volume) + ":" + std::to_string(identity.index);
    }
    std::string archive = archivePart(here.c_str());
    std::unique_ptr<Stream> stream(openStream(archive.c_str(), OPEN_READ));
    if (!stream) return std::string();
    ArchiveTrailer trailer;
    ArchiveEntry entry;
    if (findMember(stream.get(), memberPart(here.c_str()).c_str(), &trailer, &entry) != 0)
        return std::string();
    return "arc:" + archive + "|" + std::to_string(entry.offset);
}

std::unique_ptr<TextureSet> newSet(int32_t images, const int32_t* formats, int32_t n) {
    std::unique_ptr<TextureSet> set(new TextureSet);
    set->formatCount = n;
    set->formats.assign(formats, formats + n);
    set->names.assign(size_t(images) * kTextureNameLength, 0);
    set->textures.assign(size_t(images) * size_t(n), 0);
    return set;
}

void appendSet(TextureSet* set) {
    TextureSet** tail = &sets.head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = set;
}

// The path a listing is opened with. A relative folder is made absolute:
// the scan changes the working directory while the listing is open, and
// the listing must keep naming the folder it started in.
std::string listingPath(const char* path) {
    if (hasArchiveSeparator(path) || isAbsolutePath(path)) return path;
    const std::string here = currentDirectory();
    if (here.empty() || hasArchiveSeparator(here.c_str())) return path;
    return here + "/" + path;
}

// `name` as found from the current directory, for messages.
std::string pathFromHere(const char* name) {
    std::string here = currentDirectory();
    if (!here.empty() && here.back() != '|' && here.back() != '/') here += '/';
    return here + name;
}

int32_t scanDirectory(const char* path, const int32_t* formats, int32_t n, int32_t depth,
                      ScanContext& context) {
    const std::string listed = listingPath(path);
    DirectoryListing listing;
    if (listing.openListing(listed.c_str()) != 0) {
        const std::string cause = listingFailureCause(listed.c_str());
        if (!cause.empty())
            reportProblem(pathFromHere(path) + ": no images loaded from this folder: " + cause);
        return 0;
    }
    int32_t images = 0, subdirectories = 0;
    do {
        if (!isBareName(listing.name)) continue;
        if (listing.attributes & ATTR_DIRECTORY) {
            if (!isDotEntry(listing.name)) ++subdirectories;
        } else if (imageKindOfPath(listing.name) != IMAGE_NONE) {
            ++images;
        }
    } while (listing.nextEntry() == 0);
    if (images == 0 && subdirectories == 0) return 0;

    std::unique_ptr<TextureSet> set;
    if (images > 0) set = newSet(images, formats, n);
    if (listing.openListing(listed.c_str()) != 0) return 0;

    const std::string previous = currentDirectory();
    if (changeDirectory(path) != 0) {
        reportProblem(pathFromHere(path) + ": no images loaded from this folder: it cannot be entered" +
                      (previous.size() + std::strlen(path) >= kMaxPath ? " (the path is too long)" : ""));
        return 0;
    }
    const std::string identity = currentDirectoryIdentity();
    if (!identity.empty() && !context.visited.insert(identity).second) {
        changeDirectory(previous.c_str());
        return 0;
    }

    int32_t total = 0;
    int32_t loaded = 0;
    do {
        const char* name = listing.name;
        if (!isBareName(name)) continue;
        if (listing.attributes & ATTR_DIRECTORY) {
            if (!isDotEntry(name) && depth < kMaxScanDepth)
                total += scanDirectory(name, formats, n, depth + 1, context);
            continue;
        }
        // The second listing may hold more images than the first counted.
        if (!set || loaded >= images) continue;
        if (findTextureName(name, nullptr) >= 0) continue;
        uint32_t* handles = &set->textures[size_t(loaded) * size_t(n)];
        std::string error;
        if (loadImageTextures(name, handles, set->formats.data(), n, &error) != 0) {
            reportProblem(pathFromHere(name) + ": image not loaded: " + error);
            continue;
        }
        makeKey(name, &set->names[size_t(loaded) * kTextureNameLength]);
        ++loaded;
    } while (listing.nextEntry() == 0);

    changeDirectory(previous.c_str());

    if (set) {
        set->count = loaded;
        if (loaded > 0) appendSet(set.release());
    }
    return total + loaded;
}

} // namespace

int32_t scanTextureDirectory(const char* path, const int32_t* formats, int32_t n) {
    ScanContext context;
    return scanDirectory(path, formats, n, 1, context);
}

int32_t loadTextureSets(const char* path, int32_t* formats, int32_t n) {
    setShutdownHook(freeTextureSets);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
        if (formats[i] == GL_RGB || formats[i] == GL_LUMINANCE) formats[kept++] = formats[i];
    if (kept == 0) return 0;
    return scanTextureDirectory(path, formats, kept);
}

int32_t findTextureName(const char* name, TextureSet** found) {
    if (found) *found = nullptr;
    char key[kTextureNameLength];
    makeKey(name, key);
    for (TextureSet* set = sets.head; set; set = set->next) {
        for (int32_t i = 0; i < set->count; ++i) {
            if (std::memcmp(set->name(i), key, kTextureNameLength) == 0) {
                if (found) *found = set;
                return i;
            }
        }
    }
    return -1;
}

int32_t getTexture(const char* name, uint32_t* handle, int32_t format) {
    TextureSet* set;
    int32_t index = findTextureName(name, &set);
    if (index < 0) return 1;
    for (int32_t j = 0; j < set->formatCount; ++j) {
        if (set->formats[j] == format) {
            *handle = set->textures[size_t(index) * size_t(set->formatCount) + size_t(j)];
            return 0;
        }
    }
    return 1;
}

void freeTextureSets() {
    while (TextureSet* set = sets.head) {
        sets.head = set->next;
        if (!set->textures.empty()) glDeleteTextures(GLsizei(set->textures.size()), set->textures.data());
        for (uint32_t handle : set->textures) forgetTexture(handle);
        delete set;
    }
}

const TextureSet* firstTextureSet() { return sets.head; }
