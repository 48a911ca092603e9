#include "platform/platform.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
struct PngWriter {
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file) std::fclose(file);
    }
};
} // namespace

bool writePng(const char* path, int w, int h, const uint8_t* rgb, bool flipRows) {
    if (w <= 0 || h <= 0 || !rgb) {
        std::fprintf(stderr, "%s: cannot write an empty image\n", path);
        return false;
    }
    PngWriter writer;
    writer.file = std::fopen(path, "wb");
    if (!writer.file) {
        std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
        return false;
    }
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer.png) writer.info = png_create_info_struct(writer.png);
    if (!writer.png || !writer.info) {
        std::fprintf(stderr, "%s: out of memory\n", path);
        return false;
    }
    if (setjmp(png_jmpbuf(writer.png))) {
        std::fprintf(stderr, "%s: write error\n", path);
        return false;
    }
    png_init_io(writer.png, writer.file);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    size_t stride = static_cast<size_t>(w) * 3;
    for (int row = 0; row < h; row++) {
        int source = flipRows ? h - 1 - row : row;
        png_write_row(writer.png, const_cast<png_bytep>(rgb + stride * static_cast<size_t>(source)));
    }
    png_write_end(writer.png, nullptr);
    if (std::fflush(writer.file) != 0 || std::ferror(writer.file)) {
        std::fprintf(stderr, "%s: write error\n", path);
        return false;
    }
    return true;
}
