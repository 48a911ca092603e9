// The browser's window: the page's canvas "#canvas" with a WebGL 2 context,
// its keyboard, full-screen and focus events as window messages, and the
// "ERROR" box drawn by the page.
#include "platform/platform_local.h"

#include "glapi/glapi.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include <cstdio>
#include <cstring>
#include <string>

int32_t colorBits = 32;
int32_t windowFlags = WINDOW_FULLSCREEN;
GlPath glPathChoice = GlPath::Es;

namespace {

constexpr const char* kCanvas = "#canvas";

struct WindowState {
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorBits = 0;
    int32_t flags = 0;
    KeyHandler keyHandler = nullptr;
    bool fullscreenSeen = false; // the page went full screen since createWindow
    bool fullscreenNow = false;
    bool closedByFailure = false;
    bool keepPicture = false; // the canvas keeps what was drawn after it is shown
};
WindowState windowState;
bool keepCanvasPicture = false; // for the next createWindow

EM_BOOL onKey(int eventType, const EmscriptenKeyboardEvent* e, void*) {
    const int32_t key = int32_t(e->keyCode);
    queueWindowMessage(eventType == EMSCRIPTEN_EVENT_KEYDOWN ? MSG_KEY_DOWN : MSG_KEY_UP, key);
    // Escape belongs to the show; other keys keep their browser meaning.
    return key == KEY_ESCAPE;
}

EM_BOOL onFullscreen(int, const EmscriptenFullscreenChangeEvent* e, void*) {
    windowState.fullscreenNow = e->isFullscreen;
    if (e->isFullscreen) {
        windowState.fullscreenSeen = true;
    } else if (windowState.fullscreenSeen && (windowState.flags & WINDOW_FULLSCREEN)) {
        // The browser leaves full screen on Escape and keeps the key to
        // itself: the show ends as it would on the key.
        queueWindowMessage(MSG_KEY_DOWN, KEY_ESCAPE);
        queueWindowMessage(MSG_KEY_UP, KEY_ESCAPE);
    }
    return EM_FALSE;
}

EM_BOOL onFocus(int eventType, const EmscriptenFocusEvent*, void*) {
    queueWindowMessage(eventType == EMSCRIPTEN_EVENT_FOCUS ? MSG_ACTIVATE : MSG_DEACTIVATE);
    return EM_FALSE;
}

void setCallbacks(bool on) {
    const char* target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(target, nullptr, EM_TRUE, on ? onKey : nullptr);
    emscripten_set_keyup_callback(target, nullptr, EM_TRUE, on ? onKey : nullptr);
    emscripten_set_focus_callback(target, nullptr, EM_TRUE, on ? onFocus : nullptr);
    emscripten_set_blur_callback(target, nullptr, EM_TRUE, on ? onFocus : nullptr);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE,
                                             on ? onFullscreen : nullptr);
}

EM_JS(void, pageShowError, (const char* text), {
    const message = UTF8ToString(text);
    if (Module.plinth && Module.plinth.onError) Module.plinth.onError(message);
});

EM_JS(void, pageHideCursor, (), {
    const canvas = Module.canvas || document.getElementById('canvas');
    if (canvas) canvas.style.cursor = 'none';
});

} // namespace

void keepCanvasPictureNext(bool keep) { keepCanvasPicture = keep; }

// WebGL 2 has no buffer mapping; Emscripten's stand-in copies through the
// heap with bufferSubData anyway, which the back end does itself without it.
void* glProcAddress(const char* name) {
    if (std::strcmp(name, "glMapBufferRange") == 0 || std::strcmp(name, "glUnmapBuffer") == 0) return nullptr;
    return emscripten_webgl_get_proc_address(name);
}

int32_t createWindow(const char*, int32_t width, int32_t height, int32_t bits, int32_t flags,
                     KeyHandler keyHandler) {
    closeWindow();
    windowState = WindowState();
    windowState.closedByFailure = false;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = keepCanvasPicture ? EM_TRUE : EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        return closeWindow("Cant create an OpenGL ES 3.0 context: this browser offers no WebGL 2");
    }
    emscripten_webgl_make_context_current(context);
    windowState.context = context;
    windowState.width = width;
    windowState.height = height;
    windowState.colorBits = bits == 16 ? 16 : 32;
    windowState.flags = flags & 0xFF00;
    windowState.keyHandler = keyHandler;
    windowState.keepPicture = keepCanvasPicture;
    // The page goes full screen on the click that starts the run, before
    // this window exists; leaving full screen must end the show then too
    // (Firefox, like a real visitor's Escape in any browser, gives the key
    // to full screen alone).
    EmscriptenFullscreenChangeEvent status;
    if (emscripten_get_fullscreen_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isFullscreen)
        windowState.fullscreenSeen = windowState.fullscreenNow = true;
    std::string error;
    if (!useGlPath(GlPath::Es, glProcAddress, &error)) {
        const std::string message = "Cant create an OpenGL ES 3.0 context: " + error;
        return closeWindow(message.c_str());
    }
    clearWindowMessages(true);
    setCallbacks(true);
    if (keyHandler) {
        WindowMessage activate;
        activate.kind = MSG_ACTIVATE;
        keyHandler(activate);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return 0;
}

int32_t closeWindow(const char* message) {
    if (windowState.context > 0) {
        setCallbacks(false);
        emscripten_webgl_make_context_current(windowState.context);
        releaseGlPath();
        emscripten_webgl_make_context_current(0);
        emscripten_webgl_destroy_context(windowState.context);
        windowState.context = 0;
    }
    windowState.width = windowState.height = windowState.colorBits = 0;
    if (!message) return 0;
    windowState.closedByFailure = true;
    showErrorMessage(message);
    return -1;
}

bool windowExists() { return windowState.context > 0; }
bool windowClosedByFailure() { return windowState.closedByFailure; }
int32_t requestedWindowWidth() { return windowState.width; }
int32_t requestedWindowHeight() { return windowState.height; }
int32_t windowColorBits() { return windowState.colorBits; }
bool windowIsFullscreen() { return windowState.fullscreenNow; }

void windowDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (!windowExists()) return;
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    width = w;
    height = h;
}

bool setWindowVsync(bool) { return true; } // the browser's frame callback follows the display

const void* currentGlContext() {
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE current = emscripten_webgl_get_current_context();
    return current > 0 ? reinterpret_cast<const void*>(current) : nullptr;
}

bool currentDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (emscripten_webgl_get_current_context() <= 0) return false;
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    width = w;
    height = h;
    return w > 0 && h > 0;
}

bool displayKeepsPicture() { return false; }

// The browser shows the canvas once the frame callback returns.
int32_t swapWindowBuffers() { return windowExists() ? 0 : -1; }

void hideCursor() { pageHideCursor(); }

// The page's events are queued as they come, by the callbacks above.
bool pollWindowSystem() { return false; }

// Focus changes in the page are the key handler's alone.
bool handleWindowActivation(bool) { return true; }

KeyHandler windowKeyHandler() { return windowState.keyHandler; }

void showErrorMessage(const char* text) {
    std::fprintf(stderr, "ERROR: %s\n", text);
    pageShowError(text);
}
