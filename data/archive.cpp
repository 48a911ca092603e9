// Archive look-up, member streams, member paths and the archive-aware
// current directory.
#include "data/data_local.h"

#include <memory>
#include <new>

namespace {

struct ArchiveState {
    // Empty, or an absolute path ending inside an archive: with the '|' of
    // the root or with a '/' after a directory. At most kMaxPath characters.
    std::string currentDirectory;
};
// Shared by applyCurrentDirectory, changeDirectory and currentDirectory. While the string is
// empty, the system's working directory counts instead.
ArchiveState archiveState;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Decodes the trailer from b, which must hold 16 bytes. Putting the little-endian numbers together
// byte by byte makes the result independent of the host's byte order and of padding in the struct:
// bytes 2 and 1 at offset 10 give a rootCount of 258.
void parseTrailer(const uint8_t* b, ArchiveTrailer* t) {
    std::memcpy(t->magic, b, 4);
    std::memcpy(t->compression, b + 4, 4);
    t->reserved = uint16_t(b[8] | b[9] << 8);
    t->rootCount = uint16_t(b[10] | b[11] << 8);
    t->rootOffset = readLe32(b + 12);
}

} // namespace

// The sum is formed in 64 bits because two large 32-bit values could wrap round and seem to fit. A
// member at 100 of size 50 just fits an archive of 150 bytes. Directories are exempt, as their
// size counts entries, not bytes.
bool memberRunsPastEnd(const ArchiveEntry& entry, int64_t archiveSize) {
    return isFileEntry(entry) && int64_t(entry.offset) + int64_t(entry.size) > archiveSize;
}

bool isFileEntry(const ArchiveEntry& entry) { return std::memcmp(entry.type, "FILE", 4) == 0; }
// All four bytes are compared, the closing zero included, since the field has a fixed width.
bool isDirectoryEntry(const ArchiveEntry& entry) { return std::memcmp(entry.type, "DIR\0", 4) == 0; }

// ---- Path functions -----------------------------------------------------------

bool hasArchiveSeparator(const char* path) { return path && std::strchr(path, '|'); }

// Splits at the first bar, as memberPart does: "a.dat|b|c" gives "a.dat" here and "b|c" there. A
// path without a bar is returned whole.
std::string archivePart(const char* path) {
    if (!path) return std::string();
    const char* bar = std::strchr(path, '|');
    return bar ? std::string(path, bar) : std::string(path);
}

std::string memberPart(const char* path) {
    if (!path) return std::string();
    const char* bar = std::strchr(path, '|');
    return bar ? std::string(bar + 1) : std::string();
}

bool isAbsolutePath(const char* path) {
    if (!path || !path[0]) return false;
    // The second test accepts drive letters such as "C:". For a path of one character it reads the
    // terminator, which is still within the string.
    return path[0] == '/' || path[1] == ':';
}

std::string baseName(const char* path) {
    if (!path) return std::string();
    const char* last = nullptr;
    for (const char* p = path; *p; p++)
        if (isSeparator(*p) || *p == '|') last = p;
    if (!last) return std::string(path);
    // A path to an archive's root is named after the archive: "dir/a.dat|" gives "a.dat". Each
    // such call drops the final bar, so the recursion ends.
    if (*last == '|' && last[1] == 0) return baseName(std::string(path, last).c_str());
    return std::string(last + 1);
}

std::string extension(const char* path) {
    if (!path) return std::string();
    const char* start = path;
    // Looking for the dot only after the last separator keeps directory names out of it:
    // "v1.2/readme" has no extension.
    for (const char* p = path; *p; p++)
        if (isSeparator(*p) || *p == '|') start = p + 1;
    const char* dot = std::strrchr(start, '.');
    return dot ? std::string(dot + 1) : std::string();
}

// ---- Current directory -----------------------------------------------------------

bool applyCurrentDirectory(const char* path, std::string* out) {
    const std::string& current = archiveState.currentDirectory;
    // The stored directory ends in '|' or '/', so the path can be appended as it is. Otherwise the
    // path stays unchanged. It must not be null, and out is written even when the result is too
    // long and false is returned.
    if (!current.empty() && !isAbsolutePath(path)) *out = current + path;
    else *out = path;
    return out->size() <= kMaxPath;
}

// Returns 0 on success and 1 on failure. Inside an archive a relative path is looked up among the
// members, and ".." is just another name there; an absolute path leaves the archive first.
int changeDirectory(const char* path) {
    if (!path) return 1;
    std::string& current = archiveState.currentDirectory;
    if (isAbsolutePath(path)) current.clear();
    if (!current.empty()) {
        std::string candidate = current + path;
        // The extra character is the '/' added below. It is left off for the test because
        // findMember refuses a path that ends in a separator.
        if (candidate.size() + 1 > kMaxPath || !isArchiveDirectory(candidate.c_str())) return 1;
        current = candidate + '/';
        return 0;
    }
    if (!hasArchiveSeparator(path)) return changeWorkingDirectory(path) ? 0 : 1;
    if (!isArchiveDirectory(path)) return 1;
    std::string next;
    if (isAbsolutePath(path)) {
        next = path;
    } else {
        // The stored path is made absolute so that it keeps its meaning if the working directory
        // changes later.
        next = workingDirectory();
        if (next.empty()) return 1;
        if (!isSeparator(next.back())) next += '/';
        next += path;
    }
    // From "/d/a.dat|maps" this makes "/d/a.dat|maps/", while "/d/a.dat|" is ready for appending
    // as it stands.
    if (next.back() != '|') next += '/';
    if (next.size() > kMaxPath) return 1;
    current = next;
    return 0;
}

std::string currentDirectory() {
    const std::string& current = archiveState.currentDirectory;
    if (current.empty()) return workingDirectory();
    // The bar stays because it is what marks the path as lying in an archive; the '/' after a
    // directory is taken off again.
    if (current.back() == '|') return current;
    return current.substr(0, current.size() - 1);
}

char* currentDirectory(char* buffer, size_t length) {
    if (!buffer || length == 0) return nullptr;
    std::string dir = currentDirectory();
    // The terminator needs room too. A path that does not fit is never cut short: the buffer gets
    // an empty string and the caller null.
    if (dir.empty() || dir.size() + 1 > length) {
        buffer[0] = 0;
        return nullptr;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return buffer;
}

// ---- Look-up -------------------------------------------------------------------------

int findMember(Stream* archive, const char* memberPath, ArchiveTrailer* trailer, ArchiveEntry* entry) {
    // Returns 0 when the member is found, 1 when the stream has no valid trailer and so is no
    // archive, and -1 for null arguments, a missing member or a damaged table.
    if (!archive || !memberPath || !trailer || !entry) return -1;
    uint8_t raw[kArchiveEntrySize];
    if (archive->seek(-int32_t(kArchiveTrailerSize), 2) < 0) return 1;
    if (archive->read(raw, kArchiveTrailerSize) != int32_t(kArchiveTrailerSize)) return 1;
    parseTrailer(raw, trailer);
    if (std::memcmp(trailer->magic, "ARCH", 4) != 0) return 1;

    // The root has no entry of its own, so one is made up from the trailer. As in any directory
    // entry, offset locates the table and size is its number of entries.
    if (!*memberPath) {
        std::memset(entry, 0, sizeof *entry);
        std::memcpy(entry->type, "DIR\0", 4);
        entry->offset = trailer->rootOffset;
        entry->size = trailer->rootCount;
        return 0;
    }

    // Tables on the way down; a directory entry naming one of them is a loop.
    std::vector<uint32_t> tables{trailer->rootOffset};
    uint32_t tableOffset = trailer->rootOffset;
    int32_t count = trailer->rootCount;
    const char* p = memberPath;
    for (;;) {
        const char* end = p;
        while (*end && !isSeparator(*end)) end++;
        size_t length = size_t(end - p);
        // A name may fill the field completely, leaving no terminator, which is why names are
        // compared as whole fields and not as strings.
        if (length > kArchiveNameSize) return -1;
        bool last = *end == 0;
        if (!last && end[1] == 0) return -1;
        // The zeros after the name take part in the comparison, so "ab" does not match an entry
        // "abc".
        char padded[kArchiveNameSize] = {};
        std::memcpy(padded, p, length);

        // The stream's seek takes a signed 32-bit offset, so larger values are refused before the
        // cast could turn them negative.
        if (tableOffset > uint32_t(INT32_MAX) || archive->seek(int32_t(tableOffset), 0) != int32_t(tableOffset))
            return -1;
        ArchiveEntry found;
        bool match = false;
        for (int32_t i = 0; i < count && !match; i++) {
            if (archive->read(raw, kArchiveEntrySize) != int32_t(kArchiveEntrySize)) return -1;
            parseArchiveEntry(raw, &found);
            match = std::memcmp(found.name, padded, kArchiveNameSize) == 0;
        }
        if (!match) return -1;
        // An empty folder's table takes no bytes, so the builder gives it
        // the offset of whatever follows: for the last entry of a folder,
        // that folder's own table. Only a table with entries can loop.
        if (isDirectoryEntry(found) && found.size > 0)
            for (uint32_t t : tables)
                if (t == found.offset) return -1;
        // The last name may be a file or a directory; the callers check which they got.
        if (last) {
            *entry = found;
            return 0;
        }
        if (!isDirectoryEntry(found)) return -1;
        tables.push_back(found.offset);
        tableOffset = found.offset;
        // A count beyond INT32_MAX becomes negative here, so the search loop does not run and the
        // look-up ends with -1.
        count = int32_t(found.size);
        p = end + 1;
    }
}

// Finds the member through a temporary FileReadStream, then hands the same file handle to a stream
// limited to the member's bytes. The caller owns the result; null means that it could not be
// opened or is not a file.
Stream* openArchiveMember(const char* path) {
    std::string archive = archivePart(path);
    std::string member = memberPart(path);
    FileHandle opened = openFile(archive.c_str(), FILEOPEN_READ);
    if (opened == kNoFile) return nullptr;
    std::unique_ptr<FileReadStream> file(new (std::nothrow) FileReadStream(opened));
    if (!file) {
        closeFile(opened);
        return nullptr;
    }
    ArchiveTrailer trailer;
    ArchiveEntry entry;
    if (findMember(file.get(), member.c_str(), &trailer, &entry) != 0 || !isFileEntry(entry)) return nullptr;
    // Damage is only reported. The stream is still made, so that the bytes that are there can be
    // read.
    if (memberRunsPastEnd(entry, fileSize(opened)))
        reportProblem(std::string(path) + ": damaged: the member runs past the end of its archive");
    // Takes the handle back from the temporary stream, so that destroying this on return does not
    // close the file under the member stream.
    opened = file->release();
    Stream* stream = new (std::nothrow) ArchiveMemberStream(opened, entry.offset, entry.size);
    if (!stream) {
        closeFile(opened);
        return nullptr;
    }
    // Compression is set for the archive as a whole, in the trailer. The decoder sits on top of
    // the member stream, so entry.size limits the stored bytes, not the decoded ones.
    if (std::memcmp(trailer.compression, "LZSS", 4) == 0) return newLzssReadStream(stream);
    return stream;
}

bool isArchiveDirectory(const char* path) {
    if (!path) return false;
    std::unique_ptr<Stream> archive(openStream(archivePart(path).c_str(), OPEN_READ));
    if (!archive) return false;
    ArchiveTrailer trailer;
    ArchiveEntry entry;
    std::string member = memberPart(path);
    // An empty member part means the root, which findMember reports as a directory, so a path
    // without a bar also passes if it names an archive.
    return findMember(archive.get(), member.c_str(), &trailer, &entry) == 0 && isDirectoryEntry(entry);
}
