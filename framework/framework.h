// Demo framework: part records, the registry, the main loop, the clock,
// the frame counters and the project's random generator.
#pragma once

#include <cstdint>

// One demo part: five plain callbacks, no context argument. A part keeps
// its state in its own static storage.
struct DemoPart {
    void (*load)() = nullptr;
    void (*unload)() = nullptr;
    void (*init)() = nullptr;    // each time the part is made current
    int32_t (*update)() = nullptr; // once per step; 0 to go on
    void (*render)() = nullptr;  // once per drawn frame
};

constexpr int32_t kMaxParts = 101; // the table has room for 101 records

struct PartRegistry {
    DemoPart* parts[kMaxParts] = {};
    int32_t partCount = 0;
};

extern PartRegistry partRegistry;
extern DemoPart* loaderPart;  // the Intro's record
extern DemoPart* currentPart; // written only by hand-overs

// Enters the record and stores the callbacks; refuses (returns the record
// untouched) once more than 100 records are registered.
DemoPart* registerPart(DemoPart* record, void (*load)(), void (*unload)(), void (*init)(),
                       int32_t (*update)(), void (*render)());

// Makes `next` current and calls its init.
void handOver(DemoPart* next);

// Timing figures shared with every part.
extern float framePeriod;     // milliseconds per update step (1000/30)
extern float framesPerSecond; // frames drawn per second over the last interval

void initClock();
float clockMilliseconds(); // since initClock
void setUpdateRate(float stepsPerSecond);
void setStepHook(void (*hook)());
void setShutdownHook(void (*hook)());

// Per-frame draw counters, reset by presentFrame.
extern int32_t trianglesDrawn;
extern int32_t meshesDrawn;

// Swaps the buffers and resets the draw counters.
int presentFrame();

// The project's random generator: rand()'s range, 0..32767, one shared
// sequence seeded at start so captures are reproducible.
constexpr int32_t kRandomMax = 32767;
void seedRandom(uint32_t seed);
int32_t randomInt(); // 0..32767
