// Output frames: reading the picture back into a frame of the output size,
// PNG files and the video through ffmpeg.
#include "app/plinthador_capture/capture.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstring>

namespace capture {

namespace {

// Inside single quotes the shell takes every character literally except the quote itself. That one
// is written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

void readFrame(const FrameSize& size, std::vector<uint8_t>& frame, std::vector<uint8_t>& scratch) {
    const PixelRect& p = size.picture;
    if (!size.hasBars()) {
        readFrameRgb(0, 0, p.width, p.height, frame);
        return;
    }
    const size_t frameBytes = size_t(size.width) * size_t(size.height) * 3;
    // A buffer that already has the right size keeps its contents, including the bars painted by
    // an earlier call.
    if (frame.size() != frameBytes) frame.assign(frameBytes, 0);
    readFrameRgb(0, 0, p.width, p.height, scratch);
    const size_t row = size_t(p.width) * 3;
    // The picture's rows are packed tightly in scratch but lie size.width pixels apart in the
    // frame, so each is copied on its own.
    for (int y = 0; y < p.height; y++)
        std::memcpy(&frame[(size_t(p.y + y) * size_t(size.width) + size_t(p.x)) * 3], &scratch[size_t(y) * row],
                    row);
}

bool writeFramePng(const std::string& dir, int32_t step, const FrameSize& size, const std::vector<uint8_t>& frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", step);
    return writePng((dir + name).c_str(), size.width, size.height, frame.data(), true);
}

bool VideoSink::open(const std::string& path, const FrameSize& size, const std::string& music,
                     double audioStartSeconds, double durationSeconds) {
    char arguments[160];
    // Raw video carries no header, so the size given here must match the frames passed to write
    // exactly. -ss and -t stand before the second -i and so apply to the music, not to the frames.
    std::snprintf(arguments, sizeof arguments, "-video_size %dx%d -framerate 30 -i pipe:0 -ss %.6f -t %.6f",
                  size.width, size.height, audioStartSeconds, durationSeconds);
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pixel_format rgb24 " + std::string(arguments) +
        " -i " + shellQuote(music) +
        " -map 0:v -map 1:a -map_chapters -1 -map_metadata -1 -vf vflip -c:v libx264 -preset veryfast "
        "-crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart " +
        shellQuote(path);
    // Success means only that the shell started. If ffmpeg is not installed, that shows later, as
    // a failed write or a non-zero status.
    pipe_ = popen(command.c_str(), "w");
    if (!pipe_) std::fprintf(stderr, "plinthador-capture: cannot start ffmpeg: %s\n", std::strerror(errno));
    return pipe_ != nullptr;
}

bool VideoSink::write(const std::vector<uint8_t>& frame) {
    if (!pipe_) return false;
    if (std::fwrite(frame.data(), 1, frame.size(), pipe_) == frame.size()) return true;
    std::fprintf(stderr, "plinthador-capture: ffmpeg stopped taking frames (its messages are above)\n");
    // Clears pipe_, so any later write returns false at its first check.
    close();
    return false;
}

bool VideoSink::close() {
    if (!pipe_) return false;
    // Closing the pipe tells ffmpeg that the frames have ended, and the call waits while it
    // finishes the file. Clearing pipe_ afterwards keeps a second call from closing the same
    // stream again.
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    if (status != 0) std::fprintf(stderr, "plinthador-capture: ffmpeg failed (exit status %d)\n", status);
    return status == 0;
}

} // namespace capture
