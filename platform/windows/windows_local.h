// Shared by the Win32 back end's own files.
#pragma once

#include <windows.h>

#include <string>

// UTF-8 to UTF-16 and back, for the wide Win32 calls; the program's code
// page is UTF-8 (its manifest), so its own strings are UTF-8 throughout.
std::wstring widen(const char* utf8);
std::string narrow(const wchar_t* wide);

// The system's text for an error code (GetLastError, MMRESULT aside),
// without the trailing line break; "error N" when it has none.
std::string systemErrorText(DWORD code);

// Set by useOffscreenDisplay: windows stay hidden, and messages go to
// stderr only.
bool offscreenDisplay();
