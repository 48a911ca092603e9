// Fuzzes the LZSS reader (reads, getc and seeks over arbitrary coded data)
// and checks that the encoder's output decodes back to its input.
#include "data/data.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // First byte: how to read; the rest: an LZSS stream from its length field.
    uint8_t how = size ? data[0] : 0;
    const uint8_t* body = size ? data + 1 : data;
    size_t bodySize = size ? size - 1 : 0;
    {
        std::unique_ptr<Stream> s(newLzssReadStream(new MemoryStream(body, bodySize)));
        static uint8_t out[1 << 12];
        int32_t total = 0;
        for (int step = 0; step < 64; step++) {
            int32_t n;
            switch ((how >> (step % 4 * 2)) & 3) {
            case 0: n = s->read(out, int32_t(sizeof out)); break;
            case 1: n = s->getc() >= 0 ? 1 : 0; break;
            case 2: n = s->seek(-int32_t(step * 37), step & 1 ? 1 : 2) >= 0; break;
            default: n = s->read(out, 17); break;
            }
            total += n;
            int32_t pos = s->tell();
            if (pos < 0) abort();
            if (n == 0 && s->eof() && step > 8) break;
        }
        s->seek(0, 0);
        if (s->tell() != 0) abort();
        (void)total;
    }
    // Round trip: whatever the encoder makes decodes back exactly.
    std::vector<uint8_t> coded = lzssEncode(body, bodySize);
    std::unique_ptr<Stream> r(newLzssReadStream(new MemoryStream(coded.data(), coded.size())));
    std::vector<uint8_t> back(bodySize + 1);
    int32_t got = r->read(back.data(), int32_t(back.size()));
    if (got != int32_t(bodySize) || (bodySize && std::memcmp(back.data(), body, bodySize) != 0)) abort();
    if (r->size() != int32_t(bodySize)) abort();
    return 0;
}
