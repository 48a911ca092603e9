/* Reads the setup dialog of a running plinthador.exe under Wine: prints
   one line per control, "TEXT|LEFT TOP RIGHT BOTTOM|CHECKED", the rectangle
   in screen pixels (what X sees as root coordinates) and 1 for a ticked
   box or radio button. The dialog's own line comes first, its caption
   with the class "dialog". Waits up to 30 s for the dialog; exit 1 without.
   Built by the Windows tests with the MinGW compiler. */
#include <windows.h>
#include <stdio.h>

static void printWindow(HWND w, const char* kind) {
    wchar_t text[256];
    char utf8[1024];
    RECT r;
    GetWindowTextW(w, text, 256);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    GetWindowRect(w, &r);
    int checked = (int)SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
    printf("%s|%s|%ld %ld %ld %ld|%d\n", kind, utf8, r.left, r.top, r.right, r.bottom, checked);
}

static BOOL CALLBACK eachChild(HWND w, LPARAM unused) {
    (void)unused;
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    printWindow(w, cls);
    return TRUE;
}

int main(void) {
    HWND dialog = NULL;
    for (int i = 0; i < 300 && !dialog; i++) {
        dialog = FindWindowW(NULL, L"The Plinthador");
        if (!dialog) Sleep(100);
    }
    if (!dialog) return 1;
    Sleep(300);
    printWindow(dialog, "dialog");
    EnumChildWindows(dialog, eachChild, 0);
    fflush(stdout);
    return 0;
}
