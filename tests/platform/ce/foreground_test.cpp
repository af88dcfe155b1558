/*
 * Checks SetForegroundWindowCE on windows that belong to another process. A handle with its low
 * bit set must bring the window forward together with the pop-up it owns, restoring it if
 * minimised; a plain handle must act like the desktop call. The fixture starts a helper program,
 * finds its two windows and puts a window of this test in front of them. Each case then makes the
 * call and pumps messages until the foreground has changed. Windows that no longer exist are
 * tested without the fixture.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <limits>
#include <string>

#include "platform/ce/ce.h"
#include "tests/support/window_input.h"

namespace {

// The result is a request for SetForegroundWindowCE, not a handle that other window functions can
// use. A null window becomes 1, which is no longer null.
HWND WithOwnedPopups(HWND window)
{
    return reinterpret_cast<HWND>(reinterpret_cast<UINT_PTR>(window) | 1);
}

using kivlode_test::PumpFor;
using kivlode_test::PumpUntil;
using kivlode_test::WindowDescription;

// Position in the top-level z-order, 0 at the top; a window not in it is
// behind everything.
int ZOrder(HWND window)
{
    int index = 0;
    // A smaller index is nearer the front, so a window with a lower ZOrder lies over one with a
    // higher.
    for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT), ++index) {
        if (at == window) {
            return index;
        }
    }
    return std::numeric_limits<int>::max();
}

// The owner window and its modal pop-up, in a process of their own.
class OtherProcessWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id makes the title unique, so that the helper of another test process
        // running at the same time is not taken for this one.
        std::wstring command = L"owner_window.exe kivlode-ce-owner-" + std::to_wstring(GetCurrentProcessId());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write to its command line, hence the mutable buffer of the string.
        ASSERT_TRUE(CreateProcessW(OWNER_WINDOW_EXE, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process_))
            << "last error " << GetLastError();
        // Only the process handle is needed later, to end the helper.
        CloseHandle(process_.hThread);
        // The title is the part after the program's name, the text that the helper receives as its
        // argument.
        const std::wstring title = command.substr(command.find(L' ') + 1);
        // The helper needs time to show its windows, so both are looked up afresh on each try, for
        // up to 30 s.
        ASSERT_TRUE(PumpUntil(
            [&] {
                owner_ = FindWindowW(L"KivlodeCeOwner", title.c_str());
                popup_ = FindWindowExW(nullptr, nullptr, L"KivlodeCePopup", nullptr);
                // Goes through the windows of the pop-up class until one is owned by this helper's
                // window, since the class name alone would also match another helper's pop-up.
                while (popup_ != nullptr && GetWindow(popup_, GW_OWNER) != owner_) {
                    popup_ = FindWindowExW(nullptr, popup_, L"KivlodeCePopup", nullptr);
                }
                return owner_ != nullptr && popup_ != nullptr;
            },
            30000))
            << "the other process shows no windows";

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KivlodeCeOther";
        // When several cases run in one process, the class is still registered from the first and
        // this call fails; CreateWindowExW then uses the class that is there.
        RegisterClassW(&windowClass);
        mine_ = CreateWindowExW(0, L"KivlodeCeOther", L"mine", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 400,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(mine_, nullptr);
        SetForegroundWindow(mine_);
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == mine_; }))
            << "this test's window must start in front";
        // The display's own events for the new window come in late and
        // would raise it again in the middle of a case.
        PumpFor(300);
        // The cases look for a change of order, so the helper's window must start behind this one.
        ASSERT_LT(ZOrder(mine_), ZOrder(owner_));
    }

    // This runs even if SetUp stopped early, so each handle is tested before use.
    void TearDown() override
    {
        if (mine_ != nullptr) {
            DestroyWindow(mine_);
        }
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 0);
            // TerminateProcess returns before the process has ended. The wait lets its windows go
            // before the next case looks for new ones.
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
        }
    }

    // Zeroed so that TearDown can tell whether the helper was started.
    PROCESS_INFORMATION process_{};
    HWND owner_ = nullptr;
    HWND popup_ = nullptr;
    HWND mine_ = nullptr;
};

TEST_F(OtherProcessWindows, LowBitBringsOwnerAndItsPopupToTheFrontWithThePopupActive)
{
    EXPECT_TRUE(SetForegroundWindowCE(WithOwnedPopups(owner_))) << "last error " << GetLastError();
    // The change of foreground involves another process and may come after the call returns, so it
    // is waited for.
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == popup_; }))
        << "foreground " << GetForegroundWindow() << ", pop-up " << popup_;
    // Together these require the order pop-up, owner, this test's window, from front to back.
    EXPECT_LT(ZOrder(owner_), ZOrder(mine_));
    EXPECT_LT(ZOrder(popup_), ZOrder(owner_));
}

TEST_F(OtherProcessWindows, LowBitRestoresAMinimisedWindow)
{
    ShowWindow(owner_, SW_MINIMIZE);
    // Wait until the window is really minimised, or the case could pass without any restoring.
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(owner_) != FALSE; })) << "not minimised: " << WindowDescription(owner_);

    EXPECT_TRUE(SetForegroundWindowCE(WithOwnedPopups(owner_))) << "last error " << GetLastError();
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(owner_) && GetForegroundWindow() == popup_; }))
        << "owner " << (IsIconic(owner_) ? "still minimised" : "restored") << ", foreground "
        << WindowDescription(GetForegroundWindow()) << ", pop-up " << WindowDescription(popup_);
}

TEST_F(OtherProcessWindows, PlainHandleIsTheDesktopCall)
{
    // The pop-up's handle goes in without the low bit, so it alone is asked for.
    EXPECT_TRUE(SetForegroundWindowCE(popup_)) << "last error " << GetLastError();
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == popup_; }))
        << "foreground " << WindowDescription(GetForegroundWindow()) << ", pop-up " << WindowDescription(popup_);
}

TEST(SetForegroundWindowCE, LowBitOnAWindowThatIsGoneFails)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    DestroyWindow(window);
    // Clears the error left by earlier calls, so that the code checked below must come from this
    // one.
    SetLastError(0);
    EXPECT_FALSE(SetForegroundWindowCE(WithOwnedPopups(window))) << "took the destroyed " << window;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    SetLastError(0);
    // The value passed is 1, so a test for null only works once the low bit has been taken off.
    EXPECT_FALSE(SetForegroundWindowCE(WithOwnedPopups(nullptr))) << "took a null window with the low bit";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
