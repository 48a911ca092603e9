// The setup dialog: template IDD_SETUP in plinthador.rc.
#include "platform/platform.h"
#include "platform/windows/resource.h"
#include "platform/windows/windows_local.h"

#include <cstdio>

int32_t colorBits = 32;
int32_t windowFlags = WINDOW_FULLSCREEN;

namespace {

// EndDialog's results; DialogBoxParamW itself returns -1 when it fails.
constexpr INT_PTR kRun = 1;
constexpr INT_PTR kClosed = 2;

INT_PTR CALLBACK setupProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CheckRadioButton(dialog, IDC_RADIO16, IDC_RADIO32, IDC_RADIO32);
        CheckDlgButton(dialog, IDC_WINDOWED, BST_UNCHECKED);
        return TRUE; // the focus goes to the first tab stop, "Run Demo"
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            colorBits = IsDlgButtonChecked(dialog, IDC_RADIO32) == BST_CHECKED ? 32 : 16;
            windowFlags = IsDlgButtonChecked(dialog, IDC_WINDOWED) == BST_CHECKED ? 0 : WINDOW_FULLSCREEN;
            EndDialog(dialog, kRun);
            return TRUE;
        case IDCANCEL: // Escape: the dialog has no cancel, the key does nothing
            return TRUE;
        case IDC_RADIO16:
        case IDC_RADIO32:
            // The template puts the group box between the two buttons, which
            // splits them into two groups: each click clears the other here.
            if (HIWORD(wParam) == BN_CLICKED) CheckRadioButton(dialog, IDC_RADIO16, IDC_RADIO32, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: // the close box, Alt+F4
        EndDialog(dialog, kClosed);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int32_t runSetupDialog() {
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETUP), nullptr,
                                           setupProcedure, 0);
    if (result == kRun) return SETUP_RUN;
    if (result == kClosed) return SETUP_CANCELLED;
    std::fprintf(stderr, "plinthador: cannot open the setup dialog: %s\n", systemErrorText(GetLastError()).c_str());
    return SETUP_FAILED;
}
