// Output frames: reading the picture back into a frame of the output size,
// and PNG files.
#include "app/plinthador_capture/capture.h"

#include "platform/platform.h"

#include <cstring>

namespace capture {

void readFrame(const FrameSize& size, std::vector<uint8_t>& frame, std::vector<uint8_t>& scratch) {
    const PixelRect& p = size.picture;
    // Without bars the picture is the whole frame, so it is read straight into place and scratch
    // is not touched.
    if (!size.hasBars()) {
        readFrameRgb(0, 0, p.width, p.height, frame);
        return;
    }
    const size_t frameBytes = size_t(size.width) * size_t(size.height) * 3;
    // The zero fill paints the bars black and happens only when the size changes. Later calls
    // overwrite just the picture's area, so the caller should pass the same buffer each time and
    // leave its bars alone.
    if (frame.size() != frameBytes) frame.assign(frameBytes, 0);
    readFrameRgb(0, 0, p.width, p.height, scratch);
    const size_t row = size_t(p.width) * 3;
    for (int y = 0; y < p.height; y++)
        std::memcpy(&frame[(size_t(p.y + y) * size_t(size.width) + size_t(p.x)) * 3], &scratch[size_t(y) * row],
                    row);
}

bool writeFramePng(const std::string& dir, int32_t step, const FrameSize& size, const std::vector<uint8_t>& frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", step);
    return writePng((dir + name).c_str(), size.width, size.height, frame.data(), true);
}

} // namespace capture
