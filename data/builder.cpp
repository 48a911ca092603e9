// Archive builder: packs a folder tree into one archive file.
//
// Layout: member data and sub-folder tables first, depth first in name
// order, each folder's own table after everything below it, the root table
// last, then the trailer. Reserved fields are zero; nothing depends on file
// times, so the same tree always gives the same bytes. A stored archive
// whose first member starts with "LZSS" gets 4 zero bytes in front.
#include "data/data_local.h"

#include <algorithm>

namespace {

// Collects the whole archive in memory: packFolder walks the tree recursively and appends member
// data and tables to `out`, so an offset is simply the size of `out` at that moment. The first
// failure stores its message in `error`, and the false result passes up through every level of the
// recursion. `out` is then incomplete, so packArchive writes nothing from it and adds the trailer
// only after the root call succeeds.
struct Builder {
    bool compress = true;
    std::vector<uint8_t> out;
    std::string error;

    bool fail(const std::string& path, const std::string& cause) {
        error = path + ": " + cause;
        return false;
    }

    // The name must already be at most kArchiveNameSize bytes, which packFolder checks. Bytes the
    // name does not fill, and the reserved field at 28 to 31, stay zero from the initialiser.
    void putEntry(const char* type, const std::string& name, uint32_t offset, uint32_t size) {
        uint8_t raw[kArchiveEntrySize] = {};
        std::memcpy(raw, type, 4);
        std::memcpy(raw + 4, name.data(), name.size());
        writeLe32(raw + 32, offset);
        writeLe32(raw + 36, size);
        out.insert(out.end(), raw, raw + kArchiveEntrySize);
    }

    bool readFile(const std::string& path, std::vector<uint8_t>* data) {
        FileHandle file = openFile(path.c_str(), FILEOPEN_READ);
        if (file == kNoFile) return fail(path, fileErrorText());
        data->clear();
        uint8_t chunk[65536];
        for (;;) {
            int64_t n = readFileBytes(file, chunk, sizeof chunk);
            if (n < 0) {
                // The cause is fetched before closeFile, because the error text is that of the
                // layer's last failed call.
                std::string cause = fileErrorText();
                closeFile(file);
                return fail(path, cause);
            }
            if (n == 0) break;
            data->insert(data->end(), chunk, chunk + n);
        }
        closeFile(file);
        return true;
    }

    // Writes the data and tables below `folder` (ending in '/') and its own
    // table; returns that table's offset and entry count.
    bool packFolder(const std::string& folder, std::vector<FileIdentity>& ancestors, uint32_t* tableOffset,
                    uint32_t* count) {
        Folder* dir = openFolder(folder.c_str());
        if (!dir) return fail(folder, fileErrorText());
        std::vector<std::string> names;
        while (const char* name = nextFolderEntry(dir))
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.push_back(name);
        closeFolder(dir);
        // The system lists names in its own order; sorting by bytes makes the output repeatable.
        std::sort(names.begin(), names.end());

        struct Pending {
            const char* type;
            std::string name;
            uint32_t offset, size;
        };
        std::vector<Pending> entries;
        std::vector<uint8_t> data;
        // Example, uncompressed, with a 5-byte "a.txt" and a folder "sub" holding a 3-byte file:
        // the data lies at 0 and 5, the table of "sub" at 8 and the root table at 48. Its two
        // entries end at 128, where the trailer starts.
        for (const std::string& name : names) {
            std::string path = folder + name;
            if (name.size() > kArchiveNameSize) return fail(path, "name longer than 24 characters");
            FileInfo info;
            FileIdentity identity;
            if (!pathInfo(path.c_str(), &info)) return fail(path, fileErrorText());
            if (info.folder) {
                if (!fileIdentity(path.c_str(), &identity)) return fail(path, fileErrorText());
                // `ancestors` holds just the chain from the root to this folder, so a link back up
                // the chain is refused, while a folder reached twice through siblings is packed
                // twice.
                for (const FileIdentity& a : ancestors)
                    if (a == identity) return fail(path, "folder contains itself");
                ancestors.push_back(identity);
                uint32_t subOffset, subCount;
                if (!packFolder(path + '/', ancestors, &subOffset, &subCount)) return false;
                ancestors.pop_back();
                entries.push_back({"DIR\0", name, subOffset, subCount});
            } else if (info.regular) {
                if (!readFile(path, &data)) return false;
                if (data.size() > size_t(INT32_MAX)) return fail(path, "file too large");
                // The reader opens an archive for listing through openStream,
                // which would take a file starting with "LZSS" for LZSS data.
                if (out.empty() && !compress && data.size() >= 4 && std::memcmp(data.data(), "LZSS", 4) == 0)
                    out.resize(4, 0);
                // Taken after any padding, so the entry points at the data itself. The cast loses
                // nothing, as the size check at the end of each pass keeps `out` within 31 bits.
                uint32_t offset = uint32_t(out.size());
                if (compress) {
                    std::vector<uint8_t> coded = lzssEncode(data.data(), data.size());
                    out.insert(out.end(), coded.begin(), coded.end());
                } else {
                    out.insert(out.end(), data.begin(), data.end());
                }
                // The size is what the member occupies in the archive; when compressed, that is
                // the coded length including its 4-byte length field.
                entries.push_back({"FILE", name, offset, uint32_t(out.size() - offset)});
            } else {
                return fail(path, "not a regular file or folder");
            }
            if (out.size() > size_t(INT32_MAX)) return fail(path, "archive larger than 2 GiB");
        }
        *tableOffset = uint32_t(out.size());
        *count = uint32_t(entries.size());
        // This folder's entries are held back until now so that they form one unbroken table after
        // everything below it.
        for (const Pending& e : entries) putEntry(e.type, e.name, e.offset, e.size);
        return true;
    }
};

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    FileHandle file = openFile(path.c_str(), FILEOPEN_WRITE | FILEOPEN_CREATE | FILEOPEN_TRUNCATE);
    if (file == kNoFile) {
        *error = path + ": " + fileErrorText();
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may write fewer bytes than asked, so the loop continues from `done`.
        int64_t n = writeFileBytes(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            *error = path + ": " + (n < 0 ? fileErrorText() : "write failed");
            closeFile(file);
            return false;
        }
        done += size_t(n);
    }
    // A failed close counts as a failed write, since the system may report a write error only
    // then.
    if (!closeFile(file)) {
        *error = path + ": " + fileErrorText();
        return false;
    }
    return true;
}

} // namespace

int packArchive(const char* folder, const char* outPath, bool compress, std::string* error) {
    std::string ignored;
    std::string& message = error ? *error : ignored;
    if (!folder || !outPath) {
        message = "no folder or output given";
        return 1;
    }
    Builder b;
    b.compress = compress;
    std::string root = folder;
    // packFolder joins folder and name directly, so "pics" must become "pics/".
    if (root.empty() || root.back() != '/') root += '/';
    FileIdentity rootIdentity;
    if (!fileIdentity(root.c_str(), &rootIdentity)) {
        message = std::string(folder) + ": " + fileErrorText();
        return 1;
    }
    // Starting with the root's identity lets a link back to the root be caught as well.
    std::vector<FileIdentity> ancestors{rootIdentity};
    uint32_t rootOffset, rootCount;
    if (!b.packFolder(root, ancestors, &rootOffset, &rootCount)) {
        message = b.error;
        return 1;
    }
    // The trailer stores the root count in 16 bits; sub-folder counts use an entry's 32-bit size
    // field and need no such limit.
    if (rootCount > 0xFFFF) {
        message = std::string(folder) + ": more than 65535 entries at the top level";
        return 1;
    }
    uint8_t trailer[kArchiveTrailerSize] = {};
    std::memcpy(trailer, "ARCH", 4);
    if (compress) std::memcpy(trailer + 4, "LZSS", 4);
    // Low byte first: 300 entries (0x012C) are stored as 0x2C, 0x01.
    trailer[10] = uint8_t(rootCount);
    trailer[11] = uint8_t(rootCount >> 8);
    writeLe32(trailer + 12, rootOffset);
    b.out.insert(b.out.end(), trailer, trailer + kArchiveTrailerSize);

    // Written beside the target and renamed, so a failed build never
    // leaves a half-written archive under the real name.
    std::string temp = std::string(outPath) + ".part";
    if (!writeWholeFile(temp, b.out, &message)) {
        removeFile(temp.c_str());
        return 1;
    }
    if (!replaceFile(temp.c_str(), outPath)) {
        // The message is built before removeFile, whose own failure could replace the error text.
        message = std::string(outPath) + ": " + fileErrorText();
        removeFile(temp.c_str());
        return 1;
    }
    return 0;
}
