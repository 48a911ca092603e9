// PNG writing: row order, pixel values, errors that name the file, and a
// file that is whole or left as it was.
#include "platform/platform.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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

std::vector<std::string> folderEntries(const char* dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

TEST(PlatformPng, WholeFileOrTheOldOne) {
    ASSERT_EQ(mkdir("whole", 0777), 0);
    const char* path = "whole/picture.png";
    std::ofstream(path) << "old";
    // Noise does not compress: some 190 KB of PNG.
    const int side = 256;
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    uint32_t seed = 1;
    for (uint8_t& p : pixels)
        p = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);

    // A write that fails part-way, as on a full disk: a 64 KB file size
    // limit, its signal ignored, makes write() fail with EFBIG.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{64 * 1024, limit.rlim_max};
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writePng(path, side, side, pixels.data(), false);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_NE(err.find("whole/picture.png: File too large"), std::string::npos) << err;
    EXPECT_TRUE(fileText(path) == "old") << "the old file was overwritten";
    EXPECT_EQ(folderEntries("whole"), std::vector<std::string>{"picture.png"}) << "a temporary file is left";

    // Then a write that succeeds replaces it, with a new file's permissions.
    const mode_t oldMask = umask(022);
    ASSERT_TRUE(writePng(path, side, side, pixels.data(), false));
    umask(oldMask);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readPng(path, w, h, rgb));
    EXPECT_EQ(rgb, pixels);
    EXPECT_EQ(folderEntries("whole"), std::vector<std::string>{"picture.png"});
    struct stat info {};
    ASSERT_EQ(stat(path, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}
