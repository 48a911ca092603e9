// The Win32 back end's process-wide pieces: text conversions, the error
// box, the display's size, offscreen mode.
#include "platform/platform.h"
#include "platform/windows/windows_local.h"

#include <cstdio>

namespace {
// One flag for the whole process: useOffscreenDisplay raises it, nothing here lowers it, and
// showErrorMessage reads it to decide whether a message box may appear.
struct SystemState {
    bool offscreen = false; // useOffscreenDisplay was called
};
SystemState systemState;
} // namespace

std::wstring widen(const char* utf8) {
    if (!utf8 || !*utf8) return std::wstring();
    // Given length -1, the count includes the terminating null: "abc" yields 4. So 1 means no
    // text, and 0 means the conversion failed.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 1) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], n);
    // Drops the terminator the second call wrote, 4 to 3 for "abc"; otherwise size() and appended
    // text would include it.
    wide.resize(size_t(n - 1));
    return wide;
}

std::string narrow(const wchar_t* wide) {
    if (!wide || !*wide) return std::string();
    // Counts UTF-8 bytes, not characters, terminator included: "é" yields 3 and leaves a string of
    // 2.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string utf8(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
    utf8.resize(size_t(n - 1));
    return utf8;
}

std::string systemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in buffer, hence the cast and the
    // LocalFree. With inserts ignored, placeholders such as %1 need no arguments.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 ? narrow(buffer) : std::string();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

bool offscreenDisplay() { return systemState.offscreen; }

void useOffscreenDisplay() { systemState.offscreen = true; }

bool desktopSize(int32_t& width, int32_t& height) {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
    if (width > 0 && height > 0) return true;
    width = height = 0;
    return false;
}

// Nothing outlives closeWindow and closeAudioOutput here.
void platformQuit() {}

// The system's heap needs no tuning for the renderer's frames.
void keepFrameMemory() {}

void showErrorMessage(const char* text) {
    std::fprintf(stderr, "ERROR: %s\n", text);
    std::fflush(stderr);
    // MessageBoxW blocks until someone dismisses it, so an offscreen run stops at the stderr line.
    if (systemState.offscreen) return;
    MessageBoxW(nullptr, widen(text).c_str(), L"ERROR", MB_OK | MB_ICONEXCLAMATION);
}
