// Image files by path: the decoder is chosen by extension before the file
// is opened.
#include "image/image.h"

#include "data/data.h"

#include <memory>

int32_t decodeImageFile(const char* path, Image& image) {
    image = Image();
    ImageKind kind = imageKindOfPath(path);
    if (kind == IMAGE_NONE) return 1;
    std::unique_ptr<Stream> stream(openStream(path, OPEN_READ));
    if (!stream) return 1;
    return kind == IMAGE_TGA ? decodeTga(*stream, image) : decodeBmp(*stream, image);
}
