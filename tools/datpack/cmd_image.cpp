// datpack image: decodes an image file or archive member with the engine's
// own decoder and writes it as a PAM file, top row first, so that content
// authors see in an ordinary viewer what the show will texture with.
#include "tools/datpack/datpack.h"

#include "data/data.h"
#include "image/image.h"

#include <cstdio>
#include <string>

namespace {

int runImage(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: datpack image PATH OUT.pam\n");
        return 2;
    }
    const char* path = argv[1];
    const char* outPath = argv[2];

    Image image;
    std::string error;
    if (decodeImageFile(path, image, &error) != 0) {
        std::fprintf(stderr, "datpack image: %s: %s\n", path, error.c_str());
        return 1;
    }

    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "datpack image: %s: cannot create\n", outPath);
        return 1;
    }
    const bool alpha = image.bitsPerPixel == 32;
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", image.width,
                 image.height, alpha ? 4 : 3, alpha ? "RGB_ALPHA" : "RGB");
    // The decoder's row 0 is the bottom of the picture as the show draws it.
    const size_t rowBytes = size_t(image.width) * size_t(image.bitsPerPixel / 8);
    bool written = true;
    for (int32_t y = image.height - 1; y >= 0 && written; --y)
        written = std::fwrite(&image.pixels[size_t(y) * rowBytes], 1, rowBytes, out) == rowBytes;
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "datpack image: %s: write failed\n", outPath);
        return 1;
    }
    std::printf("%dx%d %d\n", image.width, image.height, image.bitsPerPixel);
    return 0;
}

} // namespace

DATPACK_COMMAND(image, "image", "PATH OUT.pam   decode a BMP or TGA file or member (gfx.dat|x.bmp) to PAM",
                runImage);
