// A second process for the foreground tests: a top-level window with an
// owned pop-up that it shows modally, as the guidance window shows About.
// Usage: owner_window TITLE. Ends when the owner is closed, or after a minute.
#include <windows.h>

namespace {

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR title, int)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = L"KivlodeCeOwner";
    RegisterClassW(&windowClass);
    windowClass.lpszClassName = L"KivlodeCePopup";
    windowClass.lpfnWndProc = DefWindowProcW;
    RegisterClassW(&windowClass);

    HWND owner = CreateWindowExW(0, L"KivlodeCeOwner", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 300,
                                 nullptr, nullptr, instance, nullptr);
    HWND popup = CreateWindowExW(0, L"KivlodeCePopup", L"popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150, 150, 200, 150,
                                 owner, nullptr, instance, nullptr);
    EnableWindow(owner, FALSE);
    SetForegroundWindow(popup);

    SetTimer(nullptr, 0, 60000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER) {
            break;
        }
        DispatchMessageW(&message);
    }
    return 0;
}
