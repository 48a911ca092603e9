// The display window on SDL's offscreen driver: context, start-up state,
// messages and the creation failures.
#include "platform/platform.h"
#include "render/render.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Drives the window layer end to end: tests open a window, push raw SDL events, take them back
// through peekMessage as WindowMessage values and hand those to dispatchMessage, which decides
// whether the handler given to createWindow sees them. That handler appends to this one shared
// list, which outlives a single test, so tests that count entries clear it first. A VideoDriver
// stands before createWindow because SDL picks its driver from the environment when video starts.
std::vector<WindowMessage> handled;
void recordMessage(const WindowMessage& message) { handled.push_back(message); }

// Runs with SDL_VIDEODRIVER set to `driver` and restores the previous one.
struct VideoDriver {
    std::string previous;
    // Tells an unset variable from one set to an empty string, which the saved text alone could
    // not.
    bool hadPrevious;
    explicit VideoDriver(const char* driver) {
        const char* old = std::getenv("SDL_VIDEODRIVER");
        hadPrevious = old != nullptr;
        // Copied at once, because the pointer from getenv may go stale when setenv changes the
        // same variable.
        if (old) previous = old;
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
    // Runs after a failed ASSERT too, since that returns from the test body, so the driver does
    // not leak into the next test.
    ~VideoDriver() {
        if (hadPrevious)
            setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
};

// SDL copies the event into its queue, so the local may go out of scope. The window ID stays 0, so
// the tests rely on the event being translated without a matching window.
void pushWindowEvent(Uint8 which) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    SDL_PushEvent(&event);
}

// Creating a window can queue events of its own; throwing them away undispatched makes the next
// peekMessage return what the test pushed. A waiting quit would be swallowed as well.
void drainMessages() {
    WindowMessage message;
    while (peekMessage(message)) {
    }
}
} // namespace

TEST(PlatformWindow, WindowedCreatesACompatibilityContextWithClearedBuffers) {
    VideoDriver driver("offscreen");
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, recordMessage), 0);
    EXPECT_TRUE(windowExists());
    EXPECT_EQ(requestedWindowWidth(), 800);
    EXPECT_EQ(requestedWindowHeight(), 600);
    EXPECT_FALSE(windowIsFullscreen());

    // GL starts with both alignments at 4, so reading 1 shows that createWindow set them. Stencil
    // and depth are lower bounds because a driver may give more bits than asked for.
    GLint unpack = 0, pack = 0, stencil = 0, depth = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(unpack, 1);
    EXPECT_EQ(pack, 1);
    EXPECT_GE(stencil, 1);
    EXPECT_GE(depth, 16);

    // Immediate mode works only in a compatibility context.
    glBegin(GL_TRIANGLES);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    std::vector<uint8_t> rgb;
    ASSERT_TRUE(readFrameRgb(0, 0, 800, 600, rgb));
    ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
    // Counted instead of checked byte by byte, so a dirty buffer gives one failure with a number,
    // not up to 1,440,000 of them.
    size_t lit = 0;
    for (uint8_t v : rgb)
        lit += v != 0;
    EXPECT_EQ(lit, 0u);

    // Without a message closeWindow returns 0, even when no window is left, and neither call
    // counts as a failure.
    EXPECT_EQ(closeWindow(), 0);
    EXPECT_FALSE(windowExists());
    EXPECT_EQ(requestedWindowWidth(), 0);
    EXPECT_EQ(closeWindow(), 0); // safe to call again
    EXPECT_FALSE(windowClosedByFailure());
}

TEST(PlatformWindow, SixteenBitColourStillGetsAContext) {
    VideoDriver driver("offscreen");
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 16, 0, nullptr), 0);
    // The requested depth is reported back as given, while the context must still carry stencil
    // bits.
    EXPECT_EQ(windowColorBits(), 16);
    GLint stencil = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(stencil, 1);
    closeWindow();
}

TEST(PlatformWindow, CreationFailuresReportTheirMessage) {
    struct Case {
        const char* driver;
        int32_t flags;
        const char* message;
    };
    // The first name is unknown to SDL, so video start-up itself fails. The dummy driver starts
    // but offers no OpenGL, so the failure comes at a later stage and carries another message.
    const Case cases[] = {
        {"no-such-driver", 0, "Failed to register the window class."},
        {"dummy", 0, "Cant create device context."},
    };
    // The messages go to stderr only: no box may wait for a click.
    unsetenv("DISPLAY");
    // Neither variable is put back, so both stay unset for tests that run later in the same
    // process.
    unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        VideoDriver driver(c.driver);
        testing::internal::CaptureStderr();
        EXPECT_EQ(createWindow("OpenGL application", 800, 600, 32, c.flags, nullptr), -1);
        std::string err = testing::internal::GetCapturedStderr();
        // Searched for, not compared whole, as SDL or a driver may write lines of its own to
        // stderr.
        EXPECT_NE(err.find(std::string("ERROR: ") + c.message + "\n"), std::string::npos) << err;
        EXPECT_FALSE(windowExists());
        EXPECT_EQ(requestedWindowWidth(), 0);
        // A failed creation leaves the same empty state as a close, with no window and a requested
        // width of 0; this flag tells the two apart.
        EXPECT_TRUE(windowClosedByFailure());
    }
}

// Both ways SDL can ask for an end, SDL_QUIT and a window close event, come out as MSG_CLOSE.
// Dispatching them neither closes the window nor calls the handler, so of three dispatched
// messages one is recorded.
TEST(PlatformWindow, CloseRequestsAreSwallowedAndKeysReachTheHandler) {
    VideoDriver driver("offscreen");
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, recordMessage), 0);
    drainMessages();
    handled.clear();

    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event key;
    SDL_zero(key);
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&key);

    WindowMessage message;
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_CLOSE);
    dispatchMessage(message);
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_CLOSE);
    dispatchMessage(message);
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_KEY_DOWN);
    EXPECT_EQ(message.key, KEY_ESCAPE);
    dispatchMessage(message);

    EXPECT_TRUE(windowExists());
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].kind, MSG_KEY_DOWN);
    closeWindow();
}

TEST(PlatformWindow, QuitComesAfterTheWaitingMessagesAndOutlivesTheWindow) {
    VideoDriver driver("offscreen");
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, 0, nullptr), 0);
    drainMessages();
    // Posted before the expose event yet delivered after it: a quit is held back until the waiting
    // events are taken, then reported once, and the following peek finds nothing.
    postQuitMessage();
    pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    WindowMessage message;
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_OTHER);
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_QUIT);
    EXPECT_FALSE(peekMessage(message));
    closeWindow();

    // The window is already closed here, so delivery of the quit cannot depend on one.
    postQuitMessage();
    ASSERT_TRUE(peekMessage(message));
    EXPECT_EQ(message.kind, MSG_QUIT);
    EXPECT_FALSE(peekMessage(message));
}

TEST(PlatformWindow, FullScreenCoversADisplayWithoutAnEightHundredBySixHundredMode) {
    // The offscreen display has one mode, 1024x768.
    VideoDriver driver("offscreen");
    // The request stays on record as 800 wide while the drawable takes the display's 1024x768, so
    // code that needs real pixels must ask windowDrawableSize.
    ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, WINDOW_FULLSCREEN, recordMessage), 0);
    EXPECT_TRUE(windowIsFullscreen());
    EXPECT_EQ(requestedWindowWidth(), 800);
    int32_t w = 0, h = 0;
    windowDrawableSize(w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    closeWindow();
    // With no window the call overwrites w with 0 instead of leaving the earlier 1024.
    windowDrawableSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(windowIsFullscreen());
}

TEST(PlatformWindow, LostActivationKeepsTheWindowAsItIs) {
    VideoDriver driver("offscreen");
    for (int32_t flags : {0, WINDOW_FULLSCREEN}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(createWindow("OpenGL application", 800, 600, 32, flags, recordMessage), 0);
        handled.clear();
        // Handed straight to dispatchMessage, past the SDL queue, so events left waiting from
        // creation stay there and do not disturb the count below.
        dispatchMessage({MSG_DEACTIVATE, 0});
        EXPECT_EQ(windowIsFullscreen(), flags != 0);
        dispatchMessage({MSG_ACTIVATE, 0});
        EXPECT_TRUE(windowExists());
        EXPECT_EQ(windowIsFullscreen(), flags != 0);
        int32_t w = 0, h = 0;
        windowDrawableSize(w, h);
        EXPECT_EQ(w, flags ? 1024 : 800);
        EXPECT_EQ(h, flags ? 768 : 600);
        // Unlike close requests, both activation messages are passed on to the handler.
        EXPECT_EQ(handled.size(), 2u);
        closeWindow();
    }
}

// Needs no open window: the text goes out with its prefix and a newline, and -1 matches what a
// failed createWindow returns.
TEST(PlatformWindow, CloseWithAMessageReportsItAndReturnsMinusOne) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(closeWindow("Cant create window."), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Cant create window.\n");
}
