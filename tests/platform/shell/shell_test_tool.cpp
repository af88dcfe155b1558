// A separate process for the shell tests: posts, updates, removes and reads
// notifications, and reports the device screen and a program-like window.
//   post ID DURATION TITLE HTML [SOFTKEY FLAGS]
//   update ID TITLE HTML      (as the program's result update: icon, HTML,
//                              title, soft key 1 "Dismiss" command 100)
//   remove ID
//   get ID
//   screen                    (work area and window from the screen's
//                              top-left)
//   hold SECONDS MARKER       (a window for that long; MARKER is written
//                              once it is up)
#include "platform/shell/shell.h"
#include "test_support.h"

#include <cstdio>
#include <cwchar>
#include <shellapi.h>
#include <string>

using namespace kivlode_test;

namespace {

// Written by ProbeProc while CreateWindowExW runs and printed by Screen afterwards.
RECT createdClient{};

// Measures the client area at WM_CREATE, which arrives before CreateWindowExW returns, so the tool
// reports the size a program would see while it sets up its window.
LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
        GetClientRect(window, &createdClient);
    // WM_CREATE comes here too; the default answer of 0 lets the creation go on.
    return DefWindowProcW(window, message, wParam, lParam);
}

// The screen test searches for these lines as text, such as "work 0 26 240 320", so the order and
// the single spaces matter.
void PrintRect(const char* name, const RECT& rect)
{
    printf("%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right, rect.bottom);
}

// From the device screen's top-left.
void PrintRectOnScreen(const char* name, RECT rect)
{
    // With the device screen at 100, 50 on the desktop, a rectangle that starts at 100, 76 is
    // printed as starting at 0, 26.
    OffsetRect(&rect, -DeviceScreen().screen.left, -DeviceScreen().screen.top);
    PrintRect(name, rect);
}

int Screen()
{
    SHInitExtraControls();
    const DEVICESCREEN& screen = DeviceScreen();
    printf("profile %ls %d %d %d %d %d\n", screen.name, screen.width, screen.height, screen.dpi, screen.taskbarHeight,
           screen.menuBarHeight);
    // Stays in desktop coordinates, as the origin that the work and window lines are measured
    // from.
    PrintRect("screen", screen.screen);
    PrintRectOnScreen("work", screen.workArea);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ShellTestProbe";
    RegisterClassW(&windowClass);
    // WS_OVERLAPPED is 0, so WS_VISIBLE alone asks for an overlapped window, which Windows gives a
    // caption by default. Position and size are left open too, so the lines below show what was
    // chosen for the window.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"probe", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr)
        return 2;
    RECT rect;
    GetWindowRect(window, &rect);
    PrintRectOnScreen("window", rect);
    PrintRect("created-client", createdClient);
    printf("style %08lx\n", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)));
    DestroyWindow(window);
    return 0;
}

// The soft key's title and flags count only as a pair: with 7 arguments a lone title is ignored,
// and from 8 on both are used. The exit code is 0 only when the result is S_OK, 1 for other
// results and 2 for too few arguments.
int Post(int argc, wchar_t** argv)
{
    if (argc < 6)
        return 2;
    SHNOTIFICATIONDATA data = BlankNotification(static_cast<DWORD>(_wtoi(argv[2])));
    data.npPriority = SHNP_INFORM;
    data.csDuration = static_cast<DWORD>(_wtoi(argv[3]));
    data.hicon = CreateToolIcon();
    data.pszTitle = argv[4];
    data.pszHTML = argv[5];
    if (argc >= 8) {
        data.rgskn[0].pszTitle = argv[6];
        data.rgskn[0].skc.wpCmd = 100;
        data.rgskn[0].skc.grfFlags = static_cast<DWORD>(_wtoi(argv[7]));
    }
    // The sink window's handle comes as hexadecimal text. Window handles are valid across
    // processes, so a caller can pass one of its own.
    if (argc >= 9)
        data.hwndSink = reinterpret_cast<HWND>(static_cast<INT_PTR>(_wcstoi64(argv[8], nullptr, 16)));
    LRESULT result = SHNotificationAdd(&data);
    printf("add %08lx\n", static_cast<unsigned long>(result));
    return result == S_OK ? 0 : 1;
}

int Update(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    // The id stays 0 here: the one from the command line goes only to the fetch, and the update
    // works on the data which that call was given to fill.
    SHNOTIFICATIONDATA data = BlankNotification(0);
    LRESULT fetched = SHNotificationGetData(&kTestClsid, static_cast<DWORD>(_wtoi(argv[2])), &data);
    printf("get %08lx\n", static_cast<unsigned long>(fetched));
    data.pszTitle = argv[3];
    data.pszHTML = argv[4];
    data.hicon = CreateToolIcon();
    data.rgskn[0].pszTitle = L"Dismiss";
    data.rgskn[0].skc.wpCmd = 100;
    // The mask names the parts set above, each of which needs its flag. The exit code follows this
    // result alone; the fetch's result is only printed.
    LRESULT result =
        SHNotificationUpdate(SHNUM_ICON | SHNUM_HTML | SHNUM_TITLE | SHNUM_SOFTKEYS | SHNUM_SOFTKEYCMDS, &data);
    printf("update %08lx\n", static_cast<unsigned long>(result));
    return result == S_OK ? 0 : 1;
}

int Remove(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    LRESULT result = SHNotificationRemove(&kTestClsid, static_cast<DWORD>(_wtoi(argv[2])));
    printf("remove %08lx\n", static_cast<unsigned long>(result));
    return result == S_OK ? 0 : 1;
}

int Get(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    SHNOTIFICATIONDATA data = BlankNotification(0);
    LRESULT result = SHNotificationGetData(&kTestClsid, static_cast<DWORD>(_wtoi(argv[2])), &data);
    printf("get %08lx\n", static_cast<unsigned long>(result));
    if (result != S_OK)
        return 1;
    // %ls has no defined result for a null pointer, so a missing text is printed as (none).
    printf("title %ls\nhtml %ls\nduration %lu\nsoftkey1 %ls\n", data.pszTitle ? data.pszTitle : L"(none)",
           data.pszHTML ? data.pszHTML : L"(none)", static_cast<unsigned long>(data.csDuration),
           data.rgskn[0].pszTitle ? data.rgskn[0].pszTitle : L"(none)");
    return 0;
}

int Hold(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    // Without WS_VISIBLE this 1 by 1 popup never shows, but it is still a top-level window of this
    // process.
    HWND window = CreateWindowExW(0, L"STATIC", L"hold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return 1;
    // The marker's existence is the signal and it stays empty, so it must not be created before
    // the window. It is closed at once because share mode 0 keeps others from opening it
    // meanwhile.
    HANDLE marker = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
    // The argument is in seconds, so 2 sleeps for 2000 ms. The thread handles no messages during
    // that time.
    Sleep(1000 * static_cast<DWORD>(_wtoi(argv[2])));
    DestroyWindow(window);
    return 0;
}

}  // namespace

int wmain()
{
    int argc = 0;
    // The commands put pointers into this array straight into the notification data, so it has to
    // outlive them; it is kept until the process ends.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2)
        return 2;
    std::wstring command = argv[1];
    // Remains 2, the code for wrong usage, when no command name matches.
    int code = 2;
    if (command == L"screen")
        code = Screen();
    else if (command == L"post")
        code = Post(argc, argv);
    else if (command == L"update")
        code = Update(argc, argv);
    else if (command == L"remove")
        code = Remove(argc, argv);
    else if (command == L"get")
        code = Get(argc, argv);
    else if (command == L"hold")
        code = Hold(argc, argv);
    fflush(stdout);
    return code;
}
