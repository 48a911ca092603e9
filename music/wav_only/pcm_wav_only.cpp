// Builds without libsndfile (the browser, Windows) decode RIFF WAVE PCM and
// Ogg Vorbis files. A music file NAME.wav that is missing is played from
// NAME.ogg beside it when that exists: the page carries the music as Ogg
// Vorbis, under the name the show asks for with .ogg in place of .wav.
#include "music/pcm_source.h"

#include <cstring>

namespace {

std::unique_ptr<PcmSource> openFile(const SoundFileCallbacks& callbacks, const char* name, std::string& why) {
    if (isOggFile(callbacks, name)) return openVorbisPcm(callbacks, name, why);
    return openWavPcm(callbacks, name, why);
}

bool exists(const SoundFileCallbacks& callbacks, const char* name) {
    void* handle = callbacks.open(name);
    if (handle) callbacks.close(handle);
    return handle != nullptr;
}

} // namespace

std::unique_ptr<PcmSource> openPcmSource(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why) {
    const size_t length = std::strlen(name);
    if (length >= 4 && std::strcmp(name + length - 4, ".wav") == 0 && !exists(callbacks, name)) {
        const std::string twin = std::string(name, length - 4) + ".ogg";
        if (exists(callbacks, twin.c_str())) {
            std::unique_ptr<PcmSource> source = openVorbisPcm(callbacks, twin.c_str(), why);
            if (!source) why += " (in " + twin + ")";
            return source;
        }
    }
    return openFile(callbacks, name, why);
}
