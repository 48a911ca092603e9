// The contact sheet: box-filtered thumbnails of output frames in rows of
// eight, each labelled with its music time and part.
#include "app/plinthador_capture/capture.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

constexpr int kThumbHeight = 120; // an 800x600 frame gives 160x120
constexpr int kSheetColumns = 8;
constexpr int kSheetGap = 4;
// Holds the 7-pixel glyphs with 2 pixels above and 2 below.
constexpr int kLabelHeight = 11;

} // namespace

// The frame must hold size.width * size.height * 3 bytes, as readFrame leaves it; nothing here
// checks that.
Thumbnail makeThumbnail(const FrameSize& size, const std::vector<uint8_t>& frame, const std::string& label) {
    Thumbnail t;
    t.label = label;
    t.height = kThumbHeight;
    // Adding half the height rounds to the nearest width: 1920x1080 gives (230400 + 540) / 1080 =
    // 213. The minimum of 1 keeps a very narrow frame from having no columns.
    t.width = std::max(1, int((int64_t(size.width) * kThumbHeight + size.height / 2) / size.height));
    t.rgb.resize(size_t(t.width) * size_t(t.height) * 3);
    // Each thumbnail pixel is the mean of the frame's pixels in its box;
    // the frame's rows are bottom-up, the thumbnail's top-down.
    for (int ty = 0; ty < t.height; ty++) {
        // Each box ends where the next begins, as both edges come from the same formula, so no
        // frame pixel is skipped or counted twice.
        const int top = int(int64_t(ty) * size.height / t.height);
        const int bottom = int(int64_t(ty + 1) * size.height / t.height);
        for (int tx = 0; tx < t.width; tx++) {
            const int left = int(int64_t(tx) * size.width / t.width);
            const int right = int(int64_t(tx + 1) * size.width / t.width);
            int64_t sum[3] = {0, 0, 0};
            for (int y = top; y < bottom; y++) {
                const uint8_t* p = &frame[(size_t(size.height - 1 - y) * size_t(size.width) + size_t(left)) * 3];
                for (int x = left; x < right; x++, p += 3)
                    for (int c = 0; c < 3; c++)
                        sum[c] += p[c];
            }
            const int64_t count = std::max(1, (bottom - top) * (right - left));
            for (int c = 0; c < 3; c++)
                t.rgb[(size_t(ty) * size_t(t.width) + size_t(tx)) * 3 + size_t(c)] = uint8_t(sum[c] / count);
        }
    }
    return t;
}

// The first thumbnail's width sets every cell, and rows are copied without a bounds check, so all
// thumbnails must come from frames of one size.
bool writeContactSheet(const std::string& path, const std::vector<Thumbnail>& thumbs) {
    if (thumbs.empty()) {
        std::fprintf(stderr, "plinthador-capture: %s: no frame fell into the range\n", path.c_str());
        return false;
    }
    const int thumbWidth = thumbs.front().width;
    const int columns = std::min<int>(kSheetColumns, int(thumbs.size()));
    // Rounds up, so a part-filled last row counts: 19 thumbnails in 8 columns give (19 + 7) / 8 =
    // 3 rows.
    const int rows = (int(thumbs.size()) + columns - 1) / columns;
    const int cellWidth = thumbWidth + kSheetGap;
    const int cellHeight = kThumbHeight + kLabelHeight + kSheetGap;
    Picture sheet(columns * cellWidth + kSheetGap, rows * cellHeight + kSheetGap, {24, 24, 28});
    for (size_t i = 0; i < thumbs.size(); i++) {
        const Thumbnail& t = thumbs[i];
        // With 160-pixel thumbnails a cell is 164 by 135, so index 9 is column 1 of row 1 and
        // starts at x = 168, y = 139.
        const int x0 = kSheetGap + int(i % size_t(columns)) * cellWidth;
        const int y0 = kSheetGap + int(i / size_t(columns)) * cellHeight;
        for (int y = 0; y < t.height; y++)
            std::memcpy(&sheet.rgb[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0)) * 3],
                        &t.rgb[size_t(y) * size_t(t.width) * 3], size_t(t.width) * 3);
        sheet.text(x0 + 1, y0 + kThumbHeight + 2, t.label, {200, 200, 200});
    }
    return sheet.write(path);
}

} // namespace capture
