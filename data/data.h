// Data files: byte streams, LZSS, archives and directory listings.
// Every loader in the engine reads through Stream; openStream is the only
// way to get one for reading.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Status bits (low byte of a stream's flags word).
enum : uint32_t {
    STATUS_END = 0x01,   // a read reached the end of the data
    STATUS_ERROR = 0x02, // a read or write failed
};

// Capability bits (second byte of the flags word).
enum : uint32_t {
    MODE_READ = 0x100,
    MODE_WRITE = 0x200,
    MODE_BUFFERED = 0x400,
    MODE_COMPRESSED = 0x800,
    MODE_MEMBER = 0x1000,
};

// openStream access (low byte) and modifier bits.
enum : uint32_t {
    OPEN_READ = 0,
    OPEN_WRITE = 1,
    OPEN_READWRITE = 2,
    OPEN_APPEND = 0x100,
    OPEN_NOCREATE = 0x200,
    OPEN_COMPRESSED = 0x400,
};

// Abstract byte stream. Every operation defaults to "not supported":
// results are 0 (getc too, not -1) and putc does nothing.
// Destroying a stream closes what it owns; a wrapping stream owns the
// stream it wraps.
class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual int32_t read(void* dst, int32_t count) { (void)dst; (void)count; return 0; }
    virtual int32_t write(const void* src, int32_t count) { (void)src; (void)count; return 0; }
    virtual int32_t getc() { return 0; }                   // 0..255, or -1 at the end
    virtual void putc(int32_t byte) { (void)byte; }
    virtual int32_t seek(int32_t offset, int32_t whence) { (void)offset; (void)whence; return 0; } // whence 0 set, 1 cur, 2 end
    virtual int32_t tell() { return 0; }
    virtual int32_t size() { return 0; }
    virtual int32_t eof() { return 0; }                    // non-zero once a read hit the end
    virtual int32_t error() { return 0; }                  // non-zero once an I/O error happened
    virtual int32_t mode() { return 0; }                   // capability bits
};

// Opens a plain file, an archive member ("archive.dat|dir/name") or LZSS
// data. Returns a stream owned by the caller, or nullptr.
// A relative path is taken inside the archive current directory when one
// is set. A combined path longer than kMaxPath fails (nullptr).
Stream* openStream(const char* path, uint32_t flags);

// Why openStream(path, OPEN_READ) found nothing to read, in a few words
// ("No such file or directory", "not an archive", "no such member", ...),
// for messages that follow a failed open. It looks at the files again.
std::string openFailureCause(const char* path);

// Longest path, in bytes, that the layer builds from a current directory
// and a relative path: Linux's PATH_MAX less the terminator, on every
// system, so that the same paths are refused everywhere.
constexpr size_t kMaxPath = 4095;

// Which file or folder a path names, on this machine: two paths name the
// same one exactly when both numbers match (a folder reached through a
// link too). POSIX: device and inode; Windows: the volume's serial number
// and the file index.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}
// False when `path` names nothing the system can look at. The archive
// current directory does not apply.
bool fileIdentity(const char* path, FileIdentity* identity);

// Writes one line "PROGRAM: text" to stderr, for a problem the program
// goes on without (a damaged member, no sound device); the show has no
// other log.
void reportProblem(const std::string& text);

// ---- LZSS ----------------------------------------------------------------

// Wraps `wrapped` (positioned at the 32-bit length field) in a decoding
// stream. Takes ownership; returns nullptr (having destroyed `wrapped`)
// only when out of memory.
Stream* newLzssReadStream(Stream* wrapped);
// Wraps `wrapped` in an encoding stream that first writes a 4-byte length
// placeholder and patches it when destroyed. Takes ownership, as above.
Stream* newLzssWriteStream(Stream* wrapped);
// The body of an LZSS stream for `size` bytes: the 32-bit little-endian
// length, then the coded data. No "LZSS" magic. The same bytes as
// LzssWriteStream produces.
std::vector<uint8_t> lzssEncode(const void* data, size_t size);

// ---- Archives --------------------------------------------------------------

// The 16-byte record at the very end of an archive.
struct ArchiveTrailer {
    char magic[4];       // "ARCH"
    char compression[4]; // "LZSS" when every file member is LZSS-coded
    uint16_t reserved;
    uint16_t rootCount;  // entries in the root table
    uint32_t rootOffset; // file offset of the root table
};

// One 40-byte directory-table entry.
struct ArchiveEntry {
    char type[4];  // "FILE" or "DIR\0"
    char name[24]; // zero-padded; a 24-character name has no terminator
    uint32_t reserved;
    uint32_t offset; // file: data start; directory: its table's offset
    uint32_t size;   // file: bytes in the archive; directory: entry count
};

constexpr size_t kArchiveTrailerSize = 16;
constexpr size_t kArchiveEntrySize = 40;
constexpr size_t kArchiveNameSize = 24;

bool isFileEntry(const ArchiveEntry& entry);
bool isDirectoryEntry(const ArchiveEntry& entry);
// A file entry whose data, as its table says, ends beyond the archive's
// last byte: the archive is damaged (cut short) there.
bool memberRunsPastEnd(const ArchiveEntry& entry, int64_t archiveSize);

// Reads the trailer of `archive` and looks `memberPath` up ('/' or '\'
// between levels; empty names the root). Returns 0 and fills `entry` when
// found, 1 when the data is not an archive, -1 when the path is not found
// or malformed. A directory entry with entries whose table is one of the
// tables on the way to it (a loop) counts as malformed.
int findMember(Stream* archive, const char* memberPath, ArchiveTrailer* trailer, ArchiveEntry* entry);

// True when `path` ("archive.dat|dir") names a directory inside an archive,
// the root ("archive.dat|") included.
bool isArchiveDirectory(const char* path);

// Archive-aware change of directory: into an archive directory it sets the
// archive current directory, otherwise it changes the process's working
// directory. An absolute path clears the archive current directory first.
// Returns 0 on success, non-zero on failure (state unchanged).
int changeDirectory(const char* path);
// Writes the current directory into buffer (length bytes with the
// terminator) and returns buffer; returns nullptr when it does not fit.
char* currentDirectory(char* buffer, size_t length);
std::string currentDirectory();

// Path functions. A member path is "archive|member".
bool hasArchiveSeparator(const char* path);
std::string archivePart(const char* path); // before the first '|' (all of it when none)
std::string memberPart(const char* path);  // after the first '|' (empty when none)
// A drive letter ("C:..."), or a leading '/' on this system.
bool isAbsolutePath(const char* path);
// After the last '/', '\' or '|'; for "x/a.dat|" the base name of "x/a.dat".
std::string baseName(const char* path);
// After the last '.' that follows the last '/', '\' or '|', without the
// dot; empty when there is none (so also for "x.dat|").
std::string extension(const char* path);

// Builds an archive of the folder tree `folder` at `outPath`: sub-folders
// become "DIR" entries, entries are sorted by name (byte order), and file
// members are LZSS-coded with the tag "LZSS" unless `compress` is false.
// Returns 0, or 1 with a message naming the file and the cause in *error.
int packArchive(const char* folder, const char* outPath, bool compress, std::string* error);

// ---- Directory listing -------------------------------------------------------

enum : uint32_t {
    ATTR_READONLY = 0x01,
    ATTR_DIRECTORY = 0x10,
};

// Why openListing(path) gave nothing, as openFailureCause does for files;
// "" when there is no fault (an archive directory without entries).
std::string listingFailureCause(const char* path);

// Lists a folder or an archive directory one entry at a time. A folder
// listing includes "." and ".."; an archive listing never does.
class DirectoryListing {
public:
    DirectoryListing() = default;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;
    ~DirectoryListing() { closeListing(); }

    // Closes any listing in progress and reads the first entry. 0, or -1
    // when the directory cannot be listed or is (for an archive) empty.
    int openListing(const char* path);
    // 0 with the next entry, or -1 at the end (the listing is then closed).
    int nextEntry();
    void closeListing(); // safe on a closed listing

    uint32_t state = 0;        // 0 closed, 1 folder, 3 archive directory
    void* handle = nullptr;    // owned Folder* for a folder, owned Stream* for an archive
    int32_t remaining = 0;     // archive: table entries not yet read
    uint32_t archiveTime = 0;  // archive file's modification time, s since 1970
    char name[260] = {};       // current entry's name
    uint32_t attributes = 0;   // ATTR_* bits of the current entry
    uint32_t entrySize = 0;    // bytes; 0 for an archive directory
    uint32_t entryTime = 0;    // last write, s since 1970
    bool entryDamaged = false; // an archive file entry that runs past the archive's end

private:
    std::string folder_;      // folder being listed, with a trailing '/'
    int64_t archiveSize_ = 0; // bytes of the archive being listed
    void fillFolderEntry(const char* entryName);
    int readArchiveEntry();
};
