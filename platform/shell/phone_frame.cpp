// The phone's screen as a captioned window of the desktop.
#include "platform/shell/phone_frame.h"

#include "platform/ce/ce.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kivlode::shell {
namespace {

constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Posted to the frame when it is activated: activate the window on it.
constexpr UINT kHandOnActivation = WM_APP + 1;

// Posted to the frame when it is asked to the top of the z-order.
constexpr UINT kRaiseOnDisplay = WM_APP + 2;

// Marks a window that the frame hid as it was minimised.
constexpr wchar_t kHiddenWithFrame[] = L"kivLODE.Shell.HiddenWithFrame";

struct Frame {
    HWND window = nullptr;
    POINT origin{};             // where the windows on it were last put, restored
    int placed = 0;             // windows put on it and not yet taken off
    HWND lastActive = nullptr;  // the window on it that the keys go to
    bool minimized = false;
    bool raising = false;      // RaiseOnDisplay is at work
    HANDLE changed = nullptr;  // kScreenChangedEventName
};

// One frame per thread: the windows on it are the thread's.
thread_local Frame frame;
thread_local bool makingFrame = false;

POINT ClientOrigin(HWND window)
{
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

RECT FrameRectAt(POINT origin)
{
    const DEVICESCREEN& profile = ScreenProfile();
    RECT rect{origin.x, origin.y, origin.x + profile.width, origin.y + profile.height};
    AdjustWindowRectEx(&rect, kFrameStyle, FALSE, 0);
    return rect;
}

// A place the user can reach: both ends of the title bar are on a monitor.
bool CaptionVisible(POINT origin)
{
    const RECT rect = FrameRectAt(origin);
    const LONG y = rect.top + (origin.y - rect.top) / 2;
    const POINT ends[2] = {{rect.left + 8, y}, {rect.right - 8, y}};
    for (const POINT& end : ends) {
        if (MonitorFromPoint(end, MONITOR_DEFAULTTONULL) == nullptr)
            return false;
    }
    return true;
}

bool RememberedOrigin(POINT* origin)
{
    DWORD values[2] = {};
    const wchar_t* names[2] = {L"Left", L"Top"};
    for (int i = 0; i < 2; ++i) {
        DWORD type = 0;
        DWORD size = sizeof values[i];
        if (RegGetValueW(HKEY_CURRENT_USER, kFramePlaceKey, names[i], RRF_RT_REG_DWORD, &type, &values[i], &size) !=
            ERROR_SUCCESS)
            return false;
    }
    *origin =
        POINT{static_cast<LONG>(static_cast<int32_t>(values[0])), static_cast<LONG>(static_cast<int32_t>(values[1]))};
    return true;
}

void RememberOrigin(POINT origin)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kFramePlaceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const DWORD left = static_cast<DWORD>(origin.x);
    const DWORD top = static_cast<DWORD>(origin.y);
    RegSetValueExW(key, L"Left", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&left), sizeof left);
    RegSetValueExW(key, L"Top", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&top), sizeof top);
    RegCloseKey(key);
}

// The remembered place when its title bar can be reached, else the middle
// of the primary monitor's work area.
POINT OpeningOrigin()
{
    POINT origin{};
    if (RememberedOrigin(&origin) && CaptionVisible(origin))
        return origin;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT rect = FrameRectAt(POINT{0, 0});
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    const LONG left = work.left + std::max<LONG>(0, (work.right - work.left - width) / 2);
    const LONG top = work.top + std::max<LONG>(0, (work.bottom - work.top - height) / 2);
    return POINT{left - rect.left, top - rect.top};
}

bool OnFrame(HWND window)
{
    for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
        if (owner == frame.window)
            return true;
    }
    return false;
}

// The windows on the frame (and those they own: menu bar, dialogs) keep
// their places on the screen when the frame moves.
void MoveWindowsOnFrame()
{
    // A minimised frame hides what it owns; its place is its restored one.
    if (IsIconic(frame.window))
        return;
    const POINT origin = ClientOrigin(frame.window);
    const LONG dx = origin.x - frame.origin.x;
    const LONG dy = origin.y - frame.origin.y;
    frame.origin = origin;
    if (dx == 0 && dy == 0)
        return;
    POINT delta{dx, dy};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM delta) {
            const POINT* d = reinterpret_cast<const POINT*>(delta);
            RECT rect;
            if (OnFrame(window) && GetWindowRect(window, &rect))
                SetWindowPos(window, nullptr, rect.left + d->x, rect.top + d->y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&delta));
}

// Win32 hides only the windows that the frame owns itself, and only when
// minimised through its system menu; the windows that those own (the menu
// bar, a dialog's caption bar) would stay on the desktop.
void HideWindowsOnFrame()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            if (OnFrame(window) && IsWindowVisible(window) && SetPropW(window, kHiddenWithFrame, window))
                ShowWindow(window, SW_HIDE);
            return TRUE;
        },
        0);
}

void ShowWindowsHiddenWithFrame()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            if (RemovePropW(window, kHiddenWithFrame) != nullptr)
                ShowWindow(window, SW_SHOWNOACTIVATE);
            return TRUE;
        },
        0);
}

// Everything on the frame minimises and restores with it, however that is
// asked for: the window manager, the taskbar, ShowWindow from a second start.
void FollowMinimized()
{
    const bool minimized = IsIconic(frame.window) != FALSE;
    if (minimized == frame.minimized)
        return;
    frame.minimized = minimized;
    if (minimized)
        HideWindowsOnFrame();
    else
        ShowWindowsHiddenWithFrame();
}

// Wine restacks a window on the display only when no shown window is above
// it in the z-order, and the windows on the frame always are: raised by a
// second start, the frame would stay under whatever covers it there. For the
// moment of the raise they count as not shown (WM_SETREDRAW leaves them on
// the screen).
void RaiseOnDisplay()
{
    std::vector<HWND> shown;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM shown) {
            if (OnFrame(window) && IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(shown)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    for (HWND window : shown)
        SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    frame.raising = true;
    SetWindowPos(frame.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    frame.raising = false;
    for (HWND window : shown)
        SendMessageW(window, WM_SETREDRAW, TRUE, 0);
}

void TellScreenChanged(HANDLE changed)
{
    if (changed != nullptr)
        SetEvent(changed);
}

void CloseWindowsOnFrame()
{
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
            if (GetWindow(window, GW_OWNER) == frame.window)
                SendMessageW(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        0);
}

void PaintStrip(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const DEVICESCREEN& profile = ScreenProfile();
    RECT strip{0, 0, profile.width, profile.taskbarHeight};
    FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &paint);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WINDOWPOSCHANGED:
        if (window == frame.window) {
            FollowMinimized();
            MoveWindowsOnFrame();
            TellScreenChanged(frame.changed);
        }
        break;
    case WM_WINDOWPOSCHANGING: {
        // Only a raise as such, with no move, size or activation (as
        // SetForegroundWindowCE asks for it): restacked while the window
        // manager restores or moves it, the frame would jump.
        constexpr UINT kRaiseOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (window == frame.window && !frame.raising && !IsIconic(window) &&
            (position->flags & (kRaiseOnly | SWP_NOZORDER)) == kRaiseOnly && position->hwndInsertAfter == HWND_TOP)
            PostMessageW(window, kRaiseOnDisplay, 0, 0);
        break;
    }
    case kRaiseOnDisplay:
        if (window == frame.window && !IsIconic(window))
            RaiseOnDisplay();
        return 0;
    case WM_ACTIVATE:
        // The keys go to the program's window, as on the phone, where the
        // frame does not exist. The window manager activates the frame when
        // it opens, on a click on its title bar and on a restore. Handed on
        // once the activation is through: a restore shows the windows on the
        // frame only after it.
        if (LOWORD(wParam) != WA_INACTIVE && window == frame.window)
            PostMessageW(window, kHandOnActivation, 0, 0);
        break;
    case kHandOnActivation:
        if (GetActiveWindow() == window && window == frame.window) {
            HWND last = frame.lastActive;
            if (IsWindow(last) && OnFrame(last) && IsWindowVisible(last) && IsWindowEnabled(last))
                SetActiveWindow(last);
        }
        return 0;
    case WM_SYSCOMMAND:
        // Before DefWindowProc hides the windows it owns, so that they are
        // among those that come back with it.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && window == frame.window)
            HideWindowsOnFrame();
        break;
    case WM_CLOSE:
        // The close box is the program's Exit: its windows close as on the
        // phone's shell, and the frame goes with the last one.
        CloseWindowsOnFrame();
        return 0;
    case WM_PAINT:
        PaintStrip(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterFrameClass(HICON icon)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kFrameClass, &windowClass))
        return true;
    windowClass.lpfnWndProc = FrameProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kFrameClass;
    return RegisterClassExW(&windowClass) != 0;
}

HWND MakeFrame(HWND window)
{
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON));
    if (!RegisterFrameClass(icon))
        return nullptr;
    wchar_t title[100] = L"";
    GetWindowTextW(window, title, 100);
    const POINT origin = OpeningOrigin();
    const RECT rect = FrameRectAt(origin);
    makingFrame = true;
    HWND made = CreateWindowExW(0, kFrameClass, title, kFrameStyle, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    makingFrame = false;
    if (made == nullptr)
        return nullptr;
    if (icon != nullptr) {
        SendMessageW(made, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(made, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    frame.origin = ClientOrigin(made);
    ShowWindow(made, SW_SHOWNOACTIVATE);
    return made;
}

}  // namespace

bool ScreenIsTheDesktop()
{
    const DEVICESCREEN& profile = ScreenProfile();
    return GetSystemMetrics(SM_CXSCREEN) == profile.width && GetSystemMetrics(SM_CYSCREEN) == profile.height;
}

POINT ScreenOrigin()
{
    if (ScreenIsTheDesktop())
        return POINT{0, 0};
    if (frame.window != nullptr)
        return ClientOrigin(frame.window);
    if (HWND other = FindWindowW(kFrameClass, nullptr))
        return ClientOrigin(other);
    return OpeningOrigin();
}

ScreenPresence CurrentScreenPresence()
{
    if (ScreenIsTheDesktop())
        return ScreenPresence::Shown;
    HWND shown = frame.window != nullptr ? frame.window : FindWindowW(kFrameClass, nullptr);
    if (shown == nullptr)
        return ScreenPresence::Closed;
    return IsIconic(shown) ? ScreenPresence::Minimized : ScreenPresence::Shown;
}

void PutOnFrame(HWND window)
{
    if (frame.window == nullptr) {
        frame.window = MakeFrame(window);
        if (frame.window == nullptr)
            return;
        // Shown before it was the thread's frame: its own messages did not tell.
        frame.changed = CreateEventCE(nullptr, FALSE, FALSE, kScreenChangedEventName);
        TellScreenChanged(frame.changed);
    }
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame.window));
    ++frame.placed;
}

void TakeOffFrame(HWND window)
{
    if (frame.window == nullptr || GetWindow(window, GW_OWNER) != frame.window)
        return;
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, 0);
    if (frame.lastActive == window)
        frame.lastActive = nullptr;
    if (--frame.placed > 0)
        return;
    // Where the screen was last shown. A minimised frame's placement would
    // do on Wine, in screen coordinates, but not on Windows, where it is in
    // workspace coordinates, off by a taskbar at the top or left.
    HWND closing = frame.window;
    HANDLE changed = frame.changed;
    RememberOrigin(frame.origin);
    frame = Frame{};
    DestroyWindow(closing);
    TellScreenChanged(changed);
    if (changed != nullptr)
        CloseHandle(changed);
}

void NoteActivation(HWND window)
{
    if (frame.window != nullptr && OnFrame(window))
        frame.lastActive = window;
}

bool MakingFrame()
{
    return makingFrame;
}

}  // namespace kivlode::shell
