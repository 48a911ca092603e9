// Music files decoded by libsndfile over its virtual I/O, which reads
// through the file callbacks: every format libsndfile knows.
#include "music/pcm_source.h"

#include <sndfile.h>

#include <algorithm>

namespace {

// Lets libsndfile read through a SoundFile and returns the decoded sound as 16-bit frames.
// openSndfilePcm opens the file first and then the decoder, passing the SoundFile inside the
// SndfilePcm as the callbacks' `user` pointer, so that object must stay at its address while the
// decoder lives. openPcmSource sends Ogg files to openVorbisPcm and the rest here.
sf_count_t ioLength(void* user) { return static_cast<SoundFile*>(user)->size(); }

sf_count_t ioSeek(sf_count_t offset, int whence, void* user) {
    // SoundFile positions are 32-bit; a larger offset is refused, since the cast below would turn
    // it into a different position.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return static_cast<SoundFile*>(user)->seek(int32_t(offset), int8_t(whence));
}

sf_count_t ioRead(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return static_cast<SoundFile*>(user)->read(ptr, int32_t(std::min<sf_count_t>(count, INT32_MAX)));
}

sf_count_t ioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t ioTell(void* user) { return static_cast<SoundFile*>(user)->tell(); }

class SndfilePcm final : public PcmSource {
  public:
    SoundFile file; // outlives `decoder`, which reads through it
    SNDFILE* decoder = nullptr;

    ~SndfilePcm() override {
        // The destructor body runs before the members are destroyed, so `file` is still open here.
        // `decoder` is null when opening failed.
        if (decoder) sf_close(decoder);
    }

    // `count` is in frames, so `out` needs room for count * channels values. The end and an error
    // both give 0.
    int64_t read(int16_t* out, int64_t count) override {
        const sf_count_t got = sf_readf_short(decoder, out, count);
        return got > 0 ? got : 0;
    }

    bool seek(int64_t frame) override { return sf_seek(decoder, frame, SEEK_SET) >= 0; }
};

} // namespace

std::unique_ptr<PcmSource> openSndfilePcm(const SoundFileCallbacks& callbacks, const char* name,
                                          std::string& why) {
    std::unique_ptr<SndfilePcm> source(new SndfilePcm);
    if (!source->file.open(callbacks, name, why)) return nullptr;
    SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    SF_INFO info{};
    source->decoder = sf_open_virtual(&io, SFM_READ, &info, &source->file);
    if (!source->decoder) {
        // There is no decoder to ask after a failed open; a null argument makes libsndfile report
        // that failure. Returning destroys `source`, which closes the file.
        why = sf_strerror(nullptr);
        return nullptr;
    }
    source->channels = info.channels;
    source->sampleRate = info.samplerate;
    source->frames = info.frames;
    return source;
}

// Ogg Vorbis through the page's decoder, so that both play the same samples.
std::unique_ptr<PcmSource> openPcmSource(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why) {
    if (isOggFile(callbacks, name)) return openVorbisPcm(callbacks, name, why);
    return openSndfilePcm(callbacks, name, why);
}
