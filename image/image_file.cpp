// Image files by path: the decoder is chosen by extension before the file
// is opened.
#include "image/image.h"

#include "data/data.h"

#include <memory>

namespace {

int32_t refuse(const std::string& cause, std::string* error) {
    if (error) *error = cause;
    return 1;
}

} // namespace

int32_t decodeImageFile(const char* path, Image& image, std::string* error) {
    image = Image();
    ImageKind kind = imageKindOfPath(path);
    if (kind == IMAGE_NONE) return refuse("not a .bmp or .tga name", error);
    std::unique_ptr<Stream> stream(openStream(path, OPEN_READ));
    if (!stream) return refuse(openFailureCause(path), error);
    std::string cause;
    int32_t status =
        kind == IMAGE_TGA ? decodeTga(*stream, image, &cause) : decodeBmp(*stream, image, &cause);
    return status == 0 ? 0 : refuse(cause, error);
}
