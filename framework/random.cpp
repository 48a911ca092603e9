#include "framework/framework.h"

namespace {
struct RandomState {
    uint32_t state = 1;
};
RandomState randomState;
} // namespace

void seedRandom(uint32_t seed) { randomState.state = seed; }

// Linear congruential generator with the constants of the classic C
// library rand(): 15 bits per draw from the high half of the state.
int32_t randomInt() {
    randomState.state = randomState.state * 214013u + 2531011u;
    return static_cast<int32_t>((randomState.state >> 16) & 0x7FFF);
}
