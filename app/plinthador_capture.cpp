// plinthador-capture: plays the show on the fixed-step clock and the
// fixed-step music layer, so that every step updates once and, inside the
// chosen range, draws once, with no waiting. Before the range the steps
// only update (markers are still delivered): a fast seek. The frames go to
// an MP4 (through ffmpeg, with the matching range of the music), to PNG
// files, to a contact sheet, or into per-part render timings.
//
// Step n is at n * framePeriod ms of music (1000/30 ms). Offscreen unless
// SDL_VIDEODRIVER says otherwise; the frames are read back after the
// part's presentFrame, which the offscreen driver's single-buffered
// surface keeps readable.
#include "framework/framework.h"
#include "music/music.h"
#include "parts/parts.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

void printUsage(FILE* out) {
    std::fprintf(out, "usage: plinthador-capture [--from SECONDS] [--to SECONDS] [--data DIR]\n"
                         "                          [--video FILE.mp4] [--frames DIR]\n"
                         "                          [--contact-sheet FILE.png [--every SECONDS]]\n"
                         "                          [--bench [--plot FILE.png]]\n"
                         "Plays the show frame by frame on a fixed clock, 800x600, offscreen.\n"
                         "  --from, --to     the range to render (default: the whole music)\n"
                         "  --data DIR       where gfx.dat, sce.dat and music.wav are (default: found\n"
                         "                   as the show finds them)\n"
                         "  --video FILE     an MP4 with the music's matching range (needs ffmpeg)\n"
                         "  --frames DIR     PNG files DIR/frame-NNNNNN.png, numbered by step (n/30 s)\n"
                         "  --contact-sheet  thumbnails every --every seconds (default 10)\n"
                         "  --bench          per-part render times; --plot charts them\n"
                         "It prints 'part NAME MUSIC_MS STEP' whenever the current part changes.\n");
}

// ---- Command line -----------------------------------------------------------

struct Options {
    double fromSeconds = 0.0;
    double toSeconds = -1.0; // < 0: the end of the music
    double everySeconds = 10.0;
    std::string dataDir, video, framesDir, contactSheet, plot;
    bool bench = false;
};

bool parseSeconds(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(out) && out >= 0.0;
}

// Returns false after naming the fault on stderr.
bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto seconds = [&](double& out) {
            if (!hasValue || !parseSeconds(argv[++i], out)) {
                std::fprintf(stderr, "plinthador-capture: %s needs a number of seconds, 0 or more\n",
                             arg.c_str());
                return false;
            }
            return true;
        };
        auto text = [&](std::string& out) {
            if (!hasValue || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "plinthador-capture: %s needs a value\n", arg.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--from")
            ok = seconds(o.fromSeconds);
        else if (arg == "--to")
            ok = seconds(o.toSeconds);
        else if (arg == "--every")
            ok = seconds(o.everySeconds);
        else if (arg == "--data")
            ok = text(o.dataDir);
        else if (arg == "--video")
            ok = text(o.video);
        else if (arg == "--frames")
            ok = text(o.framesDir);
        else if (arg == "--contact-sheet")
            ok = text(o.contactSheet);
        else if (arg == "--plot")
            ok = text(o.plot);
        else if (arg == "--bench")
            o.bench = true;
        else {
            std::fprintf(stderr, "plinthador-capture: unknown option %s\n", arg.c_str());
            ok = false;
        }
        if (!ok) return false;
    }
    if (o.everySeconds <= 0.0) {
        std::fprintf(stderr, "plinthador-capture: --every must be above 0\n");
        return false;
    }
    if (!o.plot.empty() && !o.bench) {
        std::fprintf(stderr, "plinthador-capture: --plot needs --bench\n");
        return false;
    }
    if (o.toSeconds >= 0.0 && o.toSeconds <= o.fromSeconds) {
        std::fprintf(stderr, "plinthador-capture: --to must be after --from\n");
        return false;
    }
    return true;
}

// ---- Files ------------------------------------------------------------------

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

bool hasShowData(const std::string& dir) {
    for (const char* name : {"gfx.dat", "sce.dat", "music.wav"})
        if (access((dir + "/" + name).c_str(), R_OK) != 0) return false;
    return true;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all(path);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string dir = end > start ? all.substr(start, end - start) : ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool makeDirectories(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "plinthador-capture: %s: %s\n", prefix.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Length of the music in ms, read through the show's file callbacks (so a
// compressed file works too); 0 when it cannot be read.
double musicLengthMs(const char* name) {
    void* handle = fileOpen(name);
    if (!handle) return 0.0;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        const int32_t here = fileTell(user);
        fileSeek(user, 0, 2);
        const int32_t length = fileTell(user);
        fileSeek(user, here, 0);
        return length;
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        return fileSeek(user, int32_t(offset), int8_t(whence));
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        const int32_t got = fileRead(ptr, int32_t(std::min<sf_count_t>(count, INT32_MAX)), user);
        return got > 0 ? got : 0;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t { return fileTell(user); };
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, handle);
    double ms = 0.0;
    if (file) {
        if (info.samplerate > 0) ms = double(info.frames) * 1000.0 / double(info.samplerate);
        sf_close(file);
    }
    fileClose(handle);
    return ms;
}

// Milliseconds per step, exactly. framePeriod is its float rounding; the
// music layer's position after n steps of it is n * kStepMs to well under
// one audio frame over the whole show.
constexpr double kStepMs = 1000.0 / 30.0;

// The first step whose music time is at or after `ms`.
int32_t stepAt(double ms) { return int32_t(std::ceil(ms * 30.0 / 1000.0 - 1e-6)); }

std::string clockText(double seconds, bool tenths) {
    const int whole = int(seconds);
    char text[32];
    if (tenths)
        std::snprintf(text, sizeof text, "%d:%02d.%d", whole / 60, whole % 60,
                      int(std::lround((seconds - whole) * 10.0)) % 10);
    else
        std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
    return text;
}

// ---- Parts --------------------------------------------------------------------

struct PartName {
    DemoPart* record;
    const char* name;  // the record's name, as printed on the `part` lines
    const char* label; // short, for charts
};
const PartName kParts[] = {
    {&introPart, "introPart", "INTRO"},
    {&dataScenePart, "dataScenePart", "DATA"},
    {&hiddenMessagePart, "hiddenMessagePart", "HIDDEN"},
    {&portraitScenePart, "portraitScenePart", "PORTRAIT"},
    {&flowersPart, "flowersPart", "FLOWERS"},
    {&terminalScenePart, "terminalScenePart", "TERMINAL"},
    {&greetingsPart, "greetingsPart", "GREETINGS"},
};
constexpr int kPartCount = int(sizeof kParts / sizeof kParts[0]);

int partIndex(const DemoPart* record) {
    for (int i = 0; i < kPartCount; i++)
        if (kParts[i].record == record) return i;
    return -1;
}

// ---- RGB pictures with a 5x7 label font ----------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

// Rows top-down, tightly packed RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    Picture(int w, int h, Rgb fill) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {
        for (size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = fill.r;
            rgb[i + 1] = fill.g;
            rgb[i + 2] = fill.b;
        }
    }
    void put(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void fillRect(int x0, int y0, int x1, int y1, Rgb c) { // x1, y1 exclusive
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                put(x, y, c);
    }
    void text(int x, int y, const std::string& s, Rgb c); // y: top of the glyphs
    bool write(const std::string& path) const {
        return writePng(path.c_str(), width, height, rgb.data(), false);
    }
};

// 5x7 glyphs, one byte per row from the top, bit 4 the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
};
constexpr int kGlyphAdvance = 6;
constexpr int kGlyphHeight = 7;

void Picture::text(int x, int y, const std::string& s, Rgb c) {
    for (char ch : s) {
        const char upper = char(std::toupper(static_cast<unsigned char>(ch)));
        for (const Glyph& g : kGlyphs) {
            if (g.c != upper) continue;
            for (int row = 0; row < kGlyphHeight; row++)
                for (int col = 0; col < 5; col++)
                    if (g.rows[row] & (0x10 >> col)) put(x + col, y + row, c);
            break;
        }
        x += kGlyphAdvance;
    }
}

int textWidth(const std::string& s) { return int(s.size()) * kGlyphAdvance - 1; }

// ---- Video --------------------------------------------------------------------

// Raw bottom-up RGB frames into ffmpeg, which flips them, encodes H.264 and
// muxes the music from audioStartSeconds for durationSeconds.
class VideoSink {
  public:
    ~VideoSink() { close(); }
    bool open(const std::string& path, const std::string& music, double audioStartSeconds,
              double durationSeconds) {
        char times[96];
        std::snprintf(times, sizeof times, "-ss %.6f -t %.6f", audioStartSeconds, durationSeconds);
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pixel_format rgb24 -video_size 800x600 "
            "-framerate 30 -i pipe:0 " +
            std::string(times) + " -i " + shellQuote(music) +
            " -map 0:v -map 1:a -map_chapters -1 -map_metadata -1 -vf vflip -c:v libx264 -preset veryfast "
            "-crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -movflags +faststart " +
            shellQuote(path);
        pipe_ = popen(command.c_str(), "w");
        if (!pipe_)
            std::fprintf(stderr, "plinthador-capture: cannot start ffmpeg: %s\n", std::strerror(errno));
        return pipe_ != nullptr;
    }
    bool write(const std::vector<uint8_t>& rgb) {
        if (!pipe_) return false;
        if (std::fwrite(rgb.data(), 1, rgb.size(), pipe_) == rgb.size()) return true;
        std::fprintf(stderr, "plinthador-capture: ffmpeg stopped taking frames (its messages are above)\n");
        close();
        return false;
    }
    // Waits for ffmpeg; true when it finished without an error.
    bool close() {
        if (!pipe_) return false;
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        if (status != 0) std::fprintf(stderr, "plinthador-capture: ffmpeg failed (exit status %d)\n", status);
        return status == 0;
    }

  private:
    FILE* pipe_ = nullptr;
};

// ---- Contact sheet --------------------------------------------------------------

constexpr int kThumbScale = 5; // 800x600 -> 160x120
constexpr int kThumbWidth = kWidth / kThumbScale;
constexpr int kThumbHeight = kHeight / kThumbScale;
constexpr int kSheetColumns = 8;
constexpr int kSheetGap = 4;
constexpr int kLabelHeight = 11;

struct Thumbnail {
    std::string label;        // music time and part
    std::vector<uint8_t> rgb; // top-down
};

// Box-filters a bottom-up 800x600 frame into an upright thumbnail.
std::vector<uint8_t> makeThumbnail(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> thumb(size_t(kThumbWidth) * kThumbHeight * 3);
    for (int ty = 0; ty < kThumbHeight; ty++) {
        const int sourceY0 = kHeight - (ty + 1) * kThumbScale;
        for (int tx = 0; tx < kThumbWidth; tx++) {
            int sum[3] = {0, 0, 0};
            for (int y = sourceY0; y < sourceY0 + kThumbScale; y++) {
                const uint8_t* p = &frame[(size_t(y) * kWidth + size_t(tx) * kThumbScale) * 3];
                for (int x = 0; x < kThumbScale; x++, p += 3)
                    for (int c = 0; c < 3; c++)
                        sum[c] += p[c];
            }
            for (int c = 0; c < 3; c++)
                thumb[(size_t(ty) * kThumbWidth + size_t(tx)) * 3 + size_t(c)] =
                    uint8_t(sum[c] / (kThumbScale * kThumbScale));
        }
    }
    return thumb;
}

bool writeContactSheet(const std::string& path, const std::vector<Thumbnail>& thumbs) {
    if (thumbs.empty()) {
        std::fprintf(stderr, "plinthador-capture: %s: no frame fell into the range\n", path.c_str());
        return false;
    }
    const int columns = std::min<int>(kSheetColumns, int(thumbs.size()));
    const int rows = (int(thumbs.size()) + columns - 1) / columns;
    const int cellWidth = kThumbWidth + kSheetGap;
    const int cellHeight = kThumbHeight + kLabelHeight + kSheetGap;
    Picture sheet(columns * cellWidth + kSheetGap, rows * cellHeight + kSheetGap, {24, 24, 28});
    for (size_t i = 0; i < thumbs.size(); i++) {
        const int x0 = kSheetGap + int(i % size_t(columns)) * cellWidth;
        const int y0 = kSheetGap + int(i / size_t(columns)) * cellHeight;
        for (int y = 0; y < kThumbHeight; y++)
            std::memcpy(&sheet.rgb[(size_t(y0 + y) * size_t(sheet.width) + size_t(x0)) * 3],
                        &thumbs[i].rgb[size_t(y) * kThumbWidth * 3], size_t(kThumbWidth) * 3);
        sheet.text(x0 + 1, y0 + kThumbHeight + 2, thumbs[i].label, {200, 200, 200});
    }
    return sheet.write(path);
}

// ---- Bench --------------------------------------------------------------------

struct Timing {
    int32_t step;
    int part; // index into kParts; -1 for an unknown record
    double ms;
};

struct Stats {
    size_t count = 0;
    double median = 0, p95 = 0, p99 = 0, worst = 0;
};

// Nearest-rank percentiles.
Stats statsOf(std::vector<double> ms) {
    Stats s;
    s.count = ms.size();
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    auto rank = [&](double p) {
        return ms[size_t(std::max(1.0, std::ceil(p / 100.0 * double(ms.size())))) - 1];
    };
    s.median = rank(50);
    s.p95 = rank(95);
    s.p99 = rank(99);
    s.worst = ms.back();
    return s;
}

void printStatsRow(const char* name, const Stats& s) {
    std::printf("%-18s %7zu %8.2f %8.2f %8.2f %8.2f %9.2f\n", name, s.count, s.median, s.p95, s.p99, s.worst,
                s.p99 / kStepMs);
}

void printBench(const std::vector<Timing>& timings, double loadMs, double firstFrameMs) {
    std::printf("bench: %zu frames at 800x600 on %s\n", timings.size(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("render time per frame (update + draw + glFinish), ms; budget %.1f ms\n", kStepMs);
    std::printf("%-18s %7s %8s %8s %8s %8s %9s\n", "part", "frames", "median", "p95", "p99", "worst",
                "p99/33.3");
    std::vector<double> all;
    for (int p = 0; p < kPartCount; p++) {
        std::vector<double> ms;
        for (const Timing& t : timings)
            if (t.part == p) ms.push_back(t.ms);
        if (!ms.empty()) printStatsRow(kParts[p].name, statsOf(ms));
    }
    for (const Timing& t : timings)
        all.push_back(t.ms);
    printStatsRow("all", statsOf(all));
    std::printf("load to the first frame: %.0f ms (loading %.0f ms, first frame %.1f ms)\n",
                loadMs + firstFrameMs, loadMs, firstFrameMs);
}

// Render time over the show: per pixel column the range (light) and the
// mean (dark) of its steps; bands and names for the parts; the 16.7 and
// 33.3 ms lines.
bool writePlot(const std::string& path, const std::vector<Timing>& timings) {
    if (timings.empty()) {
        std::fprintf(stderr, "plinthador-capture: %s: no frame was drawn\n", path.c_str());
        return false;
    }
    const int left = 40, right = 10, top = 22, bottom = 24;
    const int plotWidth = 1200, plotHeight = 360;
    Picture chart(left + plotWidth + right, top + plotHeight + bottom, {250, 250, 250});
    double worst = 0;
    for (const Timing& t : timings)
        worst = std::max(worst, t.ms);
    const double yMax = std::min(200.0, std::max(50.0, std::ceil(worst / 10.0) * 10.0));
    const int32_t firstStep = timings.front().step;
    const int32_t steps = timings.back().step - firstStep + 1;
    auto columnOf = [&](int32_t step) { return int(int64_t(step - firstStep) * plotWidth / steps); };
    auto rowOf = [&](double ms) {
        return top + plotHeight - 1 - int(std::min(ms, yMax) / yMax * (plotHeight - 1));
    };

    const Rgb bands[2] = {{236, 240, 246}, {246, 240, 232}};
    size_t runStart = 0;
    int band = 0;
    for (size_t i = 1; i <= timings.size(); i++) {
        if (i < timings.size() && timings[i].part == timings[runStart].part) continue;
        const int x0 = left + columnOf(timings[runStart].step);
        const int x1 = i < timings.size() ? left + columnOf(timings[i].step) : left + plotWidth;
        chart.fillRect(x0, top, x1, top + plotHeight, bands[band ^= 1]);
        const int p = timings[runStart].part;
        const std::string label = p >= 0 ? kParts[p].label : "?";
        if (textWidth(label) < x1 - x0 - 2) chart.text(x0 + 2, top - 10, label, {60, 60, 90});
        runStart = i;
    }
    for (double ms = 10; ms < yMax; ms += 10) {
        chart.fillRect(left, rowOf(ms), left + plotWidth, rowOf(ms) + 1, {215, 215, 215});
        const std::string label = std::to_string(int(ms));
        chart.text(left - 4 - textWidth(label), rowOf(ms) - 3, label, {90, 90, 90});
    }
    chart.fillRect(left, rowOf(kStepMs / 2), left + plotWidth, rowOf(kStepMs / 2) + 1, {40, 160, 60});
    chart.fillRect(left, rowOf(kStepMs), left + plotWidth, rowOf(kStepMs) + 1, {210, 40, 40});

    std::vector<double> low(plotWidth, 1e9), high(plotWidth, -1), sum(plotWidth, 0);
    std::vector<int> count(plotWidth, 0);
    for (const Timing& t : timings) {
        const int x = columnOf(t.step);
        low[size_t(x)] = std::min(low[size_t(x)], t.ms);
        high[size_t(x)] = std::max(high[size_t(x)], t.ms);
        sum[size_t(x)] += t.ms;
        count[size_t(x)]++;
    }
    for (int x = 0; x < plotWidth; x++) {
        if (!count[size_t(x)]) continue;
        chart.fillRect(left + x, rowOf(high[size_t(x)]), left + x + 1, rowOf(low[size_t(x)]) + 1,
                       {150, 170, 220});
        const int y = rowOf(sum[size_t(x)] / count[size_t(x)]);
        chart.fillRect(left + x, y - 1, left + x + 1, y + 1, {20, 40, 120});
    }
    // Time axis: a tick every 30 s of music.
    const double firstSeconds = firstStep * kStepMs / 1000.0;
    const double lastSeconds = (firstStep + steps) * kStepMs / 1000.0;
    for (double s = std::ceil(firstSeconds / 30.0) * 30.0; s < lastSeconds; s += 30.0) {
        const int x = left + columnOf(stepAt(s * 1000.0));
        chart.fillRect(x, top + plotHeight, x + 1, top + plotHeight + 4, {90, 90, 90});
        chart.text(x - 10, top + plotHeight + 7, clockText(s, false), {90, 90, 90});
    }
    chart.text(2, 4, "MS", {90, 90, 90});
    return chart.write(path);
}

// ---- Progress -----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A bar with an ETA on stdout, only when stdout is a terminal. Work is
// counted in drawn steps (see kSeekWork).
class Progress {
  public:
    Progress(double totalWork) : total_(totalWork), shown_(isatty(STDOUT_FILENO) == 1) {}
    void advance(double work, double musicSeconds) {
        done_ += work;
        if (!shown_ || msSince(last_) < 250.0) return;
        last_ = Clock::now();
        const double fraction = total_ > 0 ? std::min(1.0, done_ / total_) : 1.0;
        const double elapsed = msSince(start_) / 1000.0;
        const double eta = fraction > 0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        char bar[41];
        const int filled = int(fraction * 40);
        for (int i = 0; i < 40; i++)
            bar[i] = i < filled ? '#' : '.';
        bar[40] = '\0';
        std::printf("\r[%s] %3d%%  music %s  ETA %s ", bar, int(fraction * 100),
                    clockText(musicSeconds, false).c_str(), clockText(eta, false).c_str());
        std::fflush(stdout);
        visible_ = true;
    }
    void clear() {
        if (!visible_) return;
        std::printf("\r\033[K");
        std::fflush(stdout);
        visible_ = false;
    }

  private:
    double total_;
    double done_ = 0;
    bool shown_;
    bool visible_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = Clock::now() - std::chrono::seconds(1);
};

// ---- The run ----------------------------------------------------------------------

// Steps drawn, but not output, before the range and before each lone
// thumbnail. Some of what a part shows is set up by drawing: the intro's
// fade acts on the camera of the last frame drawn, trails build up over
// frames, and the hidden message piles its pictures up. A real run draws
// all along; 1.5 s of drawing brings that state close to it.
constexpr int32_t kSettleSteps = 45;
constexpr double kSeekWork = 0.01; // an update-only step costs about a hundredth of a drawn one

struct Capture {
    const Options& options;
    int32_t fromStep = 0;
    int32_t toStep = 0; // exclusive
    bool drawAll = false;
    bool tenths = false;             // contact sheet labels show tenths of seconds
    std::vector<int32_t> sheetSteps; // ascending
    size_t nextSheet = 0;

    SteppedClock clock;
    Progress progress;
    VideoSink video;
    std::vector<Thumbnail> thumbs;
    std::vector<Timing> timings;
    std::vector<uint8_t> frame;
    Clock::time_point stepStart;
    double firstFrameMs = -1.0;
    const DemoPart* lastPart = nullptr;
    bool failed = false;

    Capture(const Options& o, int32_t from, int32_t to)
        : options(o), fromStep(from), toStep(to), progress(0) {}

    bool shouldDraw(int32_t step) const {
        if (step < fromStep - kSettleSteps) return false;
        if (drawAll) return true;
        for (size_t i = nextSheet; i < sheetSteps.size() && sheetSteps[i] - kSettleSteps <= step; i++)
            if (step <= sheetSteps[i]) return true;
        return false;
    }
};

void beforeStep(void* user, int32_t step) {
    Capture& c = *static_cast<Capture*>(user);
    // Step 0 is at music time 0: the music has not moved since playback began.
    if (step > 0) advanceMusicFixedStep(framePeriod);
    if (!c.shouldDraw(step)) {
        // One period behind the schedule: the loop updates, delivers the
        // markers and skips drawing.
        c.clock.advance(framePeriod);
        return;
    }
    c.stepStart = Clock::now();
}

void afterStep(void* user, int32_t step, bool drawn) {
    Capture& c = *static_cast<Capture*>(user);
    const Options& o = c.options;
    if (drawn && step >= c.fromStep) {
        glFinish();
        const double ms = msSince(c.stepStart);
        if (c.firstFrameMs < 0) c.firstFrameMs = ms;
        if (o.bench) c.timings.push_back({step, partIndex(currentPart), ms});

        const bool sample = c.nextSheet < c.sheetSteps.size() && c.sheetSteps[c.nextSheet] == step;
        if (!o.video.empty() || !o.framesDir.empty() || sample) readFrameRgb(0, 0, kWidth, kHeight, c.frame);
        if (!o.video.empty() && !c.video.write(c.frame)) c.failed = true;
        if (!o.framesDir.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06d.png", step);
            if (!writePng((o.framesDir + name).c_str(), kWidth, kHeight, c.frame.data(), true))
                c.failed = true;
        }
        if (sample) {
            const int p = partIndex(currentPart);
            const std::string label =
                clockText(step * kStepMs / 1000.0, c.tenths) + "  " + (p >= 0 ? kParts[p].label : "");
            c.thumbs.push_back({label, makeThumbnail(c.frame)});
            c.nextSheet++;
        }
    }
    if (currentPart != c.lastPart) {
        c.lastPart = currentPart;
        const int p = partIndex(currentPart);
        c.progress.clear();
        std::printf("part %s %d %d\n", p >= 0 ? kParts[p].name : "unknown", musicStreamTime(musicStream),
                    step);
        std::fflush(stdout);
    }
    c.progress.advance(drawn ? 1.0 : kSeekWork, (step + 1) * kStepMs / 1000.0);
    // Stop at once after a failed output rather than render the rest.
    if (c.failed) postQuitMessage();
}

int fail(const char* message) {
    std::fprintf(stderr, "plinthador-capture: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point started = Clock::now();
    answerHelpAndVersion(argc, argv, "plinthador-capture", printUsage);
    Options o;
    if (!parseOptions(argc, argv, o)) {
        printUsage(stderr);
        return 2;
    }
    for (std::string* path : {&o.video, &o.framesDir, &o.contactSheet, &o.plot})
        *path = absolutePath(*path);
    if (!o.video.empty() && !onPath("ffmpeg"))
        return fail("--video needs ffmpeg, which is not on the PATH (scripts/setup installs it)");
    if (!o.framesDir.empty() && !makeDirectories(o.framesDir)) return 1;
    if (!o.dataDir.empty()) {
        o.dataDir = absolutePath(o.dataDir);
        if (!hasShowData(o.dataDir) || chdir(o.dataDir.c_str()) != 0) {
            std::fprintf(stderr, "plinthador-capture: %s does not hold gfx.dat, sce.dat and music.wav\n",
                         o.dataDir.c_str());
            return 1;
        }
    } else if (findShowData() == SHOW_DATA_NONE) {
        return fail("no gfx.dat, sce.dat and music.wav here or in the program's data folder; give --data DIR");
    }
    o.dataDir = absolutePath(".");
    std::signal(SIGPIPE, SIG_IGN); // a dead ffmpeg shows as a failed write

    const double musicMs = musicLengthMs("music.wav");
    if (musicMs <= 0.0) return fail("music.wav: cannot read the music's length");
    const double toMs = o.toSeconds >= 0.0 ? o.toSeconds * 1000.0 : musicMs;
    const int32_t fromStep = stepAt(o.fromSeconds * 1000.0);
    const int32_t toStep = stepAt(toMs);
    if (fromStep >= toStep) return fail("the range holds no step");

    Capture capture(o, fromStep, toStep);
    capture.drawAll = !o.video.empty() || !o.framesDir.empty() || o.bench;
    capture.tenths = std::fmod(o.everySeconds, 1.0) != 0.0 || std::fmod(o.fromSeconds, 1.0) != 0.0;
    if (!o.contactSheet.empty()) {
        for (double s = o.fromSeconds; s * 1000.0 < toMs; s += o.everySeconds) {
            const int32_t step = stepAt(s * 1000.0);
            if (step < toStep && (capture.sheetSteps.empty() || step > capture.sheetSteps.back()))
                capture.sheetSteps.push_back(step);
        }
    }
    double work = 0;
    for (int32_t step = 0; step < toStep; step++)
        work += capture.shouldDraw(step) ? 1.0 : kSeekWork;
    capture.progress = Progress(work);

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (createWindow("OpenGL application", kWidth, kHeight, 32, 0, demoKeyHandler) != 0) return 1;
    initClock();
    setUpdateRate(30);
    setMusicFixedStep(true);
    const int32_t loaded = loadAllParts();
    const double loadMs = msSince(started);
    int status = 0;
    if (loaded != 0) {
        std::fprintf(stderr, "plinthador-capture: %s\n", loadFailureMessage());
        status = 1;
    } else if (!musicStream) {
        std::fprintf(stderr, "plinthador-capture: %s\n", soundErrorText());
        status = 1;
    } else if (!o.video.empty() &&
               !capture.video.open(o.video, o.dataDir + "/music.wav", fromStep * kStepMs / 1000.0,
                                   (toStep - fromStep) * kStepMs / 1000.0)) {
        status = 1;
    } else {
        LoopOptions loop;
        loop.maxSteps = toStep;
        loop.beforeStep = beforeStep;
        loop.afterStep = afterStep;
        loop.user = &capture;
        const int32_t ran = runMainLoop(capture.clock, loop);
        capture.progress.clear();
        if (capture.failed || ran < toStep) status = 1;
    }
    if (!o.video.empty() && !capture.video.close()) status = 1;
    if (status == 0 && !o.contactSheet.empty() && !writeContactSheet(o.contactSheet, capture.thumbs))
        status = 1;
    if (status == 0 && o.bench) {
        printBench(capture.timings, loadMs, capture.firstFrameMs);
        if (!o.plot.empty() && !writePlot(o.plot, capture.timings)) status = 1;
    }
    unloadAllParts();
    soundShutdown(); // the greetings close the music only when their load ran
    closeWindow();
    SDL_Quit();
    return status;
}
