/*
 * Draws and runs bars of keys, either a menu bar or a caption bar with a title, as popup windows
 * that leave the focus where it is. CreateSoftKeyBar allocates a Bar and passes it to its window,
 * whose user data holds it from WM_NCCREATE until WM_NCDESTROY; BarProc looks it up there for each
 * message. LayOut sets the rectangles that painting and hit testing both read. Mouse clicks and
 * the F1/F2 hook meet in Press, which posts a WM_COMMAND to the target or runs the key's popup
 * menu first.
 */
#include "platform/shell/soft_key_bar.h"

#include "platform/shell/shell.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace kivlode::shell {

namespace {

constexpr wchar_t kClassName[] = L"kivLODE.SoftKeyBar";
constexpr COLORREF kBackground = RGB(36, 40, 52);
constexpr COLORREF kPressed = RGB(70, 110, 180);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr COLORREF kDisabledText = RGB(120, 124, 134);
constexpr COLORREF kSeparator = RGB(86, 90, 104);

// Posted to a bar to press one of its keys (wParam: the index).
constexpr UINT kPressKey = WM_APP + 0x100;

struct Bar {
    SoftKeyBarSetup setup;
    std::vector<RECT> keyRects;  // client coordinates
    RECT titleRect{};
    HFONT font = nullptr;
    // Index of the key drawn as pressed, -1 for none.
    int pressed = -1;
    bool ownedByWindow = false;  // set once CreateWindowExW has returned it

    ~Bar()
    {
        // The bar owns the menu. DestroyMenu takes submenus along, so popups that belong to it
        // need no call of their own.
        if (setup.menu != nullptr)
            DestroyMenu(setup.menu);
        if (font != nullptr)
            DeleteObject(font);
    }
};

Bar* BarOf(HWND window)
{
    return reinterpret_cast<Bar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void LayOut(HWND window, Bar& bar)
{
    RECT client;
    GetClientRect(window, &client);
    size_t count = bar.setup.keys.size();
    bar.keyRects.assign(count, RECT{});
    if (!bar.setup.caption) {
        // Menu bar: the keys share the width evenly, left to right.
        for (size_t i = 0; i < count; ++i) {
            // Multiplying before dividing leaves no gaps and ends the last key exactly at the
            // client edge: 100 pixels for three keys give 0-33, 33-66 and 66-100.
            bar.keyRects[i] = RECT{static_cast<LONG>(client.right * i / count), 0,
                                   static_cast<LONG>(client.right * (i + 1) / count), client.bottom};
        }
        return;
    }
    // Caption bar: keys as wide as their labels need, packed on the right;
    // the title takes what is left.
    HDC dc = GetDC(window);
    // Labels must be measured in the font that Paint draws them with, or the widths would not fit.
    HGDIOBJ old = SelectObject(dc, bar.font);
    int right = client.right;
    // Runs from the last key to the first; testing before the decrement ends the loop at 0
    // although i is unsigned.
    for (size_t i = count; i-- > 0;) {
        SIZE extent{};
        const std::wstring& label = bar.setup.keys[i].label;
        GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &extent);
        // Half a bar height of room on either side of the label, and at least two heights in all:
        // in a bar 24 high, a label of 30 gives 54 and one of 10 gives 48.
        int width = std::max<int>(extent.cx + client.bottom, 2 * client.bottom);
        bar.keyRects[i] = RECT{right - width, 0, right, client.bottom};
        right -= width;
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // The clamp keeps the rectangle from turning inside out when the keys use up the width: at
    // height 24 with right at -10, both edges are 6 and the title is empty.
    bar.titleRect = RECT{client.bottom / 4, 0, std::max<LONG>(right, client.bottom / 4), client.bottom};
}

// Composes the bar in a memory bitmap and copies it over in one step, so no half-drawn state
// shows. The target dc may come from BeginPaint or from the sender of WM_PRINTCLIENT.
void Paint(HWND window, Bar& bar, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    HDC memory = CreateCompatibleDC(dc);
    // Made from dc, not memory: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, bar.font);

    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(memory, &client, background);
    DeleteObject(background);
    SetBkMode(memory, TRANSPARENT);

    if (bar.setup.caption) {
        SetTextColor(memory, kText);
        DrawTextW(memory, bar.setup.title.c_str(), -1, &bar.titleRect,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    HPEN separator = CreatePen(PS_SOLID, 1, kSeparator);
    HGDIOBJ oldPen = SelectObject(memory, separator);
    for (size_t i = 0; i < bar.keyRects.size(); ++i) {
        const SoftKey& key = bar.setup.keys[i];
        RECT rect = bar.keyRects[i];
        if (static_cast<int>(i) == bar.pressed) {
            HBRUSH pressed = CreateSolidBrush(kPressed);
            FillRect(memory, &rect, pressed);
            DeleteObject(pressed);
        }
        // The line stands at a key's left edge. The first key of a menu bar needs none; in a
        // caption bar it parts the key from the title.
        if (i > 0 || bar.setup.caption) {
            MoveToEx(memory, rect.left, rect.top + client.bottom / 5, nullptr);
            LineTo(memory, rect.left, rect.bottom - client.bottom / 5);
        }
        SetTextColor(memory, key.enabled ? kText : kDisabledText);
        DrawTextW(memory, key.label.c_str(), -1, &rect,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // GDI objects must be selected out of the DC before they are deleted; the font is only put
    // back, as the Bar keeps it.
    SelectObject(memory, oldPen);
    DeleteObject(separator);

    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Returns -1 off the keys. PtInRect leaves out the right and bottom edges, so an edge shared by
// two keys belongs to the right one.
int KeyAt(const Bar& bar, POINT point)
{
    for (size_t i = 0; i < bar.keyRects.size(); ++i) {
        if (PtInRect(&bar.keyRects[i], point))
            return static_cast<int>(i);
    }
    return -1;
}

// Posted rather than sent, so the bar's own handler can return before the target acts on the
// command, even by destroying the bar.
void PostCommand(const Bar& bar, UINT command)
{
    PostMessageW(bar.setup.target, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void OpenPopup(HWND window, Bar& bar, int index)
{
    const RECT& rect = bar.keyRects[index];
    RECT client;
    GetClientRect(window, &client);
    // Above the key, flush with its outer edge.
    bool rightHalf = rect.left + rect.right > client.right;
    // With two keys on a bar 240 wide, the second has 120 + 240 > 240 and its menu is
    // right-aligned at 240; the first has 0 + 120 and is left-aligned at 0.
    POINT anchor{rightHalf ? rect.right : rect.left, 0};
    ClientToScreen(window, &anchor);
    UINT align = rightHalf ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    // Copied because the bar may be destroyed while the menu is open, after which it must not be
    // read.
    HWND target = bar.setup.target;
    // TPM_RETURNCMD hands back the chosen id instead of posting it; 0 means nothing was chosen.
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(bar.setup.keys[index].popup,
                                                     TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_LEFTBUTTON | align, anchor.x,
                                                     anchor.y, target, nullptr));
    if (chosen != 0)
        PostMessageW(target, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

void Press(HWND window, Bar& bar, int index)
{
    const SoftKey& key = bar.setup.keys[index];
    if (key.popup != nullptr) {
        bar.pressed = index;
        InvalidateRect(window, nullptr, FALSE);
        // Paints the pressed state now, before the call below blocks in the menu's own message
        // loop.
        UpdateWindow(window);
        OpenPopup(window, bar, index);
        // The menu's loop may have seen the bar destroyed.
        if (IsWindow(window) && BarOf(window) == &bar) {
            bar.pressed = -1;
            InvalidateRect(window, nullptr, FALSE);
        }
        return;
    }
    PostCommand(bar, key.command);
}

// Returns the label's length without its terminator, or -1 when no key has the command; the first
// match wins. A null buffer asks for the length alone, and a buffer needs room for one character
// more.
LRESULT ButtonText(const Bar& bar, UINT command, wchar_t* buffer)
{
    for (const SoftKey& key : bar.setup.keys) {
        if (key.command != command)
            continue;
        if (buffer != nullptr)
            lstrcpyW(buffer, key.label.c_str());
        return static_cast<LRESULT>(key.label.size());
    }
    return -1;
}

// The bar that CreateSoftKeyBar passed with the window, kept from
// WM_NCCREATE on; null before that.
Bar* AttachedBar(HWND window, UINT message, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* bar = static_cast<Bar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
    }
    return BarOf(window);
}

void Detach(HWND window, Bar* bar)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // If creation fails after WM_NCCREATE, this runs inside CreateWindowExW with the flag still
    // false, and CreateSoftKeyBar deletes the bar itself. The flag prevents a second delete.
    if (bar->ownedByWindow)
        delete bar;
}

POINT PointOf(LPARAM lParam)
{
    // The signed macros matter while the mouse is captured: left of the bar, a low word of 0xFFFB
    // must read as -5, not 65531.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

void OnPaint(HWND window, Bar& bar)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    Paint(window, bar, dc);
    EndPaint(window, &paint);
}

// A key acts when the button goes up on the key it went down on.
void OnButtonDown(HWND window, Bar& bar, POINT point)
{
    int index = KeyAt(bar, point);
    if (index >= 0 && bar.setup.keys[index].enabled) {
        bar.pressed = index;
        // With the capture, the button's release reaches the bar even when the pointer has left
        // it.
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
    }
}

void OnButtonUp(HWND window, Bar& bar, POINT point)
{
    int pressed = bar.pressed;
    int index = KeyAt(bar, point);
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; the local copy still
    // tells which key went down.
    bar.pressed = -1;
    if (GetCapture() == window)
        ReleaseCapture();
    InvalidateRect(window, nullptr, FALSE);
    // The first test is needed because a release off the keys with none pressed would compare -1
    // with -1.
    if (pressed >= 0 && pressed == index)
        Press(window, bar, index);
}

// A key with a popup stays pressed while its menu, which takes the
// capture, is open.
void OnCaptureChanged(HWND window, Bar& bar)
{
    if (bar.pressed >= 0 && bar.setup.keys[bar.pressed].popup == nullptr) {
        bar.pressed = -1;
        InvalidateRect(window, nullptr, FALSE);
    }
}

void PressIfEnabled(HWND window, Bar& bar, WPARAM index)
{
    // The hook posts an index without knowing the number of keys: F2 on a bar with one key arrives
    // as 1 and is ignored here.
    if (index < bar.setup.keys.size() && bar.setup.keys[index].enabled)
        Press(window, bar, static_cast<int>(index));
}

LRESULT ItemRect(const Bar& bar, WPARAM index, RECT* rect)
{
    if (index >= bar.keyRects.size() || rect == nullptr)
        return FALSE;
    *rect = bar.keyRects[index];
    return TRUE;
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Bar* bar = AttachedBar(window, message, lParam);
    if (bar == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);

    switch (message) {
    case WM_ACTIVATE:
        // Windows never activates a no-activate window by itself; Wine does,
        // when the active window goes. Active when it next moved, the bar
        // would be handed to the window manager, and Wine would lose its
        // place.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetActiveWindow(nullptr);
        return 0;
    case WM_SIZE:
        LayOut(window, *bar);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        OnPaint(window, *bar);
        return 0;
    case WM_PRINTCLIENT:
        Paint(window, *bar, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Paint covers the whole client area, so erasing first would only flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // Keys act for the window that owns the bar, which keeps the focus.
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        OnButtonDown(window, *bar, PointOf(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(window, *bar, PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(window, *bar);
        return 0;
    case kPressKey:
        PressIfEnabled(window, *bar, wParam);
        return 0;
    // The toolbar messages a test or a tool asks a bar about its keys.
    case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(bar->setup.keys.size());
    case TB_GETBUTTONTEXTW:
        return ButtonText(*bar, static_cast<UINT>(wParam), reinterpret_cast<wchar_t*>(lParam));
    case TB_GETITEMRECT:
        return ItemRect(*bar, wParam, reinterpret_cast<RECT*>(lParam));
    case WM_NCDESTROY:
        Detach(window, bar);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The shown menu bar, not a caption bar, of the active window of this
// thread; null when it has none.
HWND ActiveMenuBar()
{
    struct Search {
        HWND active;
        HWND bar;
    } search{GetActiveWindow(), nullptr};
    // With no active window, the search below would match a bar that has no owner.
    if (search.active == nullptr)
        return nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            Bar* bar = BarOf(window);
            wchar_t name[64];
            // Windows of other classes may keep anything in their user data, so the class name is
            // checked before bar is dereferenced.
            if (GetClassNameW(window, name, 64) && lstrcmpW(name, kClassName) == 0 && bar != nullptr &&
                !bar->setup.caption && bar->setup.owner == s->active && IsWindowVisible(window)) {
                s->bar = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.bar;
}

// F1 and F2 are the phone's soft keys: they press the first and second key
// of the menu bar of the active window.
thread_local HHOOK softKeyHook = nullptr;

LRESULT CALLBACK SoftKeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Bit 31 is set when the key goes up, bit 30 when it was already down. Only the first press
    // counts, not auto-repeat.
    bool pressed = (lParam & (1u << 31)) == 0;
    bool repeat = (lParam & (1 << 30)) != 0;
    if (code == HC_ACTION && pressed && !repeat && (wParam == VK_F1 || wParam == VK_F2)) {
        if (HWND bar = ActiveMenuBar()) {
            PostMessageW(bar, kPressKey, wParam == VK_F1 ? 0 : 1, 0);
            // Swallows the key so that the focused window does not act on it too; without a menu
            // bar it passes on as usual.
            return 1;
        }
    }
    return CallNextHookEx(softKeyHook, code, wParam, lParam);
}

bool RegisterBarClass()
{
    static const bool registered = RegisterLayerClass(kClassName, BarProc);
    return registered;
}

}  // namespace

HINSTANCE LayerModule()
{
    // The address of the module's DOS header is its instance handle, also when this code is linked
    // into a DLL, where GetModuleHandleW(nullptr) would name the program.
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

bool RegisterLayerClass(LPCWSTR className, WNDPROC proc)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = LayerModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    return RegisterClassW(&windowClass) != 0;
}

HFONT CreateShellFont(int points, bool bold)
{
    // A negative height asks for character height without internal leading: 9 points are 12 pixels
    // at 96 dpi and 24 at 192.
    return CreateFontW(-MulDiv(points, DeviceScreen().dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// Takes over setup.menu whatever the outcome: it is destroyed on failure, else with the window.
// Returns null on failure.
HWND CreateSoftKeyBar(SoftKeyBarSetup setup)
{
    if (!RegisterBarClass()) {
        if (setup.menu != nullptr)
            DestroyMenu(setup.menu);
        return nullptr;
    }
    auto* bar = new Bar;
    bar->setup = std::move(setup);
    // Made before the window, since a WM_SIZE during creation already lays out with it.
    bar->font = CreateShellFont(9, true);
    const RECT& rect = bar->setup.rect;
    DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | (bar->setup.topmost ? WS_EX_TOPMOST : 0);
    HWND window =
        CreateWindowExW(exStyle, kClassName, bar->setup.title.c_str(), WS_POPUP, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, bar->setup.owner, nullptr, LayerModule(), bar);
    if (window == nullptr) {
        delete bar;
        return nullptr;
    }
    bar->ownedByWindow = true;
    // One hook per thread, set with its first bar and shared by later ones; ActiveMenuBar finds
    // the right bar at each key press.
    if (softKeyHook == nullptr)
        softKeyHook = SetWindowsHookExW(WH_KEYBOARD, SoftKeyHook, nullptr, GetCurrentThreadId());
    LayOut(window, *bar);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return window;
}

}  // namespace kivlode::shell
