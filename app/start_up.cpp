#include "app/start_up.h"

#include "app/resource.h"
#include "gps/app_state.h"
#include "gps/gps_worker.h"
#include "platform/ce/ce.h"
#include "platform/ce/report.h"
#include "platform/shell/shell.h"
#include "store/destination_store.h"
#include "ui/guidance_window.h"

#include <string>

namespace {

constexpr int TEXT_CAPACITY = 100;

}  // namespace

void FitAboveMenuBar(HWND window)
{
    RECT windowRect;
    RECT barRect;
    GetWindowRect(window, &windowRect);
    GetWindowRect(AppState.menuBar, &barRect);
    windowRect.bottom -= barRect.bottom - barRect.top;
    MoveWindow(window, windowRect.left, windowRect.top, windowRect.right - windowRect.left,
               windowRect.bottom - windowRect.top, FALSE);
}

ATOM RegisterMainClass(HINSTANCE instance, LPCWSTR className)
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KIVLODE));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass);
}

BOOL InitMainWindow(HINSTANCE instance, int showCommand)
{
    // First: window creation, the About command and the paint load their
    // resources through it.
    AppState.instance = instance;
    SHInitExtraControls();

    WCHAR title[TEXT_CAPACITY];
    WCHAR className[TEXT_CAPACITY];
    LoadStringW(instance, IDS_APP_TITLE, title, TEXT_CAPACITY);
    LoadStringW(instance, IDS_APP_CLASS, className, TEXT_CAPACITY);

    if (HWND running = FindWindowW(className, title)) {
        // The set low bit brings an open About dialog along with the window.
        SetForegroundWindowCE(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | 1));
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }

    if (!RegisterMainClass(instance, className))
        return FALSE;
    HWND window = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window)
        return FALSE;
    if (AppState.menuBar)
        FitAboveMenuBar(window);

    // The destination is in place before the worker can ask for a repaint,
    // and both events exist before it waits on them. The worker's device is
    // open before the first paint: a paint before it would judge the setting
    // afresh, opening a serial port that the device is opening too.
    LoadDestination();
    StartGpsWorker(GPS_FIX_EVENT_NAME);

    ShowWindow(window, showCommand);
    AppState.mainWindow = window;
    UpdateWindow(window);
    return TRUE;
}

void ReportNoWindow(DWORD error)
{
    // What Wine's no-driver windows leave: nothing to show them on.
    const bool noDisplay = error == ERROR_SUCCESS || error == ERROR_INVALID_WINDOW_HANDLE;
    std::wstring line = L"the guidance window could not be created";
    if (error != ERROR_SUCCESS)
        line += L": " + kivlode::ce::ErrorText(error);
    if (noDisplay)
        line += L"; is there a display?";
    kivlode::ce::ReportProblem(L"", line);
}

int RunMessageLoop(HACCEL accelerators)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        if (TranslateAcceleratorW(message.hwnd, accelerators, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
