// The options that every program answers the same way, and the numbers
// their options take.
#include "platform/platform.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifndef PLINTH_VERSION
#define PLINTH_VERSION "unknown"
#endif

void answerHelpAndVersion(int argc, char** argv, const char* name, UsagePrinter printUsage) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, PLINTH_VERSION);
        } else {
            continue;
        }
        // The first match in argument order ends the process; the flush brings out a failed write,
        // such as on a full disk, as exit status 1.
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
}

bool parseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old value would fail good
    // input.
    errno = 0;
    seconds = std::strtod(text, &end);
    // "12s" fails because end stops at the s, and "inf" and "nan" parse but are not finite;
    // seconds is overwritten even when the result is false.
    return errno == 0 && end != text && *end == '\0' && std::isfinite(seconds) && seconds >= 0.0;
}
