#include "platform/platform_local.h"

#include <SDL.h>
#include "glapi/glapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

GlPath glPathChoice = GlPath::Legacy;

namespace {
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool videoStarted = false; // SDL's video subsystem: the window class
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorBits = 0;
    int32_t flags = 0; // masked with 0xFF00
    KeyHandler keyHandler = nullptr;
    bool fullscreenSet = false; // the window covers its display
};
WindowState windowState;

// A resizable window may not shrink below this; the picture is scaled into it.
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 150;

// Set by closeWindow with a message: the run ended in a failure.
bool closedByFailure = false;

bool isFullscreen() { return (windowState.flags & WINDOW_FULLSCREEN) != 0; }

// Full screen is the desktop's own mode: a borderless window that covers
// the display, with no mode switch, so any display size will do; the
// picture is scaled into it. Returns false when the window system refuses.
bool enterFullscreen() {
    const Uint32 flags = SDL_GetWindowFlags(windowState.window);
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP &&
        SDL_SetWindowFullscreen(windowState.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
        return false;
    }
    windowState.fullscreenSet = true;
    return true;
}

// Losing the focus leaves the desktop as it is (its mode never changed)
// and the show plays on; regaining it puts the window back over the whole
// display, should the window manager have taken it out of full screen.
// Returns false when the window was closed after a failed switch.
bool handleActivation(bool active) {
    if (!isFullscreen() || !active) return true;
    if (enterFullscreen()) return true;
    closeWindow("The requested fullscreen mode is not supported");
    return false;
}

bool displayAvailable() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// RGBA, double buffered, 1 stencil bit. The legacy path never asks for a
// core profile (immediate mode needs the compatibility profile) nor for a
// version; the back end's paths ask for exactly the version its shaders
// are written for. Returns false when SDL refuses an attribute.
bool setPixelFormat(GlPath path, int32_t bits, int depthBits) {
    bool deep = bits > 16;
    int failures = 0;
    switch (path) {
    case GlPath::Es:
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES) != 0;
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0;
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0) != 0;
        break;
    case GlPath::Core:
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) != 0;
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0;
        failures += SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3) != 0;
        break;
    case GlPath::Legacy:
        failures +=
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) != 0;
        break;
    }
    failures += SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0;
    return failures == 0;
}

int32_t translateKey(SDL_Keycode key) {
    // SDL keycodes of printable keys, Escape (27), Backspace, Tab and
    // Return already equal the virtual key codes.
    return key >= 0 && key < 128 ? static_cast<int32_t>(key) : 0;
}
} // namespace

int32_t createWindow(const char* title, int32_t width, int32_t height, int32_t bits, int32_t flags,
                     KeyHandler keyHandler) {
    closedByFailure = false;
    windowState.width = width;
    windowState.height = height;
    windowState.colorBits = bits;
    windowState.flags = flags & 0xFF00;
    windowState.keyHandler = keyHandler;

    // Only Escape ends the run: no quit on the last window's close, and
    // Ctrl+C in a terminal kills the process instead of becoming a close
    // request that would be swallowed.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
        return closeWindow("Failed to register the window class.");
    }
    windowState.videoStarted = true;

    // SDL fixes the pixel format when it creates the window, so the format
    // is described first. Depth bits follow the colour bits where the
    // driver offers them, else the closest smaller depth.
    Uint32 style = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | (isFullscreen() ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
    // Full screen starts at the display's own position and size: where no
    // window manager acts on the full-screen request (a bare X server), the
    // window covers the display all the same.
    SDL_Rect place = {SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height};
    if (isFullscreen() && SDL_GetDisplayBounds(0, &place) != 0)
        place = {SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height};
    const int depthChoices[] = {32, 24, 16};
    for (int depth : depthChoices) {
        if (depth > bits) continue;
        SDL_GL_ResetAttributes();
        if (!setPixelFormat(glPathChoice, bits, depth)) {
            std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
            return closeWindow("Cant set pixel format.");
        }
        windowState.window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, style);
        if (windowState.window) break;
    }
    if (!windowState.window) {
        std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
        if (SDL_GL_LoadLibrary(nullptr) != 0) return closeWindow("Cant create device context.");
        SDL_GL_UnloadLibrary();
        SDL_Window* plain = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_HIDDEN);
        if (!plain) return closeWindow("Cant create window.");
        SDL_DestroyWindow(plain);
        return closeWindow("Cant find a suitable pixel format.");
    }

    windowState.context = SDL_GL_CreateContext(windowState.window);
    if (!windowState.context && glPathChoice != GlPath::Legacy) {
        const std::string message =
            std::string("Cant create an ") + glPathRequest(glPathChoice) + " context: " + SDL_GetError();
        return closeWindow(message.c_str());
    }
    if (!windowState.context) {
        std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
        return closeWindow("Cant create rendering context.");
    }
    if (SDL_GL_MakeCurrent(windowState.window, windowState.context) != 0) {
        std::fprintf(stderr, "plinthador: %s\n", SDL_GetError());
        return closeWindow("Cant activate rendering context.");
    }
    // GL is called only from here on: before useGlPath the table holds only
    // the linked OpenGL 1.1 functions, which are wrong on the other paths.
    std::string error;
    if (!useGlPath(glPathChoice, glProcAddress, &error)) {
        const std::string message = std::string(glPathRequest(glPathChoice)) + ": " + error;
        return closeWindow(message.c_str());
    }

    // The show paces its frames by its own clock unless asked for vsync.
    SDL_GL_SetSwapInterval(0);
    if (!isFullscreen()) SDL_SetWindowMinimumSize(windowState.window, kMinimumWidth, kMinimumHeight);

    SDL_DisableScreenSaver();
    // The first activation: full screen is asked for before the window is
    // mapped, so that it never shows at its 800x600 size first.
    if (!handleActivation(true)) return -1;
    SDL_ShowWindow(windowState.window);
    SDL_RaiseWindow(windowState.window);
    if (windowState.keyHandler) {
        WindowMessage activate;
        activate.kind = MSG_ACTIVATE;
        windowState.keyHandler(activate);
    }

    SDL_GL_SwapWindow(windowState.window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(windowState.window);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return 0;
}

int32_t closeWindow(const char* message) {
    windowState.fullscreenSet = false;
    if (windowState.context) {
        releaseGlPath();
        SDL_GL_MakeCurrent(windowState.window, nullptr);
        SDL_GL_DeleteContext(windowState.context);
        windowState.context = nullptr;
    }
    if (windowState.window) {
        SDL_DestroyWindow(windowState.window);
        windowState.window = nullptr;
    }
    if (windowState.videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        windowState.videoStarted = false;
    }
    windowState.width = 0;
    windowState.height = 0;
    windowState.colorBits = 0;
    windowState.flags = 0;
    windowState.keyHandler = nullptr;
    if (!message) return 0;
    closedByFailure = true;
    showErrorMessage(message);
    return -1;
}

bool windowClosedByFailure() { return closedByFailure; }
bool windowExists() { return windowState.window != nullptr; }
int32_t requestedWindowWidth() { return windowState.width; }
int32_t requestedWindowHeight() { return windowState.height; }
int32_t windowColorBits() { return windowState.colorBits; }
bool windowIsFullscreen() { return windowState.fullscreenSet; }

void windowDrawableSize(int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    if (windowState.window) SDL_GL_GetDrawableSize(windowState.window, &w, &h);
    width = w;
    height = h;
}

bool setWindowVsync(bool on) {
    if (!windowState.context) return false;
    // Adaptive vsync first: a late frame is shown at once rather than held
    // for another refresh.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return true;
    if (SDL_GL_SetSwapInterval(on ? 1 : 0) == 0) return true;
    if (on) std::fprintf(stderr, "plinthador: vsync is not available: %s\n", SDL_GetError());
    return false;
}

int32_t swapWindowBuffers() {
    if (!windowState.window) return -1;
    // The back end may still hold the frame's last triangles.
    if (currentGlPath() != GlPath::Legacy) glFlush();
    SDL_GL_SwapWindow(windowState.window);
    return 0;
}

void hideCursor() { SDL_ShowCursor(SDL_DISABLE); }

bool pollWindowSystem() {
    SDL_Event event;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || !SDL_PollEvent(&event)) return false;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        queueWindowMessage(event.type == SDL_KEYDOWN ? MSG_KEY_DOWN : MSG_KEY_UP,
                           translateKey(event.key.keysym.sym));
        break;
    case SDL_QUIT:
        queueWindowMessage(MSG_CLOSE);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            queueWindowMessage(MSG_ACTIVATE);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            queueWindowMessage(MSG_DEACTIVATE);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            queueWindowMessage(MSG_CLOSE);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

bool handleWindowActivation(bool active) { return !windowState.window || handleActivation(active); }

KeyHandler windowKeyHandler() { return windowState.keyHandler; }

void showErrorMessage(const char* text) {
    std::fprintf(stderr, "ERROR: %s\n", text);
    if (!displayAvailable()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "ERROR", text, nullptr);
}

void platformQuit() { SDL_Quit(); }

void useOffscreenDisplay() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

bool desktopSize(int32_t& width, int32_t& height) {
    width = height = 0;
    // The video subsystem counts its users: this leaves it as it was.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode desktop{};
    const bool known = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!known) return false;
    width = desktop.w;
    height = desktop.h;
    return true;
}
