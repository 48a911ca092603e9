// Feeds arbitrary bytes to the parser of the spectrum table that the page's
// Ogg Vorbis music carries in a comment. A table it accepts must have its
// counts in range, whole entries of magnitudes from 0 to 1, and come back
// the same through its own text; a refusal must say why.
#include "music/music_local.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SpectrumTable table;
    std::string why;
    if (!parseSpectrumTable(reinterpret_cast<const char*>(data), size, table, why)) {
        if (why.empty() || !table.values.empty()) std::abort();
        return 0;
    }
    if (table.rate < 1 || table.stepFrames < 1 || table.bins < 1 || table.bins > kSpectrumSize / 2) std::abort();
    if (table.values.empty() || table.values.size() % size_t(table.bins) != 0) std::abort();
    for (float v : table.values)
        if (!(v >= 0.0f && v <= 1.0f)) std::abort();
    const std::string text = formatSpectrumTable(table);
    SpectrumTable back;
    if (!parseSpectrumTable(text.data(), text.size(), back, why) || back.values.size() != table.values.size() ||
        std::memcmp(back.values.data(), table.values.data(), table.values.size() * sizeof(float)) != 0)
        std::abort();
    return 0;
}
