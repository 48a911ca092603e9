// Directory listing over folders and archive directories.
#include "data/data_local.h"

#include <cstdio>

// Walks the entries of a folder, or of a directory inside an archive, one at a time and through
// one set of fields. openListing chooses the source, notes it in state (1 folder, 3 archive
// stream, 0 closed) and loads the first entry; nextEntry overwrites the fields with the following
// one and closes the listing at the end. state also tells which type handle points to, so the two
// must change together.
void DirectoryListing::closeListing() {
    if (state == 3) delete static_cast<Stream*>(handle);
    else if (state == 1) closeFolder(static_cast<Folder*>(handle));
    state = 0;
    handle = nullptr;
}

// Returns 0 with the first entry already loaded. An empty archive directory gives -1 just as a
// failure does; listingFailureCause tells them apart by returning an empty string.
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
        // The offset is tested before the cast so that it cannot turn negative, and the seek must
        // land exactly there because readArchiveEntry reads from wherever the stream stands.
        if (findMember(stream, member.c_str(), &trailer, &entry) != 0 || !isDirectoryEntry(entry) ||
            entry.offset > uint32_t(INT32_MAX) || stream->seek(int32_t(entry.offset), 0) != int32_t(entry.offset)) {
            delete stream;
            return -1;
        }
        FileInfo info;
        bool known = pathInfo(archive.c_str(), &info);
        archiveTime = known ? uint32_t(info.modifiedTime) : 0;
        archiveSize_ = known ? info.size : INT64_MAX;
        handle = stream;
        state = 3;
        // For a directory, size counts table records, not bytes. A value above INT32_MAX turns
        // negative here and lists as empty.
        remaining = int32_t(entry.size);
        return nextEntry();
    }

    // The folder is searched as "path/": an empty path means the root.
    folder_ = full + '/';
    Folder* folder = openFolder(folder_.c_str());
    if (!folder) return -1;
    handle = folder;
    state = 1;
    return nextEntry();
}

int DirectoryListing::nextEntry() {
    if (state == 3) return readArchiveEntry();
    if (state != 1) return -1;
    const char* entryName = nextFolderEntry(static_cast<Folder*>(handle));
    if (!entryName) {
        closeListing();
        return -1;
    }
    fillFolderEntry(entryName);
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
    // A stored name may fill its whole field without a terminator.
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
    FileInfo info;
    // On failure, as for a link whose target is gone, the entry is still listed, with the zeros
    // set above.
    if (!folderEntryInfo(static_cast<Folder*>(handle), entryName, &info)) return;
    if (info.folder) attributes |= ATTR_DIRECTORY;
    if (info.readOnly) attributes |= ATTR_READONLY;
    // A 3 GB file is listed as 2147483647 bytes.
    entrySize = info.size > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(info.size);
    entryTime = uint32_t(info.modifiedTime);
}

std::string listingFailureCause(const char* path) {
    std::string full;
    if (!path || !applyCurrentDirectory(path, &full)) return "the path is too long";
    if (hasArchiveSeparator(full.c_str()))
        return isArchiveDirectory(full.c_str()) ? std::string() : openFailureCause(full.c_str());
    Folder* folder = openFolder((full + '/').c_str());
    if (!folder) return fileErrorText();
    closeFolder(folder);
    return std::string();
}
