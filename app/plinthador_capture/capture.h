// plinthador-capture's pieces: what every job shares (the options, the
// output frame's size, step times and part names), the labelled RGB
// pictures the contact sheet and the plot are drawn on, and one section per
// job: frames and video, the contact sheet, the bench and its plot, and the
// run that plays the show and hands each drawn frame to the jobs. What
// differs by system is in posix/ and windows/.
#pragma once

#include "framework/framework.h"
#include "render/render.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace capture {

// ---- What every job shares ----------------------------------------------------

// The size of every output frame (--size; 800x600 by default) and where the
// rendered 4:3 picture sits in it, black bars around. This is the one place
// the size comes from: each job gets it from here.
struct FrameSize {
    int32_t width = kUnitsWidth, height = kUnitsHeight;
    PixelRect picture{0, 0, kUnitsWidth, kUnitsHeight};

    FrameSize() = default;
    FrameSize(int32_t w, int32_t h) : width(w), height(h), picture(fitPicture(w, h)) {}
    bool hasBars() const { return picture.width != width || picture.height != height; }
};

struct Options {
    double fromSeconds = 0.0;
    double toSeconds = -1.0; // < 0: the end of the music
    double everySeconds = 10.0;
    std::vector<double> atSeconds; // --at, ascending; empty: every frame from --from to --to
    FrameSize size;
    std::string dataDir, video, framesDir, contactSheet, plot;
    bool bench = false;
};

// Milliseconds per step, exactly. framePeriod is its float rounding; the
// music layer's position after n steps of it is n * kStepMs to well under
// one audio frame over the whole show.
constexpr double kStepMs = 1000.0 / 30.0;

// The first step whose music time is at or after `ms`.
int32_t stepAt(double ms);
// "m:ss", or "m:ss.t" with tenths.
std::string clockText(double seconds, bool tenths);

struct PartName {
    DemoPart* record;
    const char* name;  // the record's name, as printed on the `part` lines
    const char* label; // short, for charts
};
extern const PartName kParts[];
extern const int kPartCount;
int partIndex(const DemoPart* record); // -1 for a record not in the show

// ---- RGB pictures with a 5x7 label font ------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

// Rows top-down, tightly packed RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Picture(int w, int h, Rgb fill);
    void put(int x, int y, Rgb c); // outside: ignored
    void fillRect(int x0, int y0, int x1, int y1, Rgb c); // x1, y1 exclusive
    void text(int x, int y, const std::string& s, Rgb c); // y: top of the glyphs; A-Z 0-9 : . - /
    bool write(const std::string& path) const;
};

int textWidth(const std::string& s);
constexpr int kTextHeight = 7;

// ---- Frames and video -------------------------------------------------------------
// (the frames in frames.cpp; the video in posix/video.cpp, and
// windows/video.cpp, which always fails)

// Reads the rendered picture into an output frame of size.width x
// size.height, rows bottom-up, black bars around the picture. `frame` keeps
// its bars between calls.
void readFrame(const FrameSize& size, std::vector<uint8_t>& frame, std::vector<uint8_t>& scratch);

// DIR/frame-NNNNNN.png, upright.
bool writeFramePng(const std::string& dir, int32_t step, const FrameSize& size, const std::vector<uint8_t>& frame);

// Raw bottom-up RGB frames into ffmpeg, which flips them, encodes H.264 and
// muxes the music from audioStartSeconds for durationSeconds. ffmpeg
// writes a temporary file beside the path (createTempFileBeside), renamed
// onto the path once it has succeeded: the path holds a whole video or
// what it held before. ffmpeg runs in a process group of its own, so a
// terminal's Ctrl-C reaches only the capture, which then abandons it.
// Where there is no such encoder, open names why and fails.
class VideoSink {
  public:
    VideoSink() = default;
    VideoSink(const VideoSink&) = delete;
    VideoSink& operator=(const VideoSink&) = delete;
    ~VideoSink() { finish(false); }
    bool open(const std::string& path, const FrameSize& size, const std::string& music, double audioStartSeconds,
              double durationSeconds);
    // False after ffmpeg stopped taking frames; the video is then abandoned.
    bool write(const std::vector<uint8_t>& frame);
    // Ends the input and waits for ffmpeg, naming its exit status or signal
    // when it failed. With keep, a successful video takes its name; else,
    // or when ffmpeg failed, its file is removed. True when it was kept.
    bool finish(bool keep);

  private:
    FILE* pipe_ = nullptr; // ffmpeg's standard input
    int64_t child_ = -1;   // ffmpeg's process id; -1 when none runs
    std::string path_, tempPath_;
};

// True when --video can start its encoder; otherwise says why on stderr.
bool videoEncoderAvailable();

// ---- Contact sheet ----------------------------------------------------------------

struct Thumbnail {
    std::string label; // music time and part
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // top-down
};

// A thumbnail of a bottom-up output frame, 120 rows high and as wide as
// the frame's shape asks.
Thumbnail makeThumbnail(const FrameSize& size, const std::vector<uint8_t>& frame, const std::string& label);
// Thumbnails in rows of up to eight, each labelled below.
bool writeContactSheet(const std::string& path, const std::vector<Thumbnail>& thumbs);

// ---- Bench ----------------------------------------------------------------------------

struct Timing {
    int32_t step;
    int part; // index into kParts; -1 for an unknown record
    double ms;        // wall time of update, draw and glFinish
    double mainCpuMs; // CPU time of the thread that updates and draws
    double allCpuMs;  // CPU time of every thread, the driver's rasterisers included
};

// The table of per-part render times on stdout.
void printBench(const std::vector<Timing>& timings, const FrameSize& size, double loadMs, double firstFrameMs);
// Render time over the show as a chart.
bool writePlot(const std::string& path, const std::vector<Timing>& timings);

// ---- What differs by system (posix/, windows/) -------------------------------------

// The first stop signal (Ctrl-C and the like) sets stopSignal, and the run
// ends cleanly; a second one ends the process. A dead encoder shows as a
// failed write, not as a signal.
void catchStopSignals();
// A signal's name for messages, such as "Terminated".
const char* signalName(int number);
// CPU time the calling thread has used so far, in ms.
double threadCpuMs();
// True when stdout is a terminal that the progress bar can redraw on.
bool stdoutIsTerminal();

// ---- The run ------------------------------------------------------------------------

// The signal (SIGINT, SIGTERM, and SIGHUP or SIGBREAK where there is one)
// that asked the capture to stop; 0 until one comes. The run then ends
// after its current step, as after a failed output: nothing more is
// written, and the video is abandoned.
extern volatile std::sig_atomic_t stopSignal;

// Plays the show up to the end of the range with the jobs the options ask
// for; the window and the parts are loaded. loadMs: the time loading took.
// Returns the exit status.
int run(const Options& options, int32_t fromStep, int32_t toStep, double loadMs);

} // namespace capture
