// Small image and archive fixtures shared by the image tests: headers built
// byte by byte, a memory stream, and file writing.
#pragma once

#include "data/data.h"
#include "tests/gl_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// A read-only stream over a byte vector.
class MemoryStream : public Stream {
  public:
    explicit MemoryStream(Bytes bytes) : data_(std::move(bytes)) {}
    int32_t read(void* dst, int32_t count) override {
        int32_t n = 0;
        while (n < count && pos_ < data_.size())
            static_cast<uint8_t*>(dst)[n++] = data_[pos_++];
        return n;
    }
    int32_t getc() override { return pos_ < data_.size() ? data_[pos_++] : -1; }
    int32_t tell() override { return int32_t(pos_); }
    int32_t size() override { return int32_t(data_.size()); }

  private:
    Bytes data_;
    size_t pos_ = 0;
};

inline void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// File header plus a 40-byte info header. offset 0 means "directly behind
// the headers and a full 256-entry palette (8-bit) or the headers (24-bit)".
inline Bytes bmpHeaders(int32_t width, int32_t height, uint32_t bits, uint32_t compression = 0,
                        uint32_t coloursUsed = 0, uint32_t offset = 0) {
    if (offset == 0) offset = 54 + (bits == 8 ? 1024 : 0);
    Bytes b = {'B', 'M'};
    put32(b, 0); // file size: not consulted
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, coloursUsed);
    put32(b, 0);
    return b;
}

// Palette entry i holds blue i, green 255 - i, red i ^ 0x55.
inline Bytes rampPalette(int entries) {
    Bytes b;
    for (int i = 0; i < entries; ++i) {
        b.push_back(uint8_t(i));
        b.push_back(uint8_t(255 - i));
        b.push_back(uint8_t(i ^ 0x55));
        b.push_back(0);
    }
    return b;
}

inline Bytes tgaHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t type = 2,
                       uint8_t idLength = 0, uint8_t colourMapType = 0, uint16_t colourMapLength = 0,
                       uint8_t colourMapBits = 0) {
    Bytes b = {idLength, colourMapType, uint8_t(type)};
    put16(b, 0);
    put16(b, colourMapLength);
    b.push_back(colourMapBits);
    put16(b, 0);
    put16(b, 0);
    put16(b, width);
    put16(b, height);
    b.push_back(uint8_t(depth));
    b.push_back(depth == 32 ? 8 : 0);
    return b;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// A 24-bit BMP of one colour, rows padded as the format wants.
inline Bytes solidBmp(int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Bytes file = bmpHeaders(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            file.insert(file.end(), {b, g, r});
        file.insert(file.end(), size_t((4 - width * 3 % 4) % 4), 0);
    }
    return file;
}

// A TGA of one colour; 32 bits keep `a`.
inline Bytes solidTga(int32_t width, int32_t height, uint32_t bits, uint8_t r, uint8_t g, uint8_t b,
                      uint8_t a = 255) {
    Bytes file = tgaHeader(uint32_t(width), uint32_t(height), bits);
    for (int32_t i = 0; i < width * height; ++i) {
        file.insert(file.end(), {b, g, r});
        if (bits == 32) file.push_back(a);
    }
    return file;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One hidden GL context for every test of a suite, with byte-aligned rows.
class GlSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gl = new TestGlContext();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    static void TearDownTestSuite() {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(gl->ok()) << SDL_GetError(); }

    static inline TestGlContext* gl = nullptr;
};

} // namespace imagetest
