// The data layer's access to the system's files and folders, one source
// per back end: data/posix/ (Linux and the browser) and data/windows/.
// Paths are UTF-8 on every system; '/' separates folders everywhere, and
// '\' too on Windows. A call that fails leaves its cause for
// fileErrorText(). Local to data/: other folders go through data.h.
#pragma once

#include "data/data.h"

#include <cstddef>
#include <cstdint>
#include <string>

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// openFile's access bits. Every file opens in binary (bytes pass
// unchanged: no line-end translation, no end at Ctrl-Z), with 64-bit
// offsets, not inherited by programs this one starts.
enum : uint32_t {
    FILEOPEN_READ = 0x01,
    FILEOPEN_WRITE = 0x02,    // with FILEOPEN_READ: both
    FILEOPEN_CREATE = 0x04,   // make a missing file (mode 0644 less the umask on POSIX)
    FILEOPEN_TRUNCATE = 0x08, // empty an existing file
};

// Opens `path`, or gives kNoFile. A folder opens when only FILEOPEN_READ is
// asked for, as on POSIX, so that fileInfo can tell the caller what it is;
// reading it fails.
FileHandle openFile(const char* path, uint32_t access);
// False when the system reports a failure; the handle is gone either way.
bool closeFile(FileHandle file);
// One system read or write of at most `count` bytes, retried only when a
// signal interrupted it: the bytes moved, 0 at the end, -1 on failure.
int64_t readFileBytes(FileHandle file, void* dst, size_t count);
int64_t writeFileBytes(FileHandle file, const void* src, size_t count);
// Moves the file position by `offset` from the start (whence 0), the
// position (1) or the end (2): the new position, or -1. Past the end is
// allowed; before the start is not.
int64_t seekFile(FileHandle file, int64_t offset, int32_t whence);

struct FileInfo {
    bool folder = false;
    bool regular = false;     // a plain file: not a folder, device, pipe or socket
    bool readOnly = false;    // the owner may not write it
    int64_t size = 0;         // bytes
    int64_t modifiedTime = 0; // last write, s since 1970 UTC
};
// What an open file is. False on failure.
bool fileInfo(FileHandle file, FileInfo* info);
// What `path` names, a symbolic link followed. False on failure.
bool pathInfo(const char* path, FileInfo* info);

// An open folder listing, owned by the caller until closeFolder.
struct Folder;
Folder* openFolder(const char* path); // null on failure
// The next entry's name, "." and ".." included, in the system's order;
// valid until the next call. Null at the end or on failure.
const char* nextFolderEntry(Folder* folder);
// What the entry `name` of the listed folder is, a link followed. It is
// found relative to the folder, whatever the working directory is now.
bool folderEntryInfo(Folder* folder, const char* name, FileInfo* info);
void closeFolder(Folder* folder); // safe on null

// Renames `from` to `to`, replacing the file `to` when there is one.
bool replaceFile(const char* from, const char* to);
bool removeFile(const char* path);

// The process's working directory as the system spells it; "" on failure.
std::string workingDirectory();
bool changeWorkingDirectory(const char* path);

// The program's file name without folder (nor ".exe" on Windows), for
// messages "PROGRAM: text".
const char* programName();

// Why the layer's last failed call on this thread failed, in the words of
// strerror on Linux ("No such file or directory", "Permission denied",
// ...). Ask before any other call of the layer.
std::string fileErrorText();
