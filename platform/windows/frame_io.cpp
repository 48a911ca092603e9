// PNG files on Windows: stb_image_write's encoder, written to a temporary
// file beside the target and moved onto it once complete.
#include "platform/platform.h"
#include "platform/windows/windows_local.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h> // a system include folder: its warnings are not ours

namespace {

struct PngWriter {
    FILE* file = nullptr;
    std::string tempPath; // removed on the way out unless moved onto its name
    int writeErrno = 0;   // errno of the first failed write; 0 when none failed
    ~PngWriter() {
        if (file) std::fclose(file);
        if (!tempPath.empty()) _wremove(widen(tempPath.c_str()).c_str());
    }
};

void writeData(void* context, void* data, int size) {
    PngWriter& writer = *static_cast<PngWriter*>(context);
    if (writer.writeErrno != 0 || size <= 0) return;
    if (std::fwrite(data, 1, size_t(size), writer.file) != size_t(size)) writer.writeErrno = errno ? errno : EIO;
}

// Where path's last component starts: after its last '/' or '\'.
size_t nameStart(const char* path) {
    size_t start = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '/' || path[i] == '\\') start = i + 1;
    return start;
}

} // namespace

int createTempFileBeside(const char* path, std::string& tempPath) {
    const size_t start = nameStart(path);
    const std::string dir(path, start);
    std::string name = path + start;
    // Leaves room for the dot and the suffix within a name's 255 characters,
    // cut where no UTF-8 sequence is split.
    if (name.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) cut--;
        name.resize(cut);
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t seed = uint64_t(counterValue()) ^ (uint64_t(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string suffix(6, 'a');
        for (char& c : suffix) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            c = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        const std::string candidate = dir + "." + name + "." + suffix + ".tmp";
        const int fd = _wopen(widen(candidate.c_str()).c_str(), _O_BINARY | _O_CREAT | _O_EXCL | _O_WRONLY,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            tempPath = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writePng(const char* path, int w, int h, const uint8_t* rgb, bool flipRows) {
    if (w <= 0 || h <= 0 || !rgb) {
        std::fprintf(stderr, "%s: cannot write an empty image\n", path);
        return false;
    }
    PngWriter writer;
    const int fd = createTempFileBeside(path, writer.tempPath);
    if (fd >= 0) {
        writer.file = _fdopen(fd, "wb");
        if (!writer.file) _close(fd);
    }
    if (!writer.file) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return false;
    }
    // The encoder's only state; every call sets it (all run on the main thread).
    stbi_flip_vertically_on_write(flipRows ? 1 : 0);
    const bool encoded = stbi_write_png_to_func(writeData, &writer, w, h, 3, rgb, w * 3) != 0;
    if (!encoded && writer.writeErrno == 0) {
        std::fprintf(stderr, "%s: out of memory\n", path);
        return false;
    }
    int error = writer.writeErrno;
    if (std::fflush(writer.file) != 0 && error == 0) error = errno;
    if (std::fclose(writer.file) != 0 && error == 0) error = errno;
    writer.file = nullptr;
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(error));
        return false;
    }
    if (!MoveFileExW(widen(writer.tempPath.c_str()).c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        std::fprintf(stderr, "%s: %s\n", path, systemErrorText(GetLastError()).c_str());
        return false;
    }
    writer.tempPath.clear();
    return true;
}
