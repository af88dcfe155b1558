#include "platform/ce/ce.h"

#include <cstdint>

namespace {

constexpr std::uintptr_t kWithOwnedPopups = 1;

}  // namespace

BOOL SetForegroundWindowCE(HWND handle)
{
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    if ((bits & kWithOwnedPopups) == 0) {
        return SetForegroundWindow(handle);
    }
    HWND window = reinterpret_cast<HWND>(bits & ~kWithOwnedPopups);
    if (!IsWindow(window)) {
        return FALSE;
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    }
    // Raising the owner raises the pop-ups it owns along with it; the one
    // that had the activation last gets it back, as it would on CE.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND popup = GetLastActivePopup(window);
    if (popup == nullptr || !IsWindowVisible(popup) || !IsWindowEnabled(popup)) {
        popup = window;
    }
    return SetForegroundWindow(popup);
}
