// Keeps Wine's desktop process (explorer.exe) up for a whole test run.
// Whichever process first makes a window starts it, and it inherits that
// process's standard output: were that a test, ctest would wait on the test's
// pipe until the desktop process ended, long after the test itself.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"kivLODE test desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    if (window == nullptr)
        return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
