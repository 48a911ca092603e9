// Feeds arbitrary bytes to the RIFF WAVE reader through the show's own file
// callbacks (the stream layer). An opened file must have channels and a
// rate, never give more frames than it says it holds, and accept
// no seek past its end; a refusal must say why.
#include "fuzz/memory_file.h"
#include "music/pcm_source.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile input;
    input.assign(data, size);
    const SoundFileCallbacks callbacks{fileOpen, fileClose, fileRead, fileSeek, fileTell};
    std::string why;
    std::unique_ptr<PcmSource> source = openWavPcm(callbacks, input.path().c_str(), why);
    if (!source) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (source->channels < 1 || source->sampleRate < 1 || source->frames < 0) std::abort();
    std::vector<int16_t> frames(size_t(source->channels) * 512);
    int64_t total = 0;
    for (int64_t got; (got = source->read(frames.data(), 512)) > 0;) {
        if (got > 512) std::abort();
        total += got;
    }
    if (total > source->frames) std::abort();
    for (int64_t at : {int64_t(0), source->frames / 2, source->frames, source->frames + 1}) {
        const bool accepted = source->seek(at);
        if (accepted && at > source->frames) std::abort();
        if (accepted && source->read(frames.data(), 512) > 512) std::abort();
    }
    return 0;
}
