// No video on Windows: the encoder runs as a child process fed through a
// pipe, which only the Linux build does. Frames, --at and the contact
// sheet work as they do there.
#include "app/plinthador_capture/capture.h"

namespace capture {

bool videoEncoderAvailable() {
    std::fprintf(stderr, "plinthador-capture: video capture needs ffmpeg and the Linux build; here --frames "
                         "(with or without --at) and --contact-sheet work\n");
    return false;
}

bool VideoSink::open(const std::string&, const FrameSize&, const std::string&, double, double) {
    return videoEncoderAvailable();
}

bool VideoSink::write(const std::vector<uint8_t>&) { return false; }

bool VideoSink::finish(bool) { return false; }

} // namespace capture
