// The guidance window's messages and commands, its menu bar and its About
// dialog, driven by real input under a real X display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/resource.h"
#include "gps/gps_worker.h"
#include "platform/shell/shell.h"
#include "tests/ui/guidance_harness.h"
#include "tests/support/rect.h"
#include "tests/support/window_input.h"
#include "ui/guidance_window.h"

using namespace kivlode_test;

namespace {

constexpr int kNoQuit = -1;

// The program's loop, accelerators first, until WM_QUIT (its wParam) or the
// time is up (kNoQuit).
int RunMessageLoop(HACCEL accelerators, DWORD timeoutMs = 10000)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int>(message.wParam);
            }
            if (accelerators != nullptr && TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (GetTickCount() - start > timeoutMs) {
            return kNoQuit;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

bool Signalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// Waits, on any thread, until found() gives a window.
HWND WaitForWindow(const std::function<HWND()>& found, DWORD timeoutMs = 5000)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND window = found()) {
            return window;
        }
        if (GetTickCount() - start > timeoutMs) {
            return nullptr;
        }
        Sleep(20);
    }
}

HWND FindOwned(const wchar_t* className, HWND owner, const std::function<bool(HWND)>& wanted)
{
    const std::vector<HWND> found = TopLevelWindows(
        className, [&](HWND at) { return GetWindow(at, GW_OWNER) == owner && IsWindowVisible(at) && wanted(at); });
    return found.empty() ? nullptr : found.front();
}

HWND FindAboutDialog(HWND owner)
{
    return FindOwned(L"#32770", owner, [](HWND) { return true; });
}

std::wstring SoftKeyText(HWND bar, UINT command)
{
    wchar_t text[64] = L"";
    SendMessageW(bar, TB_GETBUTTONTEXTW, command, reinterpret_cast<LPARAM>(text));
    return text;
}

class MainWindow : public ::testing::Test {
protected:
    void Open(HINSTANCE resources = GetModuleHandleW(nullptr))
    {
        window_ = CreateGuidanceWindow(resources);
        ASSERT_NE(window_, nullptr);
        accelerators_ = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_ACCELERATORS));
        ASSERT_NE(accelerators_, nullptr);
    }

    void ExpectClosedAndStopped(int quitCode)
    {
        EXPECT_EQ(quitCode, 0);
        EXPECT_FALSE(IsWindow(window_)) << "still there: " << WindowDescription(window_);
        EXPECT_EQ(AppState.menuBar, nullptr);
        EXPECT_TRUE(Signalled(AppState.killEvent)) << "the worker is told to stop";
    }

    HWND window_ = nullptr;
    HACCEL accelerators_ = nullptr;
};

TEST_F(MainWindow, CreationBuildsMenuBarActivationRecordAndBackBuffer)
{
    Open();
    HWND bar = AppState.menuBar;
    ASSERT_TRUE(IsWindow(bar)) << "the menu bar: " << WindowDescription(bar);
    EXPECT_EQ(GetWindow(bar, GW_OWNER), window_);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_EQ(SoftKeyText(bar, IDM_EXIT), L"Exit");
    EXPECT_EQ(SoftKeyText(bar, IDM_HELP), L"Help");

    EXPECT_EQ(AppState.activateInfo.cbSize, 12u);

    // One pixel wider and taller than the client area at creation, before
    // start-up took the menu bar's height off the window.
    RECT client;
    RECT barRect;
    GetClientRect(window_, &client);
    GetWindowRect(bar, &barRect);
    BITMAP buffer{};
    ASSERT_TRUE(GetObjectW(AppState.backBuffer, sizeof buffer, &buffer))
        << "back buffer " << AppState.backBuffer << ", last error " << GetLastError();
    EXPECT_EQ(buffer.bmWidth, client.right + 1);
    EXPECT_EQ(buffer.bmHeight, client.bottom + (barRect.bottom - barRect.top) + 1);
    const RECT& workArea = DeviceScreen().workArea;
    EXPECT_EQ(buffer.bmWidth, workArea.right - workArea.left + 1);
    EXPECT_EQ(buffer.bmHeight, workArea.bottom - workArea.top + 1);
}

// A module without the menu bar record (nor the dialog or the icons).
TEST_F(MainWindow, WithoutMenuBarTheWindowStillWorks)
{
    Open(GetModuleHandleW(L"kernel32.dll"));
    EXPECT_EQ(AppState.menuBar, nullptr);
    EXPECT_NE(AppState.backBuffer, nullptr);
    EXPECT_TRUE(IsWindowVisible(window_)) << WindowDescription(window_);

    // No dialog template either: About shows nothing and returns at once.
    EXPECT_EQ(SendMessageW(window_, WM_COMMAND, IDM_HELP_ABOUT, 0), 0);
    EXPECT_EQ(FindAboutDialog(window_), nullptr);

    PressKeys({VK_CONTROL, 'Q'});
    ExpectClosedAndStopped(RunMessageLoop(accelerators_));
}

TEST_F(MainWindow, ExitCommandClosesTheWindowAndStopsTheWorker)
{
    Open();
    HWND bar = AppState.menuBar;
    EXPECT_EQ(SendMessageW(window_, WM_COMMAND, IDM_EXIT, 0), 0);
    EXPECT_FALSE(IsWindow(bar)) << "the menu bar is still there: " << WindowDescription(bar);
    ExpectClosedAndStopped(RunMessageLoop(accelerators_));
}

TEST_F(MainWindow, ExitKeyOfTheMenuBarEndsWithZero)
{
    Open();
    ASSERT_TRUE(ClickSoftKey(AppState.menuBar, 0))
        << "the Exit key never came under the pointer: " << WindowDescription(AppState.menuBar)
        << "; foreground: " << WindowDescription(GetForegroundWindow());
    ExpectClosedAndStopped(RunMessageLoop(accelerators_));
}

TEST_F(MainWindow, CtrlQEndsWithZero)
{
    Open();
    PressKeys({VK_CONTROL, 'Q'});
    ExpectClosedAndStopped(RunMessageLoop(accelerators_));
}

TEST_F(MainWindow, CloseFromTheSystemEndsTheSameWay)
{
    Open();
    PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    ExpectClosedAndStopped(RunMessageLoop(accelerators_));
}

// The real worker on the project's sample track, started as start-up does:
// Exit ends its thread.
TEST_F(MainWindow, ExitStopsTheRunningWorker)
{
    ASSERT_EQ(_wputenv_s(L"KIVLODE_GPS", L"file:" SAMPLE_TRACK), 0);
    Open();
    StartGpsWorker(nullptr);
    ASSERT_NE(AppState.workerThread, nullptr);
    // The worker repaints through this thread, so wait with the loop running.
    ASSERT_TRUE(PumpUntil([] { return Signalled(AppState.fixEvent); }, 20000)) << "no valid fix from the track";

    PressKeys({VK_CONTROL, 'Q'});
    EXPECT_EQ(RunMessageLoop(accelerators_), 0);
    EXPECT_FALSE(IsWindow(window_)) << "still there: " << WindowDescription(window_);
    // The worker takes the stop signal (the event resets as it wakes) and ends.
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 5000), WAIT_OBJECT_0) << "the worker still runs";
}

TEST_F(MainWindow, HelpCommandOfItsOwnChangesNothing)
{
    Open();
    EXPECT_EQ(SendMessageW(window_, WM_COMMAND, IDM_HELP, 0), 0);
    EXPECT_EQ(RunMessageLoop(accelerators_, 300), kNoQuit);
    EXPECT_TRUE(IsWindowVisible(window_)) << WindowDescription(window_);
    EXPECT_EQ(FindAboutDialog(window_), nullptr);
    EXPECT_FALSE(Signalled(AppState.killEvent)) << "Help told the worker to stop";
}

// What the window's thread takes from its queue, seen by a hook on that
// thread, so that a driver thread can wait until the thread has dealt with
// a key, or with everything that was posted to it before now.
class QueueWatch {
public:
    explicit QueueWatch(DWORD threadId)
    {
        watching_ = this;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, Taken, nullptr, threadId);
    }
    ~QueueWatch()
    {
        UnhookWindowsHookEx(hook_);
        watching_ = nullptr;
    }
    QueueWatch(const QueueWatch&) = delete;
    QueueWatch& operator=(const QueueWatch&) = delete;

    int EscapesTaken() const { return escapes_; }
    bool WaitForEscapes(int count, DWORD timeoutMs) const
    {
        return WaitFor([&] { return escapes_ >= count; }, timeoutMs);
    }
    // A marker posted behind whatever is queued: once the thread takes it,
    // it has handled the rest.
    bool Settle(HWND window, DWORD timeoutMs)
    {
        const int marker = ++posted_;
        if (!PostMessageW(window, WM_NULL, kMarker, marker))
            return false;
        return WaitFor([&] { return settled_ >= marker; }, timeoutMs);
    }

private:
    static constexpr WPARAM kMarker = 0x6B6C;

    static bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs)
    {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (!done()) {
            if (GetTickCount64() >= end)
                return false;
            Sleep(10);
        }
        return true;
    }

    static LRESULT CALLBACK Taken(int code, WPARAM removal, LPARAM lParam)
    {
        const MSG& message = *reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && removal == PM_REMOVE && watching_ != nullptr) {
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE)
                ++watching_->escapes_;
            if (message.message == WM_NULL && message.wParam == kMarker)
                watching_->settled_ = static_cast<int>(message.lParam);
        }
        return CallNextHookEx(nullptr, code, removal, lParam);
    }

    static inline QueueWatch* watching_ = nullptr;
    HHOOK hook_;
    std::atomic<int> escapes_{0};
    std::atomic<int> settled_{0};
    int posted_ = 0;
};

// What a driver thread saw of the About dialog while the window's thread
// ran the dialog's modal loop.
struct AboutObservations {
    HWND dialog = nullptr;
    std::wstring title;
    RECT rect{};
    RECT barRect{};
    bool barInSight = false;
    bool ownerDisabled = false;
    bool openAfterCancel = false;
    bool escapeTaken = false;
    bool openAfterEscape = false;
    bool closedByTheWayOut = false;
    bool ownerEnabledAfter = false;
};

class AboutDialog : public MainWindow {
protected:
    // Runs the window's loop while drive() works the dialog from another
    // thread; drive() ends by leaving the dialog, then Exit ends the loop.
    AboutObservations Drive(const std::function<void(AboutObservations&)>& open,
                            const std::function<void(HWND dialog)>& leave)
    {
        AboutObservations seen;
        QueueWatch queue(GetCurrentThreadId());
        std::thread driver([&] {
            open(seen);
            seen.dialog = WaitForWindow([&] { return FindAboutDialog(window_); });
            if (seen.dialog != nullptr) {
                seen.title = WindowText(seen.dialog);
                GetWindowRect(seen.dialog, &seen.rect);
                // Its empty bar, along the bottom of the screen, where a
                // click must reach it.
                const LONG screenBottom = DeviceScreen().screen.bottom;
                HWND bar = WaitForWindow([&] {
                    return FindOwned(L"kivLODE.SoftKeyBar", seen.dialog, [&](HWND candidate) {
                        RECT place{};
                        GetWindowRect(candidate, &place);
                        return place.bottom == screenBottom;
                    });
                });
                if (bar != nullptr) {
                    GetWindowRect(bar, &seen.barRect);
                    HWND there = WindowFromPoint(POINT{(seen.barRect.left + seen.barRect.right) / 2,
                                                       (seen.barRect.top + seen.barRect.bottom) / 2});
                    seen.barInSight = there == bar || IsChild(bar, there);
                }
                seen.ownerDisabled = !IsWindowEnabled(window_);

                // Handled when the call returns; what it may have posted is
                // handled once the marker behind it is.
                SendMessageW(seen.dialog, WM_COMMAND, IDCANCEL, 0);
                queue.Settle(window_, 10000);
                seen.openAfterCancel = IsWindowVisible(seen.dialog) != FALSE;
                SetForegroundWindow(seen.dialog);
                const int escapes = queue.EscapesTaken();
                PressKeys({VK_ESCAPE});
                seen.escapeTaken = queue.WaitForEscapes(escapes + 1, 10000);
                queue.Settle(window_, 10000);
                seen.openAfterEscape = IsWindowVisible(seen.dialog) != FALSE;

                leave(seen.dialog);
                seen.closedByTheWayOut =
                    WaitForWindow([&] { return IsWindow(seen.dialog) ? nullptr : window_; }) != nullptr;
                seen.ownerEnabledAfter = IsWindowEnabled(window_) != FALSE;
                if (IsWindow(seen.dialog)) {
                    EndDialog(seen.dialog, IDOK);
                }
            }
            PostMessageW(window_, WM_COMMAND, IDM_EXIT, 0);
        });
        const int quitCode = RunMessageLoop(accelerators_, 20000);
        driver.join();
        EXPECT_EQ(quitCode, 0);
        return seen;
    }

    void ExpectFullScreenAboutThatCancelLeavesOpen(const AboutObservations& seen)
    {
        ASSERT_NE(seen.dialog, nullptr) << "no About dialog opened";
        EXPECT_EQ(seen.title, L"About kivLODE");
        const DEVICESCREEN& screen = DeviceScreen();
        RECT aboveBar = screen.workArea;
        aboveBar.bottom -= screen.menuBarHeight;
        EXPECT_EQ(seen.rect, aboveBar) << "About fills the work area above its bar";
        EXPECT_EQ(seen.barRect, (RECT{aboveBar.left, aboveBar.bottom, aboveBar.right, screen.workArea.bottom}));
        EXPECT_TRUE(seen.barInSight) << "About covers its empty bar";
        EXPECT_TRUE(seen.ownerDisabled) << "About is modal";
        EXPECT_TRUE(seen.openAfterCancel) << "IDCANCEL leaves it open";
        EXPECT_TRUE(seen.escapeTaken) << "the Escape key never reached the window's thread";
        EXPECT_TRUE(seen.openAfterEscape) << "Escape leaves it open";
        EXPECT_TRUE(seen.closedByTheWayOut) << "About was still open 5 s after the way out";
        EXPECT_TRUE(seen.ownerEnabledAfter) << "the window stayed disabled after About";
    }
};

// The dialog's caption bar in the taskbar strip holds its one key, "ok";
// its empty menu bar holds none.
void ClickOk(HWND dialog)
{
    HWND caption = WaitForWindow([&] {
        return FindOwned(L"kivLODE.SoftKeyBar", dialog, [](HWND bar) { return SoftKeyText(bar, IDOK) == L"ok"; });
    });
    if (caption != nullptr) {
        ClickSoftKey(caption, 0);
    }
}

TEST_F(AboutDialog, CtrlAOpensItFullScreenAndItsOkKeyClosesIt)
{
    Open();
    const AboutObservations seen = Drive([](AboutObservations&) { PressKeys({VK_CONTROL, 'A'}); }, ClickOk);
    ExpectFullScreenAboutThatCancelLeavesOpen(seen);
}

TEST_F(AboutDialog, HelpMenuAboutOpensItAndACloseRequestClosesIt)
{
    Open();
    const AboutObservations seen = Drive(
        [&](AboutObservations&) {
            ClickSoftKey(AppState.menuBar, 1);
            // The popup's only item, "About".
            if (WaitForWindow([] { return FindWindowW(L"#32768", nullptr); }) != nullptr) {
                PressKeys({VK_DOWN});
                PressKeys({VK_RETURN});
            }
        },
        [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); });
    ExpectFullScreenAboutThatCancelLeavesOpen(seen);
}

TEST_F(AboutDialog, OkCommandClosesIt)
{
    Open();
    const AboutObservations seen =
        Drive([&](AboutObservations&) { PostMessageW(window_, WM_COMMAND, IDM_HELP_ABOUT, 0); },
              [](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDOK, 0); });
    ExpectFullScreenAboutThatCancelLeavesOpen(seen);
}

}  // namespace
