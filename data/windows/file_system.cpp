// Files and folders through Win32. The engine's UTF-8 paths become UTF-16
// at every call; a path too long for the classic 260-character limit goes
// in its "\\?\" long form. Every file opens in binary with 64-bit offsets,
// shared with other openers as POSIX files are; handles are not inherited.
// A failure's Win32 code is kept per thread and told in the words of
// Linux's strerror, since causes reach the user in messages.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "data/file_system.h"

#include <cstring>
#include <new>
#include <string>

struct Folder {
    std::wstring path; // the folder, as given, with a trailing separator
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{}; // the entry the next call hands out, or the last one handed out
    bool pending = false;     // `found` not handed out yet
    std::string name;         // the last entry handed out, in UTF-8
};

namespace {

// Codes of our own, with bit 29 set as Windows reserves for applications.
constexpr DWORD kIsAFolder = 0x20000001;  // a folder opened for writing
constexpr DWORD kNotAFolder = 0x20000002; // a file listed as a folder

struct FileSystemState {
    DWORD lastError = 0;
};
thread_local FileSystemState state;

template <class T>
T fail(T result, DWORD code) {
    state.lastError = code;
    return result;
}
template <class T>
T failLast(T result) {
    return fail(result, GetLastError());
}

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// UTF-8 to UTF-16; false (with the cause kept) for bytes that are not UTF-8.
bool toWide(const char* text, std::wstring* out) {
    out->clear();
    if (!text || !*text) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) return failLast(false);
    out->resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &(*out)[0], n);
    out->resize(size_t(n - 1));
    return true;
}

std::string toUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// The UTF-16 path for a Win32 call. A path of 248 characters or more (the
// limit for folders) is made absolute and given the "\\?\" prefix, which
// lifts the limit but takes the path literally: GetFullPathNameW first
// turns '/' into '\' and resolves "." and "..".
bool widePath(const char* path, std::wstring* out) {
    if (!toWide(path, out)) return false;
    constexpr size_t kShortLimit = 248;
    if (out->size() < kShortLimit || out->compare(0, 4, L"\\\\?\\") == 0) return true;
    DWORD n = GetFullPathNameW(out->c_str(), 0, nullptr, nullptr);
    if (n == 0) return failLast(false);
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(out->c_str(), n, &full[0], nullptr);
    if (n == 0) return failLast(false);
    full.resize(n);
    if (full.compare(0, 2, L"\\\\") == 0) *out = L"\\\\?\\UNC\\" + full.substr(2);
    else *out = L"\\\\?\\" + full;
    return true;
}

bool isFolderPath(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// FILETIME counts 100 ns since 1601.
int64_t unixSeconds(const FILETIME& time) {
    constexpr int64_t kTicksPerSecond = 10000000;
    constexpr int64_t kSeconds1601To1970 = 11644473600;
    const int64_t ticks = int64_t(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    return ticks / kTicksPerSecond - kSeconds1601To1970;
}

void fillInfo(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& written, bool disk, FileInfo* info) {
    info->folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    info->regular = !info->folder && disk;
    info->readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    info->size = int64_t(uint64_t(sizeHigh) << 32 | sizeLow);
    info->modifiedTime = unixSeconds(written);
}

// Opens what `path` names, following links, only to look at it: no access
// asked, so a file that others hold open still opens.
HANDLE openForLooking(const char* path) {
    std::wstring wide;
    if (!widePath(path, &wide)) return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) state.lastError = GetLastError();
    return h;
}

const char* errorText(DWORD code) {
    switch (code) {
    case 0: return "Success";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_NO_MORE_FILES: return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return "Permission denied";
    case ERROR_WRITE_PROTECT: return "Read-only file system";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return "File name too long";
    case ERROR_DIR_NOT_EMPTY: return "Directory not empty";
    case ERROR_NOT_SAME_DEVICE: return "Invalid cross-device link";
    case ERROR_INVALID_HANDLE: return "Bad file descriptor";
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_FUNCTION: return "Invalid argument";
    case ERROR_BROKEN_PIPE: return "Broken pipe";
    case ERROR_FILE_TOO_LARGE: return "File too large";
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return "No such device";
    case ERROR_BUSY:
    case ERROR_CURRENT_DIRECTORY: return "Device or resource busy";
    case ERROR_CANT_RESOLVE_FILENAME: return "Too many levels of symbolic links";
    case ERROR_NO_UNICODE_TRANSLATION: return "Invalid or incomplete multibyte or wide character";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return "Input/output error";
    case ERROR_DIRECTORY:
    case kNotAFolder: return "Not a directory";
    case kIsAFolder: return "Is a directory";
    default: return nullptr;
    }
}

} // namespace

FileHandle openFile(const char* path, uint32_t access) {
    std::wstring wide;
    if (!widePath(path, &wide)) return kNoFile;
    DWORD desired = 0;
    if (access & FILEOPEN_READ) desired |= GENERIC_READ;
    if (access & FILEOPEN_WRITE) desired |= GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((access & FILEOPEN_CREATE) && (access & FILEOPEN_TRUNCATE)) disposition = CREATE_ALWAYS;
    else if (access & FILEOPEN_CREATE) disposition = OPEN_ALWAYS;
    else if (access & FILEOPEN_TRUNCATE) disposition = TRUNCATE_EXISTING;
    // Backup semantics let a folder open, which reading alone allows on POSIX.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (access & FILEOPEN_WRITE ? 0 : FILE_FLAG_BACKUP_SEMANTICS);
    HANDLE h = CreateFileW(wide.c_str(), desired, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<FileHandle>(h);
    const DWORD code = GetLastError();
    return fail(kNoFile, code == ERROR_ACCESS_DENIED && isFolderPath(wide) ? kIsAFolder : code);
}

bool closeFile(FileHandle file) { return CloseHandle(handleOf(file)) ? true : failLast(false); }

int64_t readFileBytes(FileHandle file, void* dst, size_t count) {
    DWORD got = 0;
    const DWORD want = count > 0x40000000 ? 0x40000000 : DWORD(count);
    if (ReadFile(handleOf(file), dst, want, &got, nullptr)) return int64_t(got);
    const DWORD code = GetLastError();
    return code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE ? 0 : fail(int64_t(-1), code);
}

int64_t writeFileBytes(FileHandle file, const void* src, size_t count) {
    DWORD put = 0;
    const DWORD want = count > 0x40000000 ? 0x40000000 : DWORD(count);
    if (WriteFile(handleOf(file), src, want, &put, nullptr)) return int64_t(put);
    return failLast(int64_t(-1));
}

int64_t seekFile(FileHandle file, int64_t offset, int32_t whence) {
    static const DWORD kMethod[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (whence < 0 || whence > 2) return fail(int64_t(-1), ERROR_INVALID_PARAMETER);
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handleOf(file), distance, &position, kMethod[whence])) return failLast(int64_t(-1));
    return int64_t(position.QuadPart);
}

bool fileInfo(FileHandle file, FileInfo* info) {
    BY_HANDLE_FILE_INFORMATION data;
    if (!GetFileInformationByHandle(handleOf(file), &data)) return failLast(false);
    fillInfo(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
             GetFileType(handleOf(file)) == FILE_TYPE_DISK, info);
    return true;
}

bool pathInfo(const char* path, FileInfo* info) {
    HANDLE h = openForLooking(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = fileInfo(reinterpret_cast<FileHandle>(h), info);
    CloseHandle(h);
    return ok;
}

bool fileIdentity(const char* path, FileIdentity* identity) {
    if (!path) return fail(false, ERROR_INVALID_PARAMETER);
    HANDLE h = openForLooking(path);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION data;
    const bool ok = GetFileInformationByHandle(h, &data);
    if (!ok) state.lastError = GetLastError();
    CloseHandle(h);
    if (!ok) return false;
    identity->volume = data.dwVolumeSerialNumber;
    identity->index = uint64_t(data.nFileIndexHigh) << 32 | data.nFileIndexLow;
    return true;
}

Folder* openFolder(const char* path) {
    // A name holding wildcards would widen the search beyond one folder.
    if (std::strpbrk(path, "*?")) return fail(nullptr, ERROR_INVALID_NAME);
    std::wstring wide;
    if (!widePath(path, &wide)) return nullptr;
    if (wide.empty()) return fail(nullptr, ERROR_PATH_NOT_FOUND);
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
    Folder* folder = new (std::nothrow) Folder;
    if (!folder) return fail(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    folder->path = wide;
    folder->search = FindFirstFileW((wide + L"*").c_str(), &folder->found);
    folder->pending = folder->search != INVALID_HANDLE_VALUE;
    if (folder->pending) return folder;
    DWORD code = GetLastError();
    wide.pop_back();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A drive's root has no "." nor "..": it can be empty.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && code == ERROR_FILE_NOT_FOUND) return folder;
        // Windows says "invalid name" or "not found" for a file's "\*".
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) code = kNotAFolder;
    }
    delete folder;
    return fail(nullptr, code);
}

const char* nextFolderEntry(Folder* folder) {
    if (!folder->pending) {
        if (folder->search == INVALID_HANDLE_VALUE) return nullptr;
        if (!FindNextFileW(folder->search, &folder->found)) {
            const DWORD code = GetLastError();
            if (code != ERROR_NO_MORE_FILES) state.lastError = code;
            return nullptr;
        }
    }
    folder->pending = false;
    folder->name = toUtf8(folder->found.cFileName);
    return folder->name.c_str();
}

bool folderEntryInfo(Folder* folder, const char* name, FileInfo* info) {
    const WIN32_FIND_DATAW& f = folder->found;
    // The search's own record describes a link, not what it leads to.
    if (!folder->pending && folder->name == name && !(f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        fillInfo(f.dwFileAttributes, f.nFileSizeHigh, f.nFileSizeLow, f.ftLastWriteTime, true, info);
        return true;
    }
    std::wstring entry;
    if (!toWide(name, &entry)) return false;
    const std::string path = toUtf8((folder->path + entry).c_str());
    return pathInfo(path.c_str(), info);
}

void closeFolder(Folder* folder) {
    if (!folder) return;
    if (folder->search != INVALID_HANDLE_VALUE) FindClose(folder->search);
    delete folder;
}

bool replaceFile(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (!widePath(from, &wideFrom) || !widePath(to, &wideTo)) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) ? true : failLast(false);
}

bool removeFile(const char* path) {
    std::wstring wide;
    if (!widePath(path, &wide)) return false;
    return DeleteFileW(wide.c_str()) ? true : failLast(false);
}

std::string workingDirectory() {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return failLast(std::string());
    std::wstring wide(n, L'\0');
    n = GetCurrentDirectoryW(n, &wide[0]);
    if (n == 0 || n >= wide.size()) return failLast(std::string());
    wide.resize(n);
    return toUtf8(wide.c_str());
}

bool changeWorkingDirectory(const char* path) {
    std::wstring wide;
    if (!toWide(path, &wide)) return false;
    return SetCurrentDirectoryW(wide.c_str()) ? true : failLast(false);
}

const char* programName() {
    static const std::string name = [] {
        std::wstring path(32768, L'\0');
        DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
        path.resize(n);
        size_t start = path.find_last_of(L"\\/");
        std::wstring base = start == std::wstring::npos ? path : path.substr(start + 1);
        if (base.size() > 4 && CompareStringOrdinal(base.c_str() + base.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL)
            base.resize(base.size() - 4);
        return toUtf8(base.c_str());
    }();
    return name.c_str();
}

std::string fileErrorText() {
    if (const char* text = errorText(state.lastError)) return text;
    return "Windows error " + std::to_string(state.lastError);
}
