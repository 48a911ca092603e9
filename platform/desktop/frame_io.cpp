/*
 * Writes RGB pixels as a PNG through libpng, building the image under a temporary name first.
 * writePng gets that file from createTempFileBeside, gives libpng callbacks that write to it, and
 * renames it onto the target only after the flush and close succeed. A libpng error jumps back
 * into writePng, and PngWriter's destructor then cleans up whatever the writer still holds, on
 * failure and success alike.
 */
#include "platform/platform.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
struct PngWriter {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string tempPath; // removed on the way out unless renamed onto its name
    int writeErrno = 0;   // errno of the first failed write; 0 when none failed
    std::string pngMessage;
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
        if (!tempPath.empty()) unlink(tempPath.c_str());
    }
};

void writeData(png_structp png, png_bytep data, png_size_t length) {
    PngWriter& writer = *static_cast<PngWriter*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, writer.file) == length) return;
    // errno is saved at once because later calls may change it before writePng reports it;
    // png_error does not return.
    writer.writeErrno = errno;
    png_error(png, "write error");
}

void flushData(png_structp png) {
    PngWriter& writer = *static_cast<PngWriter*>(png_get_io_ptr(png));
    if (std::fflush(writer.file) == 0) return;
    writer.writeErrno = errno;
    png_error(png, "write error");
}

// Keeps libpng's message for ours instead of printing it.
void onPngError(png_structp png, png_const_charp message) {
    // The text is copied before the jump, since the jump abandons the libpng calls that supplied
    // it.
    static_cast<PngWriter*>(png_get_error_ptr(png))->pngMessage = message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}
} // namespace

int createTempFileBeside(const char* path, std::string& tempPath) {
    const char* slash = std::strrchr(path, '/');
    // The folder keeps its slash: "out/a.png" splits into "out/" and "a.png", giving
    // "out/.a.png.XXXXXX.tmp". Without a slash it is empty and the file lands in the working
    // directory.
    const std::string dir(path, slash ? size_t(slash + 1 - path) : 0);
    std::string name = slash ? slash + 1 : path;
    // Leaves room for the dot and the suffix within a name's 255 bytes.
    if (name.size() > 200) name.resize(200);
    std::string pattern = dir + "." + name + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", which mkstemps leaves alone while it replaces the six X's in
    // place.
    const int fd = mkstemps(&pattern[0], 4);
    if (fd < 0) return -1;
    tempPath = pattern;
    // mkstemps makes the file 0600. umask can only be read by setting it;
    // no other thread creates files meanwhile.
    const mode_t mask = umask(0);
    umask(mask);
    // With a umask of 022 this gives 0644, what an ordinary newly created file would have.
    if (fchmod(fd, 0666 & ~mask) != 0) {
        // close and unlink may overwrite errno, and the caller relies on it for the cause.
        const int error = errno;
        close(fd);
        unlink(tempPath.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

bool writePng(const char* path, int w, int h, const uint8_t* rgb, bool flipRows) {
    if (w <= 0 || h <= 0 || !rgb) {
        std::fprintf(stderr, "%s: cannot write an empty image\n", path);
        return false;
    }
    PngWriter writer;
    const int fd = createTempFileBeside(path, writer.tempPath);
    if (fd >= 0) {
        writer.file = fdopen(fd, "wb");
        if (!writer.file) close(fd);
    }
    if (!writer.file) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return false;
    }
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onPngError, onPngWarning);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info) {
        std::fprintf(stderr, "%s: out of memory\n", path);
        return false;
    }
    // This must precede the write calls below, whose errors land here. The jump runs no
    // destructors of objects created after this point, so everything needing cleanup belongs in
    // writer, declared above.
    if (setjmp(png_jmpbuf(writer.png))) {
        std::fprintf(stderr, "%s: %s\n", path,
                     writer.writeErrno != 0 ? std::strerror(writer.writeErrno) : writer.pngMessage.c_str());
        return false;
    }
    png_set_write_fn(writer.png, &writer, writeData, flushData);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    size_t stride = static_cast<size_t>(w) * 3;
    for (int row = 0; row < h; row++) {
        // With h = 3 and flipRows set, rows 0, 1, 2 of the file come from rows 2, 1, 0 of rgb.
        int source = flipRows ? h - 1 - row : row;
        png_write_row(writer.png, const_cast<png_bytep>(rgb + stride * static_cast<size_t>(source)));
    }
    png_write_end(writer.png, nullptr);
    int error = 0;
    // The first error is the one kept, and the stream is closed even when the flush failed.
    if (std::fflush(writer.file) != 0) error = errno;
    // Some file systems (NFS, quotas) report a failed write only on close.
    if (std::fclose(writer.file) != 0 && error == 0) error = errno;
    // fclose releases the stream even when it fails, so the destructor must not close it again.
    writer.file = nullptr;
    if (error == 0 && std::rename(writer.tempPath.c_str(), path) != 0) error = errno;
    if (error != 0) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(error));
        return false;
    }
    // After the rename the temporary name no longer exists; clearing it keeps the destructor from
    // unlinking that name.
    writer.tempPath.clear();
    return true;
}
