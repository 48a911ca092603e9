// Builds without libsndfile (the browser, Windows) decode RIFF WAVE PCM
// files only.
#include "music/pcm_source.h"

std::unique_ptr<PcmSource> openPcmSource(const SoundFileCallbacks& callbacks, const char* name,
                                         std::string& why) {
    return openWavPcm(callbacks, name, why);
}
