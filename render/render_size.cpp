// Choosing the render target's size: --render-size, the defaults, and the
// automatic size that follows the load.
#include "render/render_local.h"
#include "render/render_size.h"

#include "framework/framework.h"
#include "platform/platform.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kMinSize = 16;
constexpr int32_t kMaxSize = 16384;

// Late steps above this share of a stretch step the size down: 1 in 20,
// so that one late step in a second (a collection, another program's
// burst) changes nothing.
constexpr int32_t kSkippedShareDown = 20;
// Room to spare at three steps in four or more, with no late step, for
// this many stretches in a row, steps the size up.
constexpr int32_t kRoomyStretchesUp = 2;

// What the automatic size remembers between calls. openChosenRenderTarget resets it and switches
// it on, then adaptRenderSize moves its level. The program pointer is stored without a copy, so
// the string must stay valid while this is on.
struct AutoRenderSize {
    bool on = false;
    const char* program = "";
    int32_t fullWidth = 0, fullHeight = 0; // pixels at level 0
    AutoSize state;
};
AutoRenderSize autoRenderSize;

// Demanding a leading digit shuts out the spaces and signs that strtol would accept. A failed
// range check leaves out untouched.
bool parseDimension(const char* text, const char** end, int32_t& out) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would reject
    // a good number.
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    *end = stop;
    if (errno != 0 || v < kMinSize || v > kMaxSize) return false;
    out = int32_t(v);
    return true;
}

} // namespace

// "1280x720" stops first at the x, then at the terminator; anything after the second number fails.
// The outputs are written once both halves have passed.
bool parseRenderSize(const char* text, int32_t& width, int32_t& height) {
    if (!text) return false;
    const char* end = nullptr;
    int32_t w = 0, h = 0;
    if (!parseDimension(text, &end, w) || *end != 'x') return false;
    if (!parseDimension(end + 1, &end, h) || *end != '\0') return false;
    width = w;
    height = h;
    return true;
}

bool parseRenderSize(const char* text, RenderSizeOption& out) {
    RenderSizeOption o;
    o.given = true;
    if (text && std::strcmp(text, "native") == 0)
        o.native = true;
    else if (text && std::strcmp(text, "auto") == 0)
        o.automatic = true;
    else if (!parseRenderSize(text, o.width, o.height))
        return false;
    out = o;
    return true;
}

bool softwareRenderer() {
    const char* name = rendererName();
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe");
}

bool openChosenRenderTarget(const char* program, const RenderSizeOption& option, int32_t colorBits,
                            int32_t nativeWidth, int32_t nativeHeight) {
    autoRenderSize = AutoRenderSize();
    int32_t w = nativeWidth, h = nativeHeight;
    if (w <= 0 || h <= 0) currentDrawableSize(w, h);
    char why[160];
    if (option.given && !option.native && !option.automatic) {
        w = option.width;
        h = option.height;
        std::snprintf(why, sizeof why, "--render-size %dx%d", w, h);
    } else if (option.automatic) {
        // On a software renderer, level 0 of the automatic size is the 800 x 600 picture, not the
        // drawable.
        if (softwareRenderer()) {
            w = kUnitsWidth;
            h = kUnitsHeight;
        }
        const PixelRect least = fitPicture(w / 2, h / 2);
        std::snprintf(why, sizeof why, "auto: down to %dx%d while frames are dropped", least.width, least.height);
    } else if (option.native || !softwareRenderer()) {
        std::snprintf(why, sizeof why, "%s: %dx%d", option.native ? "native" : "native by default", w, h);
    } else {
        w = kUnitsWidth;
        h = kUnitsHeight;
        std::snprintf(why, sizeof why, "the default on %s, a software renderer; --render-size native for more",
                      rendererName());
    }
    if (!openRenderTarget(w, h, colorBits)) {
        std::fprintf(stderr, "%s: rendering into the %dx%d window (%s)\n", program, viewWindowWidth(),
                     viewWindowHeight(), renderTargetFailure());
        return false;
    }
    std::fprintf(stderr, "%s: rendering at %dx%d (%s)\n", program, renderWidth(), renderHeight(), why);
    // The target can open successfully with the window itself as the picture, which cannot be
    // resized, so adapting stays off then. The full size is read back because the opened picture
    // may be smaller than the w x h asked for.
    if (option.automatic && renderTargetOpen()) {
        autoRenderSize.on = true;
        autoRenderSize.program = program;
        autoRenderSize.fullWidth = renderWidth();
        autoRenderSize.fullHeight = renderHeight();
    }
    return true;
}

// Higher levels mean smaller pictures. In a stretch of 60 steps, 3 skipped ones give 60 and change
// no level, while 4 give 80 and step down. With none skipped, 45 roomy steps are enough to count
// (180 against 180). A stretch without steps leaves both level and streak alone.
int32_t nextAutoSizeLevel(AutoSize& state, const StepLoad& load) {
    if (load.steps <= 0) return state.level;
    if (load.skipped * kSkippedShareDown > load.steps) {
        state.roomyStretches = 0;
        if (state.level < kAutoSizeLevels - 1) state.level++;
        return state.level;
    }
    const bool roomy = load.skipped == 0 && load.roomy * 4 >= load.steps * 3;
    state.roomyStretches = roomy ? state.roomyStretches + 1 : 0;
    if (state.roomyStretches >= kRoomyStretchesUp && state.level > 0) {
        state.level--;
        // The next step up has to earn a new streak at the larger size.
        state.roomyStretches = 0;
    }
    return state.level;
}

// Each level takes a tenth off the full size: 1600x1200 at level 3 becomes 1120x840. Scaling from
// the full size keeps rounding from building up over repeated changes.
PixelRect autoSizeAt(int32_t fullWidth, int32_t fullHeight, int32_t level) {
    const double scale = double(10 - level) / 10.0;
    return fitPicture(int32_t(std::lround(fullWidth * scale)), int32_t(std::lround(fullHeight * scale)));
}

void adaptRenderSize(const StepLoad& load) {
    AutoRenderSize& a = autoRenderSize;
    if (!a.on || !renderTargetOpen()) return;
    const int32_t before = a.state.level;
    if (nextAutoSizeLevel(a.state, load) == before) return;
    const PixelRect size = autoSizeAt(a.fullWidth, a.fullHeight, a.state.level);
    if (!resizeRenderTarget(size.width, size.height)) {
        std::fprintf(stderr, "%s: rendering at %dx%d (auto: %dx%d failed: %s)\n", a.program, renderWidth(),
                     renderHeight(), size.width, size.height, renderTargetFailure());
        // The level has already moved but the picture kept its size, so the two no longer agree;
        // adapting stops until a target is chosen again.
        a.on = false;
        return;
    }
    std::fprintf(stderr, "%s: rendering at %dx%d (auto)\n", a.program, renderWidth(), renderHeight());
}
