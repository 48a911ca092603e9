// The display window: a Win32 window with a WGL context.
#include "platform/platform_local.h"
#include "platform/windows/windows_local.h"

#include "glapi/glapi.h"

#include <GL/wglext.h>

#include <cstdio>
#include <string>

GlPath glPathChoice = GlPath::Legacy;

namespace {

const wchar_t* const kWindowClass = L"Tarmi Application";

struct WindowState {
    HWND window = nullptr;
    HDC dc = nullptr;        // the window's own (CS_OWNDC)
    HGLRC context = nullptr;
    bool classRegistered = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorBits = 0;
    int32_t flags = 0; // masked with 0xFF00
    KeyHandler keyHandler = nullptr;
    bool fullscreenSet = false; // the window covers its monitor
    bool cursorHidden = false;
};
WindowState windowState;

// A resizable window may not shrink below this; the picture is scaled into it.
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 150;

// Set by closeWindow with a message: the run ended in a failure.
bool closedByFailure = false;

bool isFullscreen() { return (windowState.flags & WINDOW_FULLSCREEN) != 0; }

DWORD windowStyle() {
    return (isFullscreen() ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

RECT monitorRect(HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Full screen is the monitor's own mode: a borderless window over the
// whole monitor, with no mode switch, so any monitor size will do; the
// picture is scaled into it. Returns false when the system refuses.
bool enterFullscreen() {
    const RECT r = monitorRect(MonitorFromWindow(windowState.window, MONITOR_DEFAULTTOPRIMARY));
    if (!SetWindowPos(windowState.window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOACTIVATE | SWP_NOOWNERZORDER)) {
        std::fprintf(stderr, "plinthador: %s\n", systemErrorText(GetLastError()).c_str());
        return false;
    }
    windowState.fullscreenSet = true;
    return true;
}

// Losing the focus leaves the desktop as it is (its mode never changed)
// and the show plays on; regaining it puts the window back over the whole
// monitor, should it have been moved. Returns false when the window was
// closed after a failed switch.
bool handleActivation(bool active) {
    if (!isFullscreen() || !active) return true;
    if (enterFullscreen()) return true;
    closeWindow("The requested fullscreen mode is not supported");
    return false;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Virtual key codes are the engine's key codes.
        queueWindowMessage(message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? MSG_KEY_DOWN : MSG_KEY_UP,
                           static_cast<int32_t>(wParam & 0xFF));
        break; // on to the default handling: Alt+F4 becomes a close request
    case WM_SETFOCUS:
        queueWindowMessage(MSG_ACTIVATE);
        break;
    case WM_KILLFOCUS:
        queueWindowMessage(MSG_DEACTIVATE);
        break;
    case WM_CLOSE: // the close box, Alt+F4: only Escape ends the run
        queueWindowMessage(MSG_CLOSE);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            return 0;
        case SC_KEYMENU:
            // Alt, F10 or Alt+Space would enter the system menu's modal
            // loop: the show would stand still, and Escape would only leave
            // the menu (SDL's Windows back end swallows these too).
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (windowState.cursorHidden && LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_GETMINMAXINFO:
        if (!isFullscreen()) {
            RECT r = {0, 0, kMinimumWidth, kMinimumHeight};
            AdjustWindowRectEx(&r, windowStyle(), FALSE, 0);
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = r.right - r.left;
            info->ptMinTrackSize.y = r.bottom - r.top;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Why wglCreateContextAttribsARB refused, in words.
std::string contextRefusal() {
    const DWORD code = GetLastError();
    switch (code) {
    case ERROR_INVALID_VERSION_ARB: return "the driver does not offer that version";
    case ERROR_INVALID_PROFILE_ARB: return "the driver does not offer that profile";
    default: return systemErrorText(code);
    }
}

// Replaces the legacy context, current on entry, by one for the back end's
// path: an OpenGL ES 3.0 context or a 3.3 core profile. Returns false after
// closing the window with the failure named.
bool makePathContext(GlPath path) {
    const auto createContext =
        reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(glProcAddress("wglCreateContextAttribsARB"));
    std::string refusal;
    HGLRC context = nullptr;
    if (!createContext) {
        refusal = "the driver lacks wglCreateContextAttribsARB";
    } else {
        const int attributes[] = {
            WGL_CONTEXT_MAJOR_VERSION_ARB, 3,
            WGL_CONTEXT_MINOR_VERSION_ARB, path == GlPath::Es ? 0 : 3,
            WGL_CONTEXT_PROFILE_MASK_ARB,
            path == GlPath::Es ? WGL_CONTEXT_ES2_PROFILE_BIT_EXT : WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
            0,
        };
        context = createContext(windowState.dc, nullptr, attributes);
        if (!context) refusal = contextRefusal();
    }
    if (!context) {
        const std::string message =
            std::string("Cant create an ") + glPathRequest(path) + " context: " + refusal;
        closeWindow(message.c_str());
        return false;
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(windowState.context);
    windowState.context = context;
    if (!wglMakeCurrent(windowState.dc, context)) {
        std::fprintf(stderr, "plinthador: %s\n", systemErrorText(GetLastError()).c_str());
        closeWindow("Cant activate rendering context.");
        return false;
    }
    return true;
}

// wglSwapIntervalEXT where the driver has it; false otherwise.
bool setSwapInterval(int interval) {
    const auto swapInterval = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(glProcAddress("wglSwapIntervalEXT"));
    return swapInterval && swapInterval(interval);
}

// Prints the system's reason and closes the window with `message`.
int32_t failWith(const char* message) {
    std::fprintf(stderr, "plinthador: %s\n", systemErrorText(GetLastError()).c_str());
    return closeWindow(message);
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
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WINLOGO));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass)) return failWith("Failed to register the window class.");
    windowState.classRegistered = true;

    // Full screen starts over the primary monitor; a window starts where
    // the system puts new windows, its client area width x height.
    const DWORD style = windowStyle();
    RECT place = {0, 0, width, height};
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (isFullscreen()) {
        place = monitorRect(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
        x = place.left;
        y = place.top;
    } else {
        AdjustWindowRectEx(&place, style, FALSE, 0);
    }
    windowState.window = CreateWindowExW(0, kWindowClass, widen(title).c_str(), style, x, y,
                                         place.right - place.left, place.bottom - place.top, nullptr,
                                         nullptr, instance, nullptr);
    if (!windowState.window) return failWith("Cant create window.");
    windowState.dc = GetDC(windowState.window);
    if (!windowState.dc) return failWith("Cant create device context.");

    // RGBA, double buffered, 1 stencil bit; depth bits = colour bits, or
    // the closest the driver offers. A 16-bit request takes a deeper format
    // where there is no 16-bit one: the render target then keeps the
    // picture at 16 bits (windowColorBits).
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = static_cast<BYTE>(bits);
    format.cDepthBits = static_cast<BYTE>(bits);
    format.cStencilBits = 1;
    format.iLayerType = PFD_MAIN_PLANE;
    const int formatIndex = ChoosePixelFormat(windowState.dc, &format);
    if (formatIndex == 0) return failWith("Cant find a suitable pixel format.");
    if (!SetPixelFormat(windowState.dc, formatIndex, &format)) return failWith("Cant set pixel format.");

    windowState.context = wglCreateContext(windowState.dc);
    if (!windowState.context) return failWith("Cant create rendering context.");
    if (!wglMakeCurrent(windowState.dc, windowState.context)) return failWith("Cant activate rendering context.");
    if (glPathChoice != GlPath::Legacy && !makePathContext(glPathChoice)) return -1;
    // GL is called only from here on: before useGlPath the table holds the
    // legacy functions, which are wrong on the other paths.
    std::string error;
    if (!useGlPath(glPathChoice, glProcAddress, &error)) {
        const std::string message = std::string(glPathRequest(glPathChoice)) + ": " + error;
        return closeWindow(message.c_str());
    }

    // The show paces its frames by its own clock unless asked for vsync.
    setSwapInterval(0);

    if (!handleActivation(true)) return -1;
    if (!offscreenDisplay()) {
        // The screen saver and the monitor's power saving stay off while
        // the window exists.
        SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
        ShowWindow(windowState.window, SW_SHOW);
        SetForegroundWindow(windowState.window);
        SetFocus(windowState.window);
    }
    if (windowState.keyHandler) {
        WindowMessage activate;
        activate.kind = MSG_ACTIVATE;
        windowState.keyHandler(activate);
    }

    SwapBuffers(windowState.dc);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(windowState.dc);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return 0;
}

int32_t closeWindow(const char* message) {
    windowState.fullscreenSet = false;
    if (windowState.context) {
        releaseGlPath();
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(windowState.context);
        windowState.context = nullptr;
    }
    if (windowState.dc) {
        ReleaseDC(windowState.window, windowState.dc);
        windowState.dc = nullptr;
    }
    if (windowState.window) {
        DestroyWindow(windowState.window);
        windowState.window = nullptr;
        SetThreadExecutionState(ES_CONTINUOUS);
    }
    if (windowState.classRegistered) {
        UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
        windowState.classRegistered = false;
    }
    // What the window said while it went away is for nobody.
    clearWindowMessages(false);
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
    width = height = 0;
    RECT client;
    if (!windowState.window || !GetClientRect(windowState.window, &client)) return;
    width = client.right - client.left;
    height = client.bottom - client.top;
}

bool setWindowVsync(bool on) {
    if (!windowState.context) return false;
    // Adaptive vsync first: a late frame is shown at once rather than held
    // for another refresh.
    if (on && setSwapInterval(-1)) return true;
    if (setSwapInterval(on ? 1 : 0)) return true;
    if (on) std::fprintf(stderr, "plinthador: vsync is not available: %s\n", systemErrorText(GetLastError()).c_str());
    return false;
}

int32_t swapWindowBuffers() {
    if (!windowState.window) return -1;
    // The back end may still hold the frame's last triangles.
    if (currentGlPath() != GlPath::Legacy) glFlush();
    SwapBuffers(windowState.dc);
    return 0;
}

void hideCursor() {
    windowState.cursorHidden = true;
    POINT at;
    if (windowState.window && GetCursorPos(&at) && WindowFromPoint(at) == windowState.window) SetCursor(nullptr);
}

// The window procedure queues what it sees while DispatchMessageW runs.
bool pollWindowSystem() {
    MSG system;
    if (!PeekMessageW(&system, nullptr, 0, 0, PM_REMOVE)) return false;
    if (system.message == WM_QUIT) {
        queueWindowMessage(MSG_QUIT);
        return true;
    }
    TranslateMessage(&system);
    DispatchMessageW(&system);
    return true;
}

bool handleWindowActivation(bool active) { return !windowState.window || handleActivation(active); }

KeyHandler windowKeyHandler() { return windowState.keyHandler; }
