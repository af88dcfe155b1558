// SHInitDialog: a dialog laid out as the phone's shell lays it out.
#include "platform/shell/shell.h"
#include "platform/shell/soft_key_bar.h"

#include <string>

namespace {

void RemoveFrame(HWND dialog)
{
    constexpr LONG frame = WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | DS_MODALFRAME;
    constexpr LONG exFrame = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
    SetWindowLongW(dialog, GWL_STYLE, GetWindowLongW(dialog, GWL_STYLE) & ~frame);
    SetWindowLongW(dialog, GWL_EXSTYLE, GetWindowLongW(dialog, GWL_EXSTYLE) & ~exFrame);
}

std::wstring TitleOf(HWND window)
{
    // GetWindowTextW writes a terminator too, so the buffer has one extra place; the resize then
    // cuts the string to the characters really copied.
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

}  // namespace

BOOL SHInitDialog(SHINITDLGINFO* info)
{
    if (info == nullptr || !IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HWND dialog = info->hDlg;
    DWORD flags = (info->dwMask & SHIDIM_FLAGS) != 0 ? info->dwFlags : 0;
    const DEVICESCREEN& screen = DeviceScreen();

    RECT area = screen.workArea;
    const bool sized = (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) != 0;
    // Full screen still ends above the menu bar, so that the bar (the
    // dialog's own, or the window's below it) stays in sight; only
    // SHIDIF_FULLSCREENNOMENUBAR takes the bar's place.
    if ((flags & SHIDIF_FULLSCREENNOMENUBAR) == 0)
        area.bottom -= screen.menuBarHeight;
    if (sized) {
        RemoveFrame(dialog);
        SetWindowPos(dialog, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    bool okButton = (flags & SHIDIF_DONEBUTTON) != 0 ||
                    (static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)) & WS_EX_CAPTIONOKBTN) != 0;
    bool ok = true;
    if (sized || okButton) {
        // The phone shows a dialog's title, and its OK button, in the
        // taskbar strip above it.
        kivlode::shell::SoftKeyBarSetup caption;
        caption.owner = dialog;
        caption.target = dialog;
        caption.caption = true;
        caption.title = TitleOf(dialog);
        caption.rect =
            RECT{screen.screen.left, screen.screen.top, screen.screen.right, screen.screen.top + screen.taskbarHeight};
        if (okButton)
            caption.keys.push_back(kivlode::shell::SoftKey{L"ok", IDOK});
        ok = kivlode::shell::CreateSoftKeyBar(std::move(caption)) != nullptr;
    }
    if ((flags & SHIDIF_EMPTYMENU) != 0) {
        SHMENUBARINFO bar{};
        bar.cbSize = sizeof(bar);
        bar.hwndParent = dialog;
        bar.dwFlags = SHCMBF_EMPTYBAR;
        ok = SHCreateMenuBar(&bar) && ok;
    }
    return ok;
}
