// PNG writing: row order, pixel values and errors that name the file.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Decodes an 8-bit RGB PNG into top-down rows.
bool readPng(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}
} // namespace

TEST(PlatformPng, WritesRowsInOrderOrFlipped) {
    // 2x3 image, rows given bottom-up: red, green, blue.
    const uint8_t rows[] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255};
    std::string path = "platform_png.png";
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        ASSERT_TRUE(writePng(path.c_str(), 2, 3, rows, flip));
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(readPng(path, w, h, rgb));
        ASSERT_EQ(w, 2);
        ASSERT_EQ(h, 3);
        const uint8_t* top = flip ? rows + 12 : rows;
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 6), std::vector<uint8_t>(top, top + 6));
        EXPECT_EQ(rgb[3 * 2 * 1 + 1], 255); // the middle row is green either way
    }
    std::remove(path.c_str());
}

TEST(PlatformPng, FailuresNameTheFile) {
    const uint8_t pixel[3] = {1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writePng("/nonexistent-dir/x.png", 1, 1, pixel, false));
    EXPECT_FALSE(writePng("empty.png", 0, 1, pixel, false));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/x.png: "), std::string::npos) << err;
    EXPECT_NE(err.find("empty.png: "), std::string::npos) << err;
}
