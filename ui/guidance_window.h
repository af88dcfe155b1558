// The guidance window: its message handler, the About dialog's handler and
// the paint of the guidance screen.
#pragma once

#include <windows.h>

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the whole client area from AppState.destination and a copy of
// AppState.currentFix, composed in AppState.backBuffer and shown in one blit.
void PaintGuidance(HWND window);
