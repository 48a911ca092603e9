// Files and folders through POSIX calls (Linux and the browser): file
// descriptors opened with O_CLOEXEC, calls that a signal interrupts
// retried, causes from errno.
#include "data/file_system.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Puts a small file interface over the system calls, in which a FileHandle carries a descriptor
// number and a Folder owns an open DIR. Details of a handle, a path or a folder entry pass through
// fillInfo, so they are judged alike. A failed call returns false, null, -1, kNoFile or an empty
// string and leaves its cause in errno, so fileErrorText has to be called before another system
// call overwrites it.
struct Folder {
    DIR* dir;
};

namespace {

void fillInfo(const struct stat& st, FileInfo* info) {
    info->folder = S_ISDIR(st.st_mode);
    info->regular = S_ISREG(st.st_mode);
    // Looks at the owner's write bit, not at whether this process may write: 0444 is read-only,
    // 0644 is not.
    info->readOnly = !(st.st_mode & S_IWUSR);
    info->size = int64_t(st.st_size);
    info->modifiedTime = int64_t(st.st_mtime);
}

int descriptor(FileHandle file) { return int(file); }

} // namespace

FileHandle openFile(const char* path, uint32_t access) {
    int flags = O_CLOEXEC;
    if ((access & FILEOPEN_READ) && (access & FILEOPEN_WRITE)) flags |= O_RDWR;
    else if (access & FILEOPEN_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    if (access & FILEOPEN_CREATE) flags |= O_CREAT;
    if (access & FILEOPEN_TRUNCATE) flags |= O_TRUNC;
    // The mode matters just when O_CREAT makes a new file, and the umask still narrows it.
    int fd = ::open(path, flags, 0644);
    return fd < 0 ? kNoFile : FileHandle(fd);
}

bool closeFile(FileHandle file) { return ::close(descriptor(file)) == 0; }

// May return fewer bytes than asked; 0 means the end of the file.
int64_t readFileBytes(FileHandle file, void* dst, size_t count) {
    ssize_t n;
    do n = ::read(descriptor(file), dst, count);
    while (n < 0 && errno == EINTR);
    return int64_t(n);
}

int64_t writeFileBytes(FileHandle file, const void* src, size_t count) {
    ssize_t n;
    do n = ::write(descriptor(file), src, count);
    while (n < 0 && errno == EINTR);
    return int64_t(n);
}

int64_t seekFile(FileHandle file, int64_t offset, int32_t whence) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // Checked before whence indexes the table; errno is set by hand because no system call has
    // run.
    if (whence < 0 || whence > 2) {
        errno = EINVAL;
        return -1;
    }
    return int64_t(::lseek(descriptor(file), off_t(offset), kWhence[whence]));
}

bool fileInfo(FileHandle file, FileInfo* info) {
    struct stat st;
    if (::fstat(descriptor(file), &st) != 0) return false;
    fillInfo(st, info);
    return true;
}

bool pathInfo(const char* path, FileInfo* info) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    fillInfo(st, info);
    return true;
}

// Two paths lead to the same file when both numbers match, even through links, which stat follows.
bool fileIdentity(const char* path, FileIdentity* identity) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    identity->volume = uint64_t(st.st_dev);
    identity->index = uint64_t(st.st_ino);
    return true;
}

Folder* openFolder(const char* path) {
    DIR* dir = ::opendir(path);
    if (!dir) return nullptr;
    Folder* folder = new (std::nothrow) Folder{dir};
    if (!folder) {
        ::closedir(dir);
        // Set after closedir, which may itself change errno.
        errno = ENOMEM;
    }
    return folder;
}

// The name belongs to the DIR and lasts until the next call on this folder or closeFolder. Null
// means the end or a read error.
const char* nextFolderEntry(Folder* folder) {
    struct dirent* d = ::readdir(folder->dir);
    return d ? d->d_name : nullptr;
}

bool folderEntryInfo(Folder* folder, const char* name, FileInfo* info) {
    struct stat st;
    if (::fstatat(::dirfd(folder->dir), name, &st, 0) != 0) return false;
    fillInfo(st, info);
    return true;
}

void closeFolder(Folder* folder) {
    if (!folder) return;
    ::closedir(folder->dir);
    delete folder;
}

// An existing target is replaced in one step; the call fails across file systems.
bool replaceFile(const char* from, const char* to) { return ::rename(from, to) == 0; }

bool removeFile(const char* path) { return ::unlink(path) == 0; }

std::string workingDirectory() {
    // A path that does not fit, terminator included, gives an empty string.
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return std::string();
    return std::string(buf.data());
}

bool changeWorkingDirectory(const char* path) { return ::chdir(path) == 0; }

const char* programName() { return program_invocation_short_name; }

std::string fileErrorText() { return std::strerror(errno); }
