// The phone's screen and the placement of the program's windows on it.
#include "platform/shell/shell.h"
#include "platform/ce/environment.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"
#include "platform/shell/phone_frame.h"
#include "platform/shell/screen_dpi.h"

#include <algorithm>
#include <string>

namespace {

// The fixed measures of one phone screen, in its own pixels.
struct Profile {
    LPCWSTR name;
    int width;
    int height;
    int dpi;
    int strip;  // taskbar and menu bar height
};

constexpr Profile kQvga{L"qvga", 240, 320, 96, 26};
constexpr Profile kVga{L"vga", 480, 640, 192, 52};

// The display's vertical dpi, or 0 when there is no screen DC; both callers take 0 as unknown and
// report no mismatch for it.
int DisplayDpi()
{
    HDC screenDc = GetDC(nullptr);
    if (screenDc == nullptr)
        return 0;
    const int dpi = GetDeviceCaps(screenDc, LOGPIXELSY);
    ReleaseDC(nullptr, screenDc);
    return dpi;
}

// An unset or unknown name gives qvga. Under Wine vga is taken as asked; elsewhere it is refused,
// with a report, when the display's dpi is known and ScreenDpiProblem objects to it.
Profile ChooseProfile()
{
    const std::optional<std::wstring> value = kivlode::ce::EnvironmentValue(L"KIVLODE_SCREEN");
    if (!value)
        return kQvga;
    if (_wcsicmp(value->c_str(), kQvga.name) == 0)
        return kQvga;
    if (_wcsicmp(value->c_str(), kVga.name) == 0) {
        if (kivlode::ce::RunningUnderWine())
            return kVga;
        const int displayDpi = DisplayDpi();
        const std::wstring problem = kivlode::shell::ScreenDpiProblem(kVga.name, kVga.dpi, displayDpi, false);
        if (displayDpi == 0 || problem.empty())
            return kVga;
        kivlode::ce::ReportProblem(L"shell", L"KIVLODE_SCREEN=vga: " + problem);
        return kQvga;
    }
    kivlode::ce::ReportProblem(L"shell", L"KIVLODE_SCREEN=\"" + kivlode::ce::Printable(*value) +
                                             L"\" is not a screen (qvga or vga); using qvga");
    return kQvga;
}

// The rectangles start at 0,0; ScreenAt moves them to where the screen is. The work area leaves
// out the taskbar only: on qvga it runs from 26 to 320, and whoever needs the menu bar's strip
// free subtracts menuBarHeight.
DEVICESCREEN MakeScreen(const Profile& profile)
{
    DEVICESCREEN screen{};
    screen.name = profile.name;
    screen.width = profile.width;
    screen.height = profile.height;
    screen.dpi = profile.dpi;
    screen.taskbarHeight = profile.strip;
    screen.menuBarHeight = profile.strip;
    screen.screen = RECT{0, 0, profile.width, profile.height};
    screen.workArea = RECT{0, profile.strip, profile.width, profile.height};
    return screen;
}

// The window property that keeps the procedure PlacementProc stands in front of.
constexpr wchar_t kOriginalProcProperty[] = L"kivLODE.Shell.OriginalProc";

// The profile moved to where the screen is now.
DEVICESCREEN ScreenAt(POINT origin)
{
    DEVICESCREEN screen = kivlode::shell::ScreenProfile();
    OffsetRect(&screen.screen, origin.x, origin.y);
    OffsetRect(&screen.workArea, origin.x, origin.y);
    return screen;
}

void PlaceOnWorkArea(HWND window)
{
    constexpr LONG frame = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    constexpr LONG exFrame = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME | WS_EX_STATICEDGE;
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~frame);
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) & ~exFrame);
    // The styles are changed first and SWP_FRAMECHANGED then has the window's frame worked out
    // anew; without it the old caption and borders would keep their room.
    const RECT& area = DeviceScreen().workArea;
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Sits in front of a placed window's procedure: once WM_NCCREATE is
// through the window goes onto the work area, so that WM_CREATE already sees
// it there (Wine resolves CW_USEDEFAULT before the CBT hook runs and ignores
// changes made there); and the window may always be as large as the device
// screen, even on a smaller display.
LRESULT CALLBACK PlacementProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto original = reinterpret_cast<WNDPROC>(GetPropW(window, kOriginalProcProperty));
    if (original == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    // The window's own procedure goes first: a window that refuses WM_NCCREATE is not placed, and
    // the size limits it sets for WM_GETMINMAXINFO are only ever raised below.
    LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        if (result) {
            if (!kivlode::shell::ScreenIsTheDesktop())
                kivlode::shell::PutOnFrame(window);
            PlaceOnWorkArea(window);
        }
        break;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const DEVICESCREEN& screen = DeviceScreen();
        limits->ptMaxTrackSize.x = std::max<LONG>(limits->ptMaxTrackSize.x, screen.width);
        limits->ptMaxTrackSize.y = std::max<LONG>(limits->ptMaxTrackSize.y, screen.height);
        break;
    }
    case WM_NCDESTROY:
        kivlode::shell::TakeOffFrame(window);
        // The old procedure is put back only while PlacementProc is still the outermost one; if
        // the window was subclassed again later, writing it here would cut that procedure out.
        if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(PlacementProc))
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(window, kOriginalProcProperty);
        break;
    }
    return result;
}

thread_local HHOOK windowHook = nullptr;

// Tells the phone frame of activations and puts PlacementProc in front of a new main window's
// procedure, in time for its WM_NCCREATE.
LRESULT CALLBACK WindowHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE)
        kivlode::shell::NoteActivation(reinterpret_cast<HWND>(wParam));
    if (code == HCBT_CREATEWND) {
        auto window = reinterpret_cast<HWND>(wParam);
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // Main windows are those that are neither child nor popup and have no parent or owner; the
        // frame, made while MakingFrame() holds, must not be placed on itself.
        bool overlapped = (create->style & (WS_CHILD | WS_POPUP)) == 0;
        if (overlapped && create->hwndParent == nullptr && !kivlode::shell::MakingFrame()) {
            LONG_PTR original = GetWindowLongPtrW(window, GWLP_WNDPROC);
            // The old procedure is stored before the swap, so PlacementProc finds it from its
            // first message on, and a failed SetPropW leaves the window unplaced but working.
            if (original != 0 && SetPropW(window, kOriginalProcProperty, reinterpret_cast<HANDLE>(original)))
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PlacementProc));
        }
    }
    return CallNextHookEx(windowHook, code, wParam, lParam);
}

void WarnOnDpiMismatch()
{
    const int displayDpi = DisplayDpi();
    const DEVICESCREEN& screen = DeviceScreen();
    const std::wstring problem =
        kivlode::shell::ScreenDpiProblem(screen.name, screen.dpi, displayDpi, kivlode::ce::RunningUnderWine());
    if (displayDpi != 0 && !problem.empty())
        kivlode::ce::ReportProblem(L"shell", problem);
}

}  // namespace

const DEVICESCREEN& kivlode::shell::ScreenProfile()
{
    // Chosen once per process, so an unusable KIVLODE_SCREEN is reported once and the profile
    // stays fixed; only its origin moves.
    static const DEVICESCREEN profile = MakeScreen(ChooseProfile());
    return profile;
}

const DEVICESCREEN& DeviceScreen()
{
    // Per thread: the screen moves with the frame while it is read.
    thread_local DEVICESCREEN screen;
    // The same object is refilled at each call, so a reference held from an earlier call on this
    // thread changes too. Copy the structure to keep one state of it.
    screen = ScreenAt(kivlode::shell::ScreenOrigin());
    return screen;
}

BOOL SHInitExtraControls()
{
    // The dpi check runs once per process, but the hook serves only the calling thread: a thread
    // whose windows are to be placed has to call this itself, before it creates them.
    static const bool checked = (WarnOnDpiMismatch(), true);
    (void)checked;
    if (windowHook == nullptr)
        windowHook = SetWindowsHookExW(WH_CBT, WindowHook, nullptr, GetCurrentThreadId());
    return windowHook != nullptr;
}
