// Resource numbers shared by plinthador.rc and the code that uses them.
#pragma once

#define IDD_SETUP 101   // the setup dialog's template
#define IDC_RADIO16 1000 // "800x600  16 Bpp"
#define IDC_RADIO32 1001 // "800x600  32 Bpp"
#define IDC_WINDOWED 1002 // "Windowed"
// "Run Demo" is IDOK (1): the default push button that Return presses.
