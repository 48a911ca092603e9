// The numbers of seconds that the programs' options take.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

// Text must parse to its end and fit a double: 1e400 overflows and 1e-400 underflows, and both are
// refused, not taken as infinity or zero.
TEST(PlatformCommandLine, SecondsAreWholeFiniteNumbersZeroOrMore) {
    const struct {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"0", true, 0},       {"12.5", true, 12.5}, {"1e2", true, 100}, {"0x10", true, 16},
        {"", false, 0},       {"-1", false, 0},     {"5s", false, 0},   {"1,5", false, 0},
        {"inf", false, 0},    {"nan", false, 0},    {"1e400", false, 0}, {"1e-400", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -7, so a success that stores no result fails below.
        double seconds = -7;
        EXPECT_EQ(parseSeconds(c.text, seconds), c.ok);
        if (c.ok) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

} // namespace
