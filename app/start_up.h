// Guidance-mode start-up and the message loop of the user-interface thread.
#pragma once

#include <windows.h>

// Brings up the single guidance window with the stored destination and a
// running GPS worker. FALSE when the program is to end at once: a guidance
// window was already open (it is brought to the front instead; the last
// error is then ERROR_ALREADY_EXISTS), or the class or the window could not
// be made (the last error says why).
BOOL InitMainWindow(HINSTANCE instance, int showCommand);

// The exit code of a guidance start whose window could not be made; 0 and
// 1 are a guidance window's and a save-location run's.
inline constexpr int EXIT_NO_WINDOW = 2;

// Says on standard error that the guidance window could not be made, and
// why (the system's text of error).
void ReportNoWindow(DWORD error);

// Registers the guidance window's class; 0 on failure.
ATOM RegisterMainClass(HINSTANCE instance, LPCWSTR className);

// The menu bar covers the bottom of the window as created: shortens the
// window by the bar's height so that it ends where the bar begins.
void FitAboveMenuBar(HWND window);

// Runs until WM_QUIT, offering every message to the accelerators first;
// returns the quit message's wParam.
int RunMessageLoop(HACCEL accelerators);
