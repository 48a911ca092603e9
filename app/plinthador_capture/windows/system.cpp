// What the capture asks of Windows: stop signals, thread CPU time, whether
// stdout is a console.
#include "app/plinthador_capture/capture.h"

#include <windows.h>

namespace capture {

void catchStopSignals() {
    // A stop request (Ctrl-C, Ctrl-Break) ends the run cleanly. The C
    // runtime puts the default action back before it calls the handler, so
    // a second one ends the process.
    for (int number : {SIGINT, SIGTERM, SIGBREAK})
        std::signal(number, [](int caught) { stopSignal = caught; });
}

const char* signalName(int number) {
    switch (number) {
    case SIGINT: return "Interrupt";
    case SIGTERM: return "Terminated";
    case SIGBREAK: return "Break";
    default: return "Unknown signal";
    }
}

double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    auto ticks = [](const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
    return (ticks(kernel) + ticks(user)) / 1e4; // 100 ns ticks
}

// The bar redraws itself with VT control sequences, which a console
// takes once asked to; redirected output is no console.
bool stdoutIsTerminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) && SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace capture
