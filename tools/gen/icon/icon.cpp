// gen-icon SPLASH SIZE OUT.png: the desktop icon, cut from the splash
// picture (for example "gfx.dat|splash.bmp"): a square around the plinth
// and its light, scaled to SIZE x SIZE pixels and written as a PNG.
// Deterministic: the same splash gives the same bytes.
#include "image/image.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The splash is painted on an 800 x 600 canvas and stored stretched to
// the file's size; the crop is a square of that canvas, so the icon keeps
// the painting's proportions.
constexpr float kCanvasWidth = 800.0f, kCanvasHeight = 600.0f;
constexpr float kCropLeft = 260.0f, kCropTop = 196.0f, kCropSide = 280.0f; // canvas pixels, y down

// Averages the pixels of `image` (24 or 32 bits, rows bottom-up) whose
// centres fall in [x0, x1) x [y0, y1), in file pixels with y down; the
// nearest pixel when none does.
void averageArea(const Image& image, float x0, float y0, float x1, float y1, uint8_t* rgb) {
    const int bytes = image.bitsPerPixel / 8;
    const int left = std::clamp(int(std::ceil(x0 - 0.5f)), 0, image.width - 1);
    const int top = std::clamp(int(std::ceil(y0 - 0.5f)), 0, image.height - 1);
    const int right = std::clamp(int(std::ceil(x1 - 0.5f)), left + 1, image.width);
    const int bottom = std::clamp(int(std::ceil(y1 - 0.5f)), top + 1, image.height);
    int sum[3] = {};
    for (int y = top; y < bottom; y++) {
        const uint8_t* row = &image.pixels[size_t(image.height - 1 - y) * image.width * bytes];
        for (int x = left; x < right; x++)
            for (int c = 0; c < 3; c++) sum[c] += row[x * bytes + c];
    }
    const int count = (right - left) * (bottom - top);
    for (int c = 0; c < 3; c++) rgb[c] = uint8_t((sum[c] + count / 2) / count);
}

} // namespace

int main(int argc, char** argv) {
    const int size = argc == 4 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: gen-icon SPLASH SIZE OUT.png (SIZE 16 to 1024)\n");
        return 2;
    }
    Image splash;
    if (decodeImageFile(argv[1], splash) != 0) {
        std::fprintf(stderr, "gen-icon: %s: cannot read the splash picture\n", argv[1]);
        return 1;
    }
    const float sx = splash.width / kCanvasWidth, sy = splash.height / kCanvasHeight;
    const float step = kCropSide / size; // canvas pixels per icon pixel
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const float cx = kCropLeft + x * step, cy = kCropTop + y * step;
            averageArea(splash, cx * sx, cy * sy, (cx + step) * sx, (cy + step) * sy,
                        &rgb[(size_t(y) * size + x) * 3]);
        }
    return writePng(argv[3], size, size, rgb.data(), false) ? 0 : 1;
}
