#include "app/resource.h"
#include "gps/app_state.h"
#include "gps/gps_worker.h"
#include "platform/shell/shell.h"
#include "ui/guidance_window.h"

namespace {

void CreateMenuBar(HWND window)
{
    SHMENUBARINFO menuBarInfo{};
    menuBarInfo.cbSize = SHMENUBARINFO_DEVICE_SIZE;
    menuBarInfo.hwndParent = window;
    menuBarInfo.nToolBarId = IDR_MENU;
    menuBarInfo.hInstRes = AppState.instance;
    AppState.menuBar = SHCreateMenuBar(&menuBarInfo) ? menuBarInfo.hwndMB : nullptr;
}

// Sized to the client area the window is created with, before start-up
// fits it above the menu bar, so it covers the smaller area that follows.
// A 32-bit DIB section, the screen's own pixel format: each paint selects
// it into a new memory DC, and Wine checks a device-dependent bitmap's
// depth against the screen's on every selection, through the display
// settings, at the cost of a quarter of the paint.
void CreateBackBuffer(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = client.right - client.left + 1;
    format.bmiHeader.biHeight = -(client.bottom - client.top + 1);  // rows top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    HDC windowDC = GetDC(window);
    void* pixels = nullptr;
    AppState.backBuffer = CreateDIBSection(windowDC, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ReleaseDC(window, windowDC);
}

void ShowAboutDialog(HWND window)
{
    HRSRC found = FindResourceW(AppState.instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG);
    if (found == nullptr) {
        return;
    }
    HGLOBAL loaded = LoadResource(AppState.instance, found);
    if (loaded == nullptr) {
        return;
    }
    DialogBoxIndirectParamW(AppState.instance, static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)), window, AboutDlgProc,
                            0);
}

void DestroyWindowParts()
{
    if (AppState.menuBar != nullptr) {
        DestroyWindow(AppState.menuBar);
        AppState.menuBar = nullptr;
    }
    StopGpsWorker();
    PostQuitMessage(0);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateMenuBar(window);
        AppState.activateInfo = SHACTIVATEINFO{};
        AppState.activateInfo.cbSize = SHACTIVATEINFO_DEVICE_SIZE;
        CreateBackBuffer(window);
        return 0;
    case WM_PAINT:
        PaintGuidance(window);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_EXIT:
            SendMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case IDM_HELP_ABOUT:
            ShowAboutDialog(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
    case WM_DESTROY:
        DestroyWindowParts();
        return 0;
    case WM_ACTIVATE:
        SHHandleWMActivate(window, wParam, lParam, &AppState.activateInfo, 0);
        return 0;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(window, wParam, lParam, &AppState.activateInfo);
        return 0;
    case WM_ERASEBKGND:
        // Every paint covers the whole client area; erasing would flash white.
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
