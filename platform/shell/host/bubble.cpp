/*
 * Shows one notification as a topmost popup that does not take the activation, with its soft keys
 * in a separate bar that it owns. Create makes the windows and calls Show, which takes over the
 * record, lays out the text, rebuilds the keys and starts the drop from above the screen. A timer
 * then moves bubble and keys down until restingTop_ is reached. FollowScreen repeats the layout
 * for the screen's present place, and like Show it hides both windows while the screen is
 * minimized. A pressed key arrives as WM_COMMAND and goes to pressed_.
 */
#include "platform/shell/host/bubble.h"

#include "platform/shell/html_text.h"
#include "platform/shell/phone_frame.h"
#include "platform/shell/soft_key_bar.h"

#include <algorithm>

namespace kivlode::shell {

namespace {

constexpr wchar_t kClassName[] = L"kivLODE.NotificationBubble";
constexpr int kBodyId = 100;
constexpr UINT_PTR kDropTimer = 1;
constexpr UINT kDropStepMs = 20;
constexpr COLORREF kBodyColor = RGB(255, 255, 255);
constexpr COLORREF kTitleColor = RGB(214, 228, 246);
constexpr COLORREF kBorderColor = RGB(96, 112, 140);

// Turns a measure for 96 dpi into screen pixels: 24 stays 24 on qvga and becomes 48 on vga at 192
// dpi.
int Scaled(int pixelsAt96)
{
    return MulDiv(pixelsAt96, DeviceScreen().dpi, 96);
}

// Registers on the first call and keeps the outcome, so after a failure each later Create returns
// null too.
bool RegisterBubbleClass(WNDPROC proc)
{
    static const bool registered = RegisterLayerClass(kClassName, proc);
    return registered;
}

}  // namespace

std::unique_ptr<Bubble> Bubble::Create(const NotificationRecord& record, SoftKeyPressed pressed)
{
    if (!RegisterBubbleClass(Proc))
        return nullptr;
    std::unique_ptr<Bubble> bubble(new Bubble);
    bubble->pressed_ = pressed;
    bubble->titleFont_ = CreateShellFont(9, true);
    bubble->bodyFont_ = CreateShellFont(8, false);
    bubble->bodyBrush_ = CreateSolidBrush(kBodyColor);
    const DEVICESCREEN& screen = DeviceScreen();
    // The object travels as the creation parameter, and Proc sets window_ from it before this call
    // returns. The height of 40 is provisional; LayOut sets the real one.
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"",
                                  WS_POPUP | WS_CLIPCHILDREN, screen.screen.left, screen.workArea.top, screen.width,
                                  Scaled(40), nullptr, nullptr, LayerModule(), bubble.get());
    if (window == nullptr)
        return nullptr;
    // LayOut shifts the window by how far the work area's top has moved from this value, so it has
    // to be set before Show.
    bubble->restingTop_ = screen.workArea.top;
    bubble->body_ =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBodyId)), LayerModule(), nullptr);
    if (bubble->body_ == nullptr)
        return nullptr;
    SendMessageW(bubble->body_, WM_SETFONT, reinterpret_cast<WPARAM>(bubble->bodyFont_), FALSE);
    bubble->Show(record);
    return bubble;
}

Bubble::~Bubble()
{
    if (window_ != nullptr) {
        // Detached first, so that the messages DestroyWindow sends go to DefWindowProcW and no
        // longer reach an object being destroyed.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);  // and the soft key bar it owns
    }
    if (icon_ != nullptr)
        DestroyIcon(icon_);
    // The body draws with its font and brush, so they go only after the windows.
    DeleteObject(titleFont_);
    DeleteObject(bodyFont_);
    DeleteObject(bodyBrush_);
}

void Bubble::Show(const NotificationRecord& record)
{
    // Only a bubble not yet on view drops in. One hidden along with the screen is not new, and a
    // visible one is updated in place.
    bool first = !IsWindowVisible(window_) && !hiddenWithScreen_;
    record_ = record;
    if (icon_ != nullptr)
        DestroyIcon(icon_);
    icon_ = CreateIconFromPixels(record_.icon);
    SetWindowTextW(window_, record_.title.value_or(L"").c_str());
    SetWindowTextW(body_, HtmlToText(record_.html.value_or(L"")).c_str());
    LayOut();
    MakeSoftKeys();
    // Seconds become ticks: 5 gives now + 5000. The ull keeps the product in 64 bits; in 32 it
    // would wrap above 4294967 seconds. A duration of 0 is stored as 0, not as a time.
    expiresAt_ = record_.duration == 0 ? 0 : GetTickCount64() + 1000ull * record_.duration;

    if (CurrentScreenPresence() == ScreenPresence::Minimized) {
        HideWithScreen();
        return;
    }
    hiddenWithScreen_ = false;
    RECT rect;
    GetWindowRect(window_, &rect);
    int height = rect.bottom - rect.top;
    if (first) {
        // Drop in from above the screen.
        RECT above = rect;
        // Puts the bottom edge on the screen's top: with the screen at 0, a bubble 60 high at 26
        // moves by 0 - 60 - 26 = -86, to -60.
        OffsetRect(&above, 0, DeviceScreen().screen.top - height - rect.top);
        PlaceSoftKeys(above);
        SetWindowPos(window_, HWND_TOPMOST, above.left, above.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SetTimer(window_, kDropTimer, kDropStepMs, nullptr);
    } else {
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        InvalidateRect(window_, nullptr, TRUE);
    }
}

void Bubble::FollowScreen()
{
    if (CurrentScreenPresence() == ScreenPresence::Minimized) {
        HideWithScreen();
        return;
    }
    // The layout comes first, because the keys are placed by the bubble's new rectangle.
    LayOut();
    RECT rect;
    GetWindowRect(window_, &rect);
    PlaceSoftKeys(rect);
    if (hiddenWithScreen_) {
        hiddenWithScreen_ = false;
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        if (softKeys_ != nullptr)
            ShowWindow(softKeys_, SW_SHOWNOACTIVATE);
    }
}

// A bubble is shown on the screen only: minimized, the screen takes it and
// its keys off the desktop, as it does the program's windows.
void Bubble::HideWithScreen()
{
    hiddenWithScreen_ = true;
    ShowWindow(window_, SW_HIDE);
    if (softKeys_ != nullptr)
        ShowWindow(softKeys_, SW_HIDE);
}

void Bubble::LayOut()
{
    const DEVICESCREEN& screen = DeviceScreen();
    int margin = Scaled(4);
    titleHeight_ = Scaled(24);
    int width = screen.width;
    RECT text{0, 0, width - 2 * margin, 0};
    HDC dc = GetDC(body_);
    HGDIOBJ old = SelectObject(dc, bodyFont_);
    std::wstring body(static_cast<size_t>(GetWindowTextLengthW(body_)) + 1, L'\0');
    GetWindowTextW(body_, body.data(), static_cast<int>(body.size()));
    // DT_CALCRECT draws nothing and sets text.bottom to the height of the wrapped text. The font
    // is selected by hand because a DC from GetDC does not carry the control's own.
    DrawTextW(dc, body.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, old);
    ReleaseDC(body_, dc);
    // What is left between the title and the menu bar, on qvga 294 - 26 - 24 - 8 = 236 pixels;
    // text taller than that is cut off.
    int available = (screen.workArea.bottom - screen.workArea.top) - screen.menuBarHeight - titleHeight_ - 2 * margin;
    int bodyHeight = std::clamp<int>(text.bottom, 0, std::max(available, 0));
    // Repainted where it moves: a body that grows over the old bottom frame
    // line must not keep showing it.
    MoveWindow(body_, margin, titleHeight_ + margin, width - 2 * margin, bodyHeight, TRUE);
    // A bubble still dropping in keeps its way to go when the screen moves.
    RECT rect;
    GetWindowRect(window_, &rect);
    // Moved by the change, not set to the resting place: a bubble at -20 on its way to 26 goes to
    // 80 when the work area's top moves from 26 to 126.
    const int top = rect.top + (screen.workArea.top - restingTop_);
    restingTop_ = screen.workArea.top;
    SetWindowPos(window_, nullptr, screen.screen.left, top, width, titleHeight_ + bodyHeight + 2 * margin,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The menu bar's place on the screen; with no screen on the desktop to show
// it, right under the bubble, which would otherwise float apart from them.
RECT Bubble::SoftKeysRect(const RECT& bubble) const
{
    const DEVICESCREEN& screen = DeviceScreen();
    if (CurrentScreenPresence() != ScreenPresence::Closed)
        return RECT{screen.screen.left, screen.screen.bottom - screen.menuBarHeight, screen.screen.right,
                    screen.screen.bottom};
    return RECT{bubble.left, bubble.bottom, bubble.right, bubble.bottom + screen.menuBarHeight};
}

// Before the bubble moves to its place: whoever sees the bubble there sees
// its keys with it.
void Bubble::PlaceSoftKeys(const RECT& bubble)
{
    if (softKeys_ == nullptr)
        return;
    const RECT rect = SoftKeysRect(bubble);
    SetWindowPos(softKeys_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Bubble::MakeSoftKeys()
{
    // The bar is made anew for each record, as its titles and commands are fixed in the setup.
    if (softKeys_ != nullptr)
        DestroyWindow(softKeys_);
    RECT bubble;
    GetWindowRect(window_, &bubble);
    SoftKeyBarSetup setup;
    setup.owner = window_;
    setup.target = window_;
    setup.topmost = true;
    setup.rect = SoftKeysRect(bubble);
    bool any = false;
    for (int i = 0; i < NOTIF_NUM_SOFTKEYS; ++i) {
        const SoftKeyRecord& key = record_.softKeys[i];
        bool present = key.title.has_value() && !key.title->empty();
        any = any || present;
        // An absent key keeps its place, so the second key stays on the right.
        setup.keys.push_back(SoftKey{present ? *key.title : L"", static_cast<UINT>(i + 1), present});
    }
    // A record without a titled key still gets a button: the blank first place, filled by the
    // loop, becomes Hide with its own command.
    if (!any)
        setup.keys[0] = SoftKey{L"Hide", kHideCommand, true};
    softKeys_ = CreateSoftKeyBar(std::move(setup));
}

// Painted from the back to the front, the border last so that neither fill covers it.
// WS_CLIPCHILDREN keeps the fills off the body's text.
void Bubble::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, bodyBrush_);
    RECT band{0, 0, client.right, titleHeight_};
    HBRUSH title = CreateSolidBrush(kTitleColor);
    FillRect(dc, &band, title);
    DeleteObject(title);

    int margin = Scaled(4);
    int iconSide = Scaled(16);
    int textLeft = margin;
    if (icon_ != nullptr) {
        DrawIconEx(dc, margin, (titleHeight_ - iconSide) / 2, icon_, iconSide, iconSide, 0, nullptr, DI_NORMAL);
        // With an icon the title starts at 4 + 16 + 4 = 24 instead of 4, at 96 dpi.
        textLeft += iconSide + margin;
    }
    HGDIOBJ oldFont = SelectObject(dc, titleFont_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT titleText{textLeft, 0, client.right - margin, titleHeight_};
    DrawTextW(dc, record_.title.value_or(L"").c_str(), -1, &titleText,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);

    HBRUSH border = CreateSolidBrush(kBorderColor);
    FrameRect(dc, &client, border);
    DeleteObject(border);
    EndPaint(window_, &paint);
}

LRESULT CALLBACK Bubble::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages before WM_NCCREATE, and those after the destructor has cleared the pointer, find no
    // object and get the default handling.
    if (message == WM_NCCREATE) {
        auto* bubble = static_cast<Bubble*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        bubble->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bubble));
    }
    auto* bubble = reinterpret_cast<Bubble*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (bubble == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    return bubble->Handle(window, message, wParam, lParam);
}

LRESULT Bubble::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing it here as well would only flicker.
        return 1;
    case WM_CTLCOLORSTATIC:
        // The brush fills the control and the background colour lies behind its letters; both must
        // be kBodyColor, or the text would stand in boxes.
        SetBkColor(reinterpret_cast<HDC>(wParam), kBodyColor);
        return reinterpret_cast<LRESULT>(bodyBrush_);
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (wParam == kDropTimer) {
            RECT rect;
            GetWindowRect(window_, &rect);
            // A quarter of the height per tick, but at least 1 pixel so that the drop ends: 60
            // high, from -60 to 26, takes six ticks of 15, the last cut short by the min.
            int step = std::max<int>(1, (rect.bottom - rect.top) / 4);
            int top = std::min<int>(rect.top + step, restingTop_);
            RECT next = rect;
            OffsetRect(&next, 0, top - rect.top);
            PlaceSoftKeys(next);
            SetWindowPos(window_, nullptr, rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (top >= restingTop_)
                KillTimer(window_, kDropTimer);
        }
        return 0;
    case WM_COMMAND:
        // No member is used after this call; keep it so, since the handler is given the bubble
        // itself.
        if (pressed_ != nullptr)
            pressed_(this, LOWORD(wParam));
        return 0;
    case WM_DESTROY:
        // The keys' bar is destroyed along with its owner, so both handles are dropped here and
        // the destructor does not destroy the window again.
        window_ = nullptr;
        softKeys_ = nullptr;
        return 0;
    }
    // The procedure's own window: window_ is null from WM_DESTROY on, and WM_NCDESTROY still follows.
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kivlode::shell
