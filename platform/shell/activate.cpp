// Activation and setting changes as the phone's shell handles them.
#include "platform/shell/shell.h"

namespace {

bool ValidInfo(const SHACTIVATEINFO* info)
{
    return info != nullptr && (info->cbSize == SHACTIVATEINFO_DEVICE_SIZE || info->cbSize == sizeof(SHACTIVATEINFO));
}

bool IsWithin(HWND window, HWND other)
{
    return other != nullptr && (other == window || IsChild(window, other));
}

}  // namespace

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD)
{
    if (!ValidInfo(info) || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        info->hwndLastFocus = IsWithin(window, focus) ? focus : nullptr;
        info->fActive = 0;
        return TRUE;
    }
    info->fActive = 1;
    // The window answers WM_ACTIVATE itself, so the focus that
    // DefWindowProc would give it is given here.
    bool minimized = HIWORD(wParam) != 0;
    if (!minimized) {
        HWND last = info->hwndLastFocus;
        SetFocus(IsWindow(last) && IsWithin(window, last) ? last : window);
    }
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM, LPARAM, SHACTIVATEINFO* info)
{
    if (!ValidInfo(info) || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
