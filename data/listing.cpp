// Directory listing over folders and archive directories.
#include "data/data_local.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

void DirectoryListing::closeListing() {
    if (state == 3) delete static_cast<Stream*>(handle);
    else if (state == 1) ::closedir(static_cast<DIR*>(handle));
    state = 0;
    handle = nullptr;
}

int DirectoryListing::openListing(const char* path) {
    closeListing();
    std::string full;
    if (!path || !applyCurrentDirectory(path, &full)) return -1;

    if (hasArchiveSeparator(full.c_str())) {
        std::string archive = archivePart(full.c_str());
        Stream* stream = openStream(archive.c_str(), OPEN_READ);
        if (!stream) return -1;
        ArchiveTrailer trailer;
        ArchiveEntry entry;
        std::string member = memberPart(full.c_str());
        if (findMember(stream, member.c_str(), &trailer, &entry) != 0 || !isDirectoryEntry(entry) ||
            entry.offset > uint32_t(INT32_MAX) || stream->seek(int32_t(entry.offset), 0) != int32_t(entry.offset)) {
            delete stream;
            return -1;
        }
        struct stat st;
        bool known = ::stat(archive.c_str(), &st) == 0;
        archiveTime = known ? uint32_t(st.st_mtime) : 0;
        archiveSize_ = known ? int64_t(st.st_size) : INT64_MAX;
        handle = stream;
        state = 3;
        remaining = int32_t(entry.size);
        return nextEntry();
    }

    // The folder is searched as "path/": an empty path means the root.
    folder_ = full + '/';
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return -1;
    handle = dir;
    state = 1;
    return nextEntry();
}

int DirectoryListing::nextEntry() {
    if (state == 3) return readArchiveEntry();
    if (state != 1) return -1;
    struct dirent* d = ::readdir(static_cast<DIR*>(handle));
    if (!d) {
        closeListing();
        return -1;
    }
    fillFolderEntry(d->d_name);
    return 0;
}

int DirectoryListing::readArchiveEntry() {
    Stream* stream = static_cast<Stream*>(handle);
    uint8_t raw[kArchiveEntrySize];
    // A table that runs past the end of the file ends the listing there.
    if (remaining < 1 || stream->read(raw, kArchiveEntrySize) != int32_t(kArchiveEntrySize)) {
        closeListing();
        return -1;
    }
    remaining--;
    ArchiveEntry entry;
    parseArchiveEntry(raw, &entry);
    std::memcpy(name, entry.name, kArchiveNameSize);
    name[kArchiveNameSize] = 0;
    bool isDir = isDirectoryEntry(entry);
    attributes = isDir ? (ATTR_DIRECTORY | ATTR_READONLY) : ATTR_READONLY;
    entrySize = isDir ? 0 : entry.size;
    entryTime = archiveTime;
    entryDamaged = memberRunsPastEnd(entry, archiveSize_);
    return 0;
}

void DirectoryListing::fillFolderEntry(const char* entryName) {
    std::snprintf(name, sizeof name, "%s", entryName);
    entryDamaged = false;
    attributes = 0;
    entrySize = 0;
    entryTime = 0;
    // Relative to the open directory, not to the working directory, which
    // a caller may change while walking a tree.
    struct stat st;
    if (::fstatat(::dirfd(static_cast<DIR*>(handle)), entryName, &st, 0) != 0) return;
    if (S_ISDIR(st.st_mode)) attributes |= ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= ATTR_READONLY;
    entrySize = st.st_size > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(st.st_size);
    entryTime = uint32_t(st.st_mtime);
}

std::string listingFailureCause(const char* path) {
    std::string full;
    if (!path || !applyCurrentDirectory(path, &full)) return "the path is too long";
    if (hasArchiveSeparator(full.c_str()))
        return isArchiveDirectory(full.c_str()) ? std::string() : openFailureCause(full.c_str());
    DIR* dir = ::opendir((full + '/').c_str());
    if (!dir) return std::strerror(errno);
    ::closedir(dir);
    return std::string();
}
