// A Win32 console tool for the end-to-end tests: starts kivlode.exe with an
// exact command line, drives its window as a user would, and reads back what
// it left in the registry and on the screen. One command per run; results go
// to stdout, one "key value" line each.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "saverun/save_location_run.h"
#include "tests/support/window_input.h"

using namespace kivlode_test;

namespace {

constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";
const wchar_t* const TIME_VALUES[] = {L"TimeYear", L"TimeMonth", L"TimeDay", L"TimeHour", L"TimeMin", L"TimeSec"};

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"KIVLODE_EXE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "probe: set KIVLODE_EXE to kivlode.exe\n");
        ExitProcess(2);
    }
    return path;
}

struct Child {
    PROCESS_INFORMATION process{};
    bool started = false;
};

// The command line is the program's quoted path, then the arguments exactly
// as given: no quoting, blanks kept.
Child Start(const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + ProgramPath() + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Child child;
    child.started =
        CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child.process);
    return child;
}

// The shown guidance window of the process, or of any process for 0.
HWND FindMainWindow(DWORD processId)
{
    return ShownWindowOfProcess(L"KIVLODE", processId);
}

// Waits until the child shows its guidance window or ends.
HWND WaitForWindowOrExit(const Child& child, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
        if (HWND window = FindMainWindow(child.process.dwProcessId))
            return window;
        if (WaitForSingleObject(child.process.hProcess, 50) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

void PrintExit(const Child& child, DWORD timeoutMs)
{
    if (WaitForSingleObject(child.process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        std::printf("exit running\n");
        TerminateProcess(child.process.hProcess, 99);
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(child.process.hProcess, &code);
    std::printf("exit %lu\n", code);
}

// Start-up goes on after the window first shows (it is created visible,
// then fitted above its menu bar): wait until it keeps its place.
void WaitUntilSettled(HWND window)
{
    RECT last{};
    GetWindowRect(window, &last);
    int steady = 0;
    for (int i = 0; i < 100 && steady < 6; ++i) {
        Sleep(50);
        RECT now{};
        GetWindowRect(window, &now);
        steady = EqualRect(&now, &last) ? steady + 1 : 0;
        last = now;
    }
}

void PrintWindow(HWND window)
{
    RECT rect;
    RECT client;
    GetWindowRect(window, &rect);
    GetClientRect(window, &client);
    std::printf("window %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    std::printf("client %ld %ld\n", client.right, client.bottom);
    // The device screen's top-left: the frame's client area where the
    // window sits on one, else the desktop's.
    POINT screen{0, 0};
    if (HWND frame = GetWindow(window, GW_OWNER))
        ClientToScreen(frame, &screen);
    std::printf("screen %ld %ld\n", screen.x, screen.y);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    std::printf("pid %lu\n", owner);
}

// The guidance window, its menu bar, and its owner: the phone screen's
// frame where there is one; the X windows (Wine's whole-window property)
// for the X tools.
void PrintRectOf(const char* name, HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("%s %ld %ld %ld %ld\n", name, rect.left, rect.top, rect.right, rect.bottom);
    const auto x = reinterpret_cast<ULONG_PTR>(GetPropW(window, L"__wine_x11_whole_window"));
    std::printf("%s-x %llu\n", name, static_cast<unsigned long long>(x));
}

void PrintFrame(HWND window)
{
    PrintRectOf("guidance", window);
    for (HWND bar :
         TopLevelWindows(L"kivLODE.SoftKeyBar", [&](HWND bar) { return GetWindow(bar, GW_OWNER) == window; }))
        PrintRectOf("menubar", bar);
    HWND frame = GetWindow(window, GW_OWNER);
    if (frame == nullptr) {
        std::printf("frame none\n");
        return;
    }
    wchar_t className[64] = L"";
    wchar_t title[128] = L"";
    GetClassNameW(frame, className, 64);
    GetWindowTextW(frame, title, 128);
    std::printf("frame %ls|%ls\n", className, title);
    std::printf("frames %zu\n", TopLevelWindows(className).size());
    PrintRectOf("frame-window", frame);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    RECT client{};
    GetClientRect(frame, &client);
    std::printf("frame-client %ld %ld %ld %ld\n", origin.x, origin.y, origin.x + client.right,
                origin.y + client.bottom);
    const LONG style = GetWindowLongW(frame, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(frame, GWL_EXSTYLE);
    std::printf("frame-caption %d\n", (style & WS_CAPTION) == WS_CAPTION);
    std::printf("frame-closebox %d\n", (style & WS_SYSMENU) != 0);
    std::printf("frame-taskbar %d\n", GetWindow(frame, GW_OWNER) == nullptr && (exStyle & WS_EX_TOOLWINDOW) == 0);
    std::printf("frame-minimized %d\n", IsIconic(frame) != FALSE);
}

void PrintForeground()
{
    HWND foreground = GetForegroundWindow();
    wchar_t className[64] = L"";
    wchar_t title[128] = L"";
    if (foreground) {
        GetClassNameW(foreground, className, 64);
        GetWindowTextW(foreground, title, 128);
    }
    HWND owner = foreground ? GetWindow(foreground, GW_OWNER) : nullptr;
    wchar_t ownerClass[64] = L"-";
    if (owner)
        GetClassNameW(owner, ownerClass, 64);
    std::printf("foreground %ls|%ls|owner %ls\n", className, title, ownerClass);
}

// A real click on the left soft key ("Exit") of the window's menu bar.
bool ClickLeftSoftKey(HWND window)
{
    const std::vector<HWND> bars = TopLevelWindows(L"kivLODE.SoftKeyBar", [window](HWND bar) {
        return GetWindow(bar, GW_OWNER) == window && IsWindowVisible(bar);
    });
    if (bars.empty())
        return false;
    RECT rect;
    GetWindowRect(bars.front(), &rect);
    SetCursorPos(rect.left + (rect.right - rect.left) / 4, (rect.top + rect.bottom) / 2);
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &inputs[0], sizeof(INPUT));
    Sleep(100);
    SendInput(1, &inputs[1], sizeof(INPUT));
    return true;
}

// A window of the probe's own, to stand in front of kivLODE.
HWND MakeCover()
{
    HWND cover = CreateWindowExW(0, L"STATIC", L"probe cover", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 400,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    BringToFront(cover);
    return cover;
}

void PrintDestination()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::printf("key absent\n");
        return;
    }
    std::printf("key present\n");
    for (const wchar_t* name : TIME_VALUES) {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS)
            std::printf("%ls type %lu size %lu value %lu\n", name, type, size, value);
        else
            std::printf("%ls absent\n", name);
    }
    for (const wchar_t* name : {L"lat", L"long"}) {
        BYTE data[16]{};
        DWORD type = 0, size = sizeof data;
        if (RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS) {
            double value = 0;
            std::memcpy(&value, data, sizeof value);
            std::printf("%ls type %lu size %lu value %.17g\n", name, type, size, value);
        } else {
            std::printf("%ls absent\n", name);
        }
    }
    RegCloseKey(key);
}

// A recognisable record the program must leave alone or replace whole.
void WriteSentinelDestination()
{
    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const DWORD times[] = {1999, 12, 31, 23, 59, 58};
    for (int i = 0; i < 6; ++i)
        RegSetValueExW(key, TIME_VALUES[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&times[i]), sizeof(DWORD));
    const double lat = -12.25, lon = 130.5;
    RegSetValueExW(key, L"lat", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lat), 8);
    RegSetValueExW(key, L"long", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lon), 8);
    RegCloseKey(key);
}

// The client area as the screen shows it, as a 24-bit BMP.
bool CaptureClient(HWND window, const wchar_t* path)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int width = client.right, height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((width * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * height;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + imageSize;
    bool written = false;
    if (FILE* out = _wfopen(path, L"wb")) {
        written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                  std::fwrite(bits, 1, imageSize, out) == imageSize;
        std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return written;
}

// The save-location bubble as the shell layer keeps it for every process.
const wchar_t* const BUBBLE_KEY = L"Software\\kivLODE\\Shell\\Notifications\\{33765136-8CB9-449A-B099-43ED400AB8FC}\\1";

void PrintBubble()
{
    const wchar_t* key = BUBBLE_KEY;
    for (const wchar_t* name : {L"Title", L"HTML", L"SoftKey1"}) {
        wchar_t text[512];
        DWORD size = sizeof text;
        if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS)
            std::printf("%ls %ls\n", name, text);
        else
            std::printf("%ls absent\n", name);
    }
}

// Bubbles of the probe's own, posted as -GETLOC posts its recorded one:
// until dismissed, so that no duration runs out under the test.
constexpr CLSID PROBE_BUBBLE_CLASS = {0x5b0e7a51, 0x2c3d, 0x4f6e, {0x9a, 0x1b, 0x7c, 0x8d, 0x2e, 0x3f, 0x40, 0x51}};

LRESULT PostProbeBubble(DWORD id, LPCWSTR title)
{
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    data.dwID = id;
    data.npPriority = SHNP_INFORM;
    data.clsid = PROBE_BUBBLE_CLASS;
    data.pszTitle = title;
    data.pszHTML = L"<html><body>Latitude 47.1<br>Longitude 8.2</body></html>";
    data.rgskn[0].pszTitle = L"Dismiss";
    data.rgskn[0].skc.wpCmd = 100;
    return SHNotificationAdd(&data);
}

// Every bubble the host shows, by its title (a word), and its soft key bar:
// where they are, whether shown, and their X windows.
void PrintShownRect(const wchar_t* kind, const std::wstring& title, HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    const auto x = reinterpret_cast<ULONG_PTR>(GetPropW(window, L"__wine_x11_whole_window"));
    std::printf("%ls-%ls %ld %ld %ld %ld\n", kind, title.c_str(), rect.left, rect.top, rect.right, rect.bottom);
    std::printf("%ls-%ls-shown %d\n", kind, title.c_str(), IsWindowVisible(window) != FALSE);
    std::printf("%ls-%ls-x %llu\n", kind, title.c_str(), static_cast<unsigned long long>(x));
}

void PrintBubbles()
{
    for (HWND bubble : TopLevelWindows(L"kivLODE.NotificationBubble")) {
        const std::wstring title = WindowText(bubble);
        PrintShownRect(L"bubble", title, bubble);
        for (HWND keys :
             TopLevelWindows(L"kivLODE.SoftKeyBar", [&](HWND bar) { return GetWindow(bar, GW_OWNER) == bubble; }))
            PrintShownRect(L"keys", title, keys);
    }
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: probe run TIMEOUT_MS ARGS | wait-window TIMEOUT_MS | keys ctrl+q|ctrl+a | click-exit |\n"
                 "       second-start | foreground | capture FILE.bmp | destination |\n"
                 "       sentinel-destination | bubble | dismiss-bubble | close | close-frame | frame |\n"
                 "       post-bubble ID TITLE | remove-bubble ID | bubbles\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage();
    const std::wstring command = argv[1];

    if (command == L"run" && argc == 4) {
        // Start with these exact arguments; report the window if one comes up,
        // close it as a user would, and report the exit code.
        Child child = Start(argv[3]);
        if (!child.started) {
            std::printf("start failed %lu\n", GetLastError());
            return 1;
        }
        const DWORD timeout = _wtoi(argv[2]);
        if (HWND window = WaitForWindowOrExit(child, timeout)) {
            WaitUntilSettled(window);
            PrintWindow(window);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        PrintExit(child, timeout);
        return 0;
    }
    if (command == L"wait-window" && argc == 3) {
        // A guidance window of any process, shown within the time.
        const ULONGLONG deadline = GetTickCount64() + _wtoi(argv[2]);
        HWND window = nullptr;
        while (!(window = FindMainWindow(0)) && GetTickCount64() < deadline)
            Sleep(50);
        if (!window) {
            std::printf("no window\n");
            return 1;
        }
        WaitUntilSettled(window);
        PrintWindow(window);
        return 0;
    }
    if (command == L"keys" && argc == 3) {
        HWND window = FindMainWindow(0);
        if (!window) {
            std::printf("no window\n");
            return 1;
        }
        BringToFront(window);
        const std::wstring keys = argv[2];
        PressKeys({VK_CONTROL, static_cast<WORD>(keys == L"ctrl+a" ? 'A' : 'Q')});
        PumpFor(500);
        PrintForeground();
        return 0;
    }
    if (command == L"click-exit") {
        HWND window = FindMainWindow(0);
        if (!window) {
            std::printf("no window\n");
            return 1;
        }
        BringToFront(window);
        std::printf("%s\n", ClickLeftSoftKey(window) ? "clicked" : "no menu bar");
        return 0;
    }
    if (command == L"frame") {
        HWND window = FindMainWindow(0);
        if (!window) {
            std::printf("no window\n");
            return 1;
        }
        PrintFrame(window);
        return 0;
    }
    if (command == L"close") {
        HWND window = FindMainWindow(0);
        if (window)
            PostMessageW(window, WM_CLOSE, 0, 0);
        std::printf("%s\n", window ? "closed" : "no window");
        return 0;
    }
    if (command == L"close-frame") {
        // The taskbar's Close, which reaches the frame minimised as well.
        HWND frame = FindWindowW(L"kivLODE.Shell.Screen", nullptr);
        if (frame)
            PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        std::printf("%s\n", frame ? "closed" : "no frame");
        return 0;
    }
    if (command == L"second-start") {
        // Cover the first window, start again, and see what came to the front.
        HWND cover = MakeCover();
        PrintForeground();
        Child child = Start(L"");
        // The cover's thread must keep answering, as any live program
        // would, or it cannot be deactivated.
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (GetTickCount64() < deadline &&
               MsgWaitForMultipleObjects(1, &child.process.hProcess, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
        PrintExit(child, 0);
        PumpFor(500);
        PrintForeground();
        DestroyWindow(cover);
        return 0;
    }
    if (command == L"foreground") {
        PrintForeground();
        return 0;
    }
    if (command == L"capture" && argc == 3) {
        HWND window = FindMainWindow(0);
        if (!window || !CaptureClient(window, argv[2])) {
            std::printf("no capture\n");
            return 1;
        }
        PrintWindow(window);
        return 0;
    }
    if (command == L"destination") {
        PrintDestination();
        return 0;
    }
    if (command == L"bubble") {
        PrintBubble();
        return 0;
    }
    if (command == L"dismiss-bubble") {
        // A bubble on the screen would cover the menu bar of the next test.
        SHNotificationRemove(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID);
        const bool gone = PumpUntilNoneShown(L"kivLODE.NotificationBubble", 10000);
        std::printf("bubble %s\n", gone ? "gone" : "still shown");
        return gone ? 0 : 1;
    }
    if (command == L"post-bubble" && argc == 4) {
        const LRESULT result = PostProbeBubble(_wtoi(argv[2]), argv[3]);
        std::printf("posted 0x%08lx\n", static_cast<unsigned long>(result));
        return result == S_OK ? 0 : 1;
    }
    if (command == L"remove-bubble" && argc == 3) {
        const LRESULT result = SHNotificationRemove(&PROBE_BUBBLE_CLASS, _wtoi(argv[2]));
        std::printf("removed 0x%08lx\n", static_cast<unsigned long>(result));
        return result == S_OK ? 0 : 1;
    }
    if (command == L"bubbles") {
        PrintBubbles();
        return 0;
    }
    if (command == L"sentinel-destination") {
        // A bubble left by an earlier run must not pass for this run's.
        RegDeleteTreeW(HKEY_CURRENT_USER, BUBBLE_KEY);
        WriteSentinelDestination();
        PrintDestination();
        return 0;
    }
    return Usage();
}
