// Step times and the show's parts, as every job names them.
#include "app/plinthador_capture/capture.h"

#include "parts/parts.h"

#include <cmath>

namespace capture {

// Turns times into 30 Hz steps and clock labels, and finds a part's table entry from its record. A
// time between steps goes to the later one: 100 ms is step 3, 101 ms step 4; the small subtraction
// absorbs floating-point noise.
int32_t stepAt(double ms) { return int32_t(std::ceil(ms * 30.0 / 1000.0 - 1e-6)); }

std::string clockText(double seconds, bool tenths) {
    // The fraction is cut, not rounded: 75.9 without tenths reads 1:15.
    const int whole = int(seconds);
    char text[32];
    if (tenths)
        std::snprintf(text, sizeof text, "%d:%02d.%d", whole / 60, whole % 60,
                      int(std::lround((seconds - whole) * 10.0)) % 10);
    else
        std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    return text;
}

const PartName kParts[] = {
    {&introPart, "introPart", "INTRO"},
    {&dataScenePart, "dataScenePart", "DATA"},
    {&hiddenMessagePart, "hiddenMessagePart", "HIDDEN"},
    {&portraitScenePart, "portraitScenePart", "PORTRAIT"},
    {&flowersPart, "flowersPart", "FLOWERS"},
    {&terminalScenePart, "terminalScenePart", "TERMINAL"},
    {&greetingsPart, "greetingsPart", "GREETINGS"},
};
const int kPartCount = int(sizeof kParts / sizeof kParts[0]);

int partIndex(const DemoPart* record) {
    for (int i = 0; i < kPartCount; i++)
        if (kParts[i].record == record) return i;
    // Null or an unlisted record ends here, so callers check the sign before indexing kParts.
    return -1;
}

} // namespace capture
