// The guidance start benchmark's anchor: a minimal window program that
// paints, in its first WM_PAINT, text where the guidance screen shows the
// current location, and nothing else. With "hidden" its window stays unseen
// and it only keeps the desktop it runs in up, for the warm starts.
#include <windows.h>

#include <cwchar>

namespace {

constexpr RECT kTextRect{125, 200, 235, 250};  // client coordinates, as the guidance screen's

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT rect = kTextRect;
        DrawTextW(dc, L"Current Location:\nTime: 12:0:0 UTC\nLat:47.250000\nLong:8.500000", -1, &rect, DT_LEFT);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int)
{
    const bool hidden = std::wcscmp(commandLine, L"hidden") == 0;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"kivLODE bench window";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"window program", WS_POPUP, 0, 26, 240, 268, nullptr,
                                  nullptr, instance, nullptr);
    if (!window)
        return 2;
    if (!hidden)
        ShowWindow(window, SW_SHOW);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
