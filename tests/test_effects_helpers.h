// Fixtures of the effect tests: small TGA files written on the spot, and
// reading the random sequence the effects draw from.
#pragma once

#include "framework/framework.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace effectstest {

// One pixel of a fixture picture, in buffer order (red first).
struct Rgba {
    uint8_t r, g, b, a;
};

// Writes an uncompressed true-colour TGA (bottom row first, as the decoder
// keeps it) under effects_fixtures/ and returns its path. bits is 24 or 32;
// pixels are given in decoded order, row 0 at the bottom; name may hold a
// subfolder.
inline std::string writeTga(const std::string& name, int width, int height, int bits,
                            const std::vector<Rgba>& pixels) {
    const std::filesystem::path path = std::filesystem::current_path() / "effects_fixtures" / name;
    std::filesystem::create_directories(path.parent_path());
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(width), b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height), b[15] = uint8_t(height >> 8);
    b[16] = uint8_t(bits);
    b[17] = bits == 32 ? 8 : 0;
    for (const Rgba& p : pixels) {
        b.push_back(p.b);
        b.push_back(p.g);
        b.push_back(p.r);
        if (bits == 32) b.push_back(p.a);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path.string();
}

// The next `count` values of the project's generator after seeding, so a
// test can replay the draws an effect makes.
inline std::vector<int32_t> randomSequence(uint32_t seed, int count) {
    seedRandom(seed);
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(randomInt());
    seedRandom(seed);
    return values;
}

} // namespace effectstest
