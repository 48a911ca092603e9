// Feeds arbitrary bytes to both image decoders. A decoded image must hold
// exactly width * height * bitsPerPixel / 8 bytes; a refused one nothing.
#include "data/data.h"
#include "image/image.h"

#include <cstdlib>
#include <cstring>

namespace {

class MemoryStream : public Stream {
  public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int32_t read(void* dst, int32_t count) override {
        size_t n = count < 0 ? 0 : size_t(count);
        // pos_ never passes size_, so the subtraction cannot wrap: with 10 bytes and pos_ at 8, a
        // request for 4 is cut to 2.
        if (n > size_ - pos_) n = size_ - pos_;
        // An empty input may come with a null pointer, which memcpy must not get even for zero
        // bytes.
        if (n) std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return int32_t(n);
    }
    int32_t getc() override { return pos_ < size_ ? data_[pos_++] : -1; }
    int32_t tell() override { return int32_t(pos_); }
    int32_t size() override { return int32_t(size_); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void check(int32_t status, const Image& image) {
    if (status != 0) {
        if (!image.pixels.empty() || image.width || image.height) std::abort();
        return;
    }
    if (image.bitsPerPixel != 24 && image.bitsPerPixel != 32) std::abort();
    if (image.width < 1 || image.height < 1 || image.width > kMaxImageSide || image.height > kMaxImageSide)
        std::abort();
    // Rows carry no padding: 3 by 2 pixels at 24 bits must give 18 bytes. Both sides are known to
    // be positive here, so the casts keep their values.
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * size_t(image.bitsPerPixel / 8))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image image;
    MemoryStream bmp(data, size);
    check(decodeBmp(bmp, image), image);
    MemoryStream tga(data, size);
    // The image still holds the BMP decoder's result, so a TGA refusal must also clear an earlier
    // picture.
    check(decodeTga(tga, image), image);
    return 0;
}
