#include "platform/ce/ce.h"

#include <cstdint>

namespace {

constexpr std::uintptr_t kWithOwnedPopups = 1;

bool CanTakeActivation(HWND window)
{
    return window != nullptr && IsWindowVisible(window) && IsWindowEnabled(window);
}

// The pop-up of window that should be active: the one last active, else,
// while a modal pop-up keeps window disabled, the topmost one it owns.
HWND ActivePopup(HWND window)
{
    HWND last = GetLastActivePopup(window);
    if (last != window && CanTakeActivation(last)) {
        return last;
    }
    if (IsWindowEnabled(window)) {
        return window;
    }
    for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
        if (GetWindow(at, GW_OWNER) == window && CanTakeActivation(at)) {
            return at;
        }
    }
    return window;
}

// The end of the window's chain of owners. GA_ROOTOWNER follows GetParent,
// which names the owner of a pop-up only.
HWND OwnerAtTheTop(HWND window)
{
    for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
        window = owner;
    }
    return window;
}

}  // namespace

BOOL SetForegroundWindowCE(HWND handle)
{
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    if ((bits & kWithOwnedPopups) == 0) {
        return SetForegroundWindow(handle);
    }
    HWND window = reinterpret_cast<HWND>(bits & ~kWithOwnedPopups);
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A window that is itself owned (one placed on a frame) comes with what
    // owns it: a minimised owner hides it, and the owner left behind would
    // stay under whatever covers it.
    HWND root = OwnerAtTheTop(window);
    const bool rootMinimized = IsIconic(root) != FALSE;
    if (rootMinimized) {
        ShowWindow(root, SW_RESTORE);
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    }
    HWND popup = ActivePopup(window);
    // An owner cannot rise above the pop-ups it owns: the pop-up goes to
    // the top and the owner right below it. Activation alone does not
    // raise a window of another process.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // A restored owner has come to the front by being shown again.
    if (root != window && !rootMinimized) {
        SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, keep);
    }
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, keep);
    if (popup != window) {
        SetWindowPos(window, popup, 0, 0, 0, 0, keep);
    }
    return SetForegroundWindow(popup);
}
