// What the capture asks of a POSIX system: stop signals, thread CPU time,
// whether stdout is a terminal.
#include "app/plinthador_capture/capture.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

namespace capture {

void catchStopSignals() {
    std::signal(SIGPIPE, SIG_IGN); // a dead ffmpeg shows as a failed write
    // A stop request ends the run cleanly; a second one ends the process.
    struct sigaction stop {};
    stop.sa_handler = [](int number) { stopSignal = number; };
    stop.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&stop.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &stop, nullptr);
}

const char* signalName(int number) { return strsignal(number); }

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

} // namespace capture
