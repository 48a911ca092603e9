// The current GL context and its surface, as WGL knows them.
#include "platform/platform.h"
#include "platform/windows/windows_local.h"

#include <cstdint>

const void* currentGlContext() { return wglGetCurrentContext(); }

bool currentDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (!wglGetCurrentContext()) return false;
    const HWND window = WindowFromDC(wglGetCurrentDC());
    RECT client;
    if (!window || !GetClientRect(window, &client)) return false;
    width = client.right - client.left;
    height = client.bottom - client.top;
    return width > 0 && height > 0;
}

// A Windows window keeps nothing for anyone: hidden, it is never seen, and
// shown, it may be covered.
bool displayKeepsPicture() { return false; }

void* glProcAddress(const char* name) {
    // wglGetProcAddress knows only what lies past OpenGL 1.1; for the rest
    // some drivers answer 1, 2, 3 or -1 instead of null.
    PROC proc = wglGetProcAddress(name);
    const intptr_t value = reinterpret_cast<intptr_t>(proc);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
        proc = opengl ? GetProcAddress(opengl, name) : nullptr;
    }
    return reinterpret_cast<void*>(proc);
}
