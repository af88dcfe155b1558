// SHHandleWMActivate keeps the focus where the user left it.
#include "platform/shell/shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace kivlode_test;

namespace {

// Shared by ShellProc, which hands it to the shell, and the focus test, which resets it and reads
// what the shell wrote there.
SHACTIVATEINFO activateInfo{};
int activations = 0;

LRESULT CALLBACK ShellProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        // As the program does: the shell handles it, nothing else does.
        SHHandleWMActivate(window, wParam, lParam, &activateInfo, 0);
        ++activations;
        // DefWindowProc would put the focus on the window itself and undo what the shell has just
        // restored.
        return 0;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(window, wParam, lParam, &activateInfo);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Makes a visible, unowned popup window. The x position keeps two of these 100-pixel windows from
// overlapping.
HWND MakeWindow(LPCWSTR className, WNDPROC proc, int x)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, className, WS_POPUP | WS_VISIBLE, x, 0, 100, 100, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

HWND MakeEdit(HWND parent, int y)
{
    return CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 5, y, 80, 20, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Waits up to 2 s for the activation, then pumps a little longer so that messages following it are
// handled too. A timeout is not reported here; the caller's checks on focus and record show it.
void Activate(HWND window)
{
    SetForegroundWindow(window);
    SetActiveWindow(window);
    PumpUntil([&] { return GetActiveWindow() == window; }, 2000);
    PumpFor(50);
}

TEST(ActivateTest, FocusGoesToTheWindowAndBackToTheControlTheUserLeft)
{
    activateInfo = SHACTIVATEINFO{};
    // The size has to be set before the window is made: showing it can already bring WM_ACTIVATE,
    // and the shell refuses a record of another size.
    activateInfo.cbSize = SHACTIVATEINFO_DEVICE_SIZE;
    HWND shellWindow = MakeWindow(L"ActivateTestShell", ShellProc, 0);
    HWND other = MakeWindow(L"ActivateTestOther", DefWindowProcW, 300);
    HWND first = MakeEdit(shellWindow, 5);
    HWND second = MakeEdit(shellWindow, 40);
    ASSERT_TRUE(shellWindow && other && first && second)
        << "windows made: " << shellWindow << ", " << other << ", edits " << first << ", " << second << "; last error "
        << GetLastError();

    Activate(shellWindow);
    EXPECT_EQ(GetActiveWindow(), shellWindow);
    EXPECT_EQ(GetFocus(), shellWindow) << "the focus DefWindowProc would have given";
    EXPECT_EQ(activateInfo.fActive, 1u);

    // The second edit is used so that a return to the first child cannot pass for a return to the
    // control the user left.
    SetFocus(second);
    Activate(other);
    EXPECT_EQ(activateInfo.fActive, 0u);
    EXPECT_EQ(activateInfo.hwndLastFocus, second);

    Activate(shellWindow);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(activateInfo.fActive, 1u);

    // A control that went away while the window was inactive.
    Activate(other);
    DestroyWindow(second);
    Activate(shellWindow);
    // The first edit still exists, yet the focus falls back to the window and not to a sibling of
    // the lost control.
    EXPECT_EQ(GetFocus(), shellWindow);

    DestroyWindow(other);
    DestroyWindow(shellWindow);
}

TEST(ActivateTest, RefusesARecordOfAnotherSize)
{
    // DefWindowProcW serves this window, so the record changes through the direct calls below and
    // not through a handler.
    HWND window = MakeWindow(L"ActivateTestSize", DefWindowProcW, 0);
    SHACTIVATEINFO info{};
    info.cbSize = 8;
    // Cleared before a call that should fail, so the code read afterwards cannot be left over from
    // an earlier one.
    SetLastError(0);
    EXPECT_FALSE(SHHandleWMActivate(window, WA_ACTIVE, 0, &info, 0)) << "taken with cbSize " << info.cbSize;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(info.fActive, 0u);
    SetLastError(0);
    EXPECT_FALSE(SHHandleWMActivate(window, WA_ACTIVE, 0, nullptr, 0)) << "taken without a record";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(SHHandleWMSettingChange(window, 0, 0, &info)) << "taken with cbSize " << info.cbSize;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Same record, same window: with the size alone changed, both calls succeed, so the size was
    // the reason for the refusals.
    info.cbSize = SHACTIVATEINFO_DEVICE_SIZE;
    EXPECT_TRUE(SHHandleWMSettingChange(window, 0, 0, &info))
        << "refused the device's size, last error " << GetLastError() << ", window " << WindowDescription(window);
    EXPECT_TRUE(SHHandleWMActivate(window, WA_ACTIVE, 0, &info, 0))
        << "refused the device's size, last error " << GetLastError() << ", window " << WindowDescription(window);
    EXPECT_EQ(info.fActive, 1u);
    DestroyWindow(window);
}

}  // namespace
