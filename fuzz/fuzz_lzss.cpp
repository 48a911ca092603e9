// Fuzzes the LZSS reader over arbitrary coded data: a run of reads, getc
// calls and seeks must return exactly the bytes that one straight read
// decodes, at the positions it decodes them. Then the encoder's output
// must decode back to its input.
//
// Input: the first byte chooses the operations, the rest is an LZSS stream
// from its length field.
//
// Cost per run: a backward seek decodes again from the start, and every
// encoder call sets up its 4096-node trees. Inputs are capped at kMaxInput,
// which still decodes to several 4096-byte blocks (a match may be cut at a
// block's end), and the round trip takes the first kMaxRoundTrip bytes.
#include "data/data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxInput = 2048;
constexpr size_t kMaxRoundTrip = 512;
constexpr int kSteps = 16;

// A read-only stream over a byte range.
class MemoryStream : public Stream {
public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(int32_t(size)) {}
    int32_t read(void* dst, int32_t count) override {
        int32_t n = count < size_ - pos_ ? count : size_ - pos_;
        if (n < 0) n = 0;
        if (n) std::memcpy(dst, data_ + pos_, size_t(n));
        pos_ += n;
        if (n < count) end_ = true;
        return n;
    }
    int32_t getc() override {
        if (pos_ < size_) return data_[pos_++];
        end_ = true;
        return -1;
    }
    int32_t seek(int32_t offset, int32_t whence) override {
        int64_t base = whence == 0 ? 0 : whence == 1 ? pos_ : size_;
        int64_t target = base + offset;
        if (target < 0) return -1;
        pos_ = target > size_ ? size_ : int32_t(target);
        end_ = false;
        return pos_;
    }
    int32_t tell() override { return pos_; }
    int32_t size() override { return size_; }
    int32_t eof() override { return end_; }
    int32_t mode() override { return MODE_READ; }

private:
    const uint8_t* data_;
    int32_t size_;
    int32_t pos_ = 0;
    bool end_ = false;
};

std::unique_ptr<Stream> decoder(const uint8_t* data, size_t size) {
    return std::unique_ptr<Stream>(newLzssReadStream(new MemoryStream(data, size)));
}

std::vector<uint8_t> decodeAll(const uint8_t* data, size_t size) {
    std::unique_ptr<Stream> s = decoder(data, size);
    std::vector<uint8_t> all;
    static uint8_t buf[4096];
    int32_t n;
    while ((n = s->read(buf, int32_t(sizeof buf))) > 0) all.insert(all.end(), buf, buf + n);
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    const uint8_t how = size ? data[0] : 0;
    const uint8_t* body = size ? data + 1 : data;
    const size_t bodySize = size ? size - 1 : 0;

    const std::vector<uint8_t> all = decodeAll(body, bodySize);
    const int64_t end = int64_t(all.size());
    {
        std::unique_ptr<Stream> s = decoder(body, bodySize);
        const int64_t length = uint32_t(s->size()); // the length field, as seeks from the end use it
        static uint8_t out[4096];
        int64_t pos = 0;
        for (int step = 0; step < kSteps; step++) {
            switch ((how >> (step % 4 * 2)) & 3) {
            case 0:
            case 3: {
                const int32_t want = (how >> (step % 4 * 2)) & 1 ? 17 : int32_t(sizeof out);
                const int32_t n = s->read(out, want);
                if (n != std::min<int64_t>(want, end - pos)) std::abort();
                if (n > 0 && std::memcmp(out, all.data() + pos, size_t(n)) != 0) std::abort();
                pos += n;
                break;
            }
            case 1: {
                const int32_t c = s->getc();
                if (c != (pos < end ? all[size_t(pos)] : -1)) std::abort();
                if (c >= 0) pos++;
                break;
            }
            default: {
                const int32_t offset = -step * 37;
                const int32_t whence = step & 1 ? 1 : 2;
                const int64_t target = std::clamp<int64_t>((whence == 1 ? pos : length) + offset, 0, end);
                if (s->seek(offset, whence) != target) std::abort();
                pos = target;
                break;
            }
            }
            if (s->tell() != pos) std::abort();
        }
        if (s->seek(0, 0) != 0 || s->tell() != 0) std::abort();
    }

    // Round trip: whatever the encoder makes decodes back exactly.
    const size_t plainSize = std::min(bodySize, kMaxRoundTrip);
    const std::vector<uint8_t> coded = lzssEncode(body, plainSize);
    const std::vector<uint8_t> back = decodeAll(coded.data(), coded.size());
    if (back.size() != plainSize || (plainSize && std::memcmp(back.data(), body, plainSize) != 0)) std::abort();
    if (decoder(coded.data(), coded.size())->size() != int32_t(plainSize)) std::abort();
    return 0;
}
