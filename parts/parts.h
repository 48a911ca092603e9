// The show's seven demo parts. Each part's record is a global; the
// records enter the registry during static initialisation, in registry
// order (which is not the play order).
#pragma once

#include "framework/framework.h"

// Play order: intro, data scene, hidden message, portrait scene, flowers
// and water, terminal scene, greetings.
extern DemoPart introPart;
extern DemoPart dataScenePart;
extern DemoPart hiddenMessagePart;
extern DemoPart portraitScenePart;
extern DemoPart flowersPart;
extern DemoPart terminalScenePart;
extern DemoPart greetingsPart;

// ---- Running the show ---------------------------------------------------------

// The step at a music time: step n is at n * 1000/30 ms; a time between two
// steps gives the later one.
int32_t stepAtSeconds(double seconds);
// The fast seek, for starting part-way: every step before `seconds` runs on
// a stepped clock and is made late, so it updates and delivers its markers
// but draws nothing, except the last 45, drawn as fast as they go. Needs
// fixed-step music (setMusicFixedStep): it moves one period before every
// step but the first and once more at the end, for the first live step.
// Returns false when Escape ended the seek.
bool seekShowTo(double seconds);
// The frames-per-second figure of a live show that draws every step on
// time: the main loop's own count, fed one drawn frame per period. A run on
// a stepped clock sets framesPerSecond from it after every step, so that
// its skipped steps do not count as dropped frames.
class LiveFrameRate {
  public:
    float afterStep() {
        nowMs_ += framePeriod;
        count_.step(nowMs_, true, figure_);
        return figure_;
    }

  private:
    double nowMs_ = 0.0;
    FrameRateCount count_;
    float figure_ = 0.0f;
};

// The frame of the step at `seconds` as the capture tool draws it: the steps
// before it update only, the last 1.5 s are drawn, on fixed-step music.
// The frame is left in the render target. False when the loop ended early.
bool drawShowFrameAt(double seconds);
// The record's name as the programs print it ("introPart" ...); "part" for
// a record that is not one of the seven.
const char* partName(const DemoPart* part);
// The live figures, one line per part in the order they played, then the
// whole run. "drawn/s" is frames drawn per second of the part's time;
// "cpu %" is CPU time over that time (100 is one core busy).
void printShowFigures(const LoopFigures& figures);
