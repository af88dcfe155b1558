// Guidance start-up inside the test process: what InitMainWindow leaves in
// AppState, the single-instance rule against a real second kivlode.exe, and
// the message loop's accelerators.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>

#include "app/resource.h"
#include "app/start_up.h"
#include "gps/app_state.h"
#include "platform/shell/shell.h"
#include "tests/support/window_input.h"

using namespace kivlode_test;

namespace {

// The tests call InitMainWindow and RunMessageLoop on the test's own thread and check the results
// through the global AppState, which they all share. A destination reaches it by way of the
// registry: WriteDestination stores the values, and a start is expected to leave them in
// AppState.destination. StartProgram and StopProgram run a real second process for the
// single-instance case. That last test expects null handles and no window class, so it relies on a
// process where no earlier start has left them set.
constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";

int CountOwnThreads()
{
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // pick out this process's own threads.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize is filled in beforehand.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// A loop that never ends would hang the test: a thread timer ends it with
// a code no window sends.
constexpr int WATCHDOG_EXIT = 77;
void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD)
{
    // A thread timer's callback runs on the thread that set it, while that thread dispatches
    // messages, so the quit lands in the queue of the loop under test. The tests expect 0, so 77
    // fails them.
    PostQuitMessage(WATCHDOG_EXIT);
}

// Owns the process and thread handles until StopProgram closes them. A null window means the
// process did not start or showed no window in time.
struct RunningProgram {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
};

RunningProgram StartProgram()
{
    // CreateProcessW may write into its command line, so it gets a modifiable buffer. The quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = L"\"" KIVLODE_EXE_PATH L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    RunningProgram program;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &program.process))
        return program;
    // Polls for about 20 seconds at most (400 times 50 ms) and stops at the first window found.
    for (int i = 0; i < 400 && !program.window; ++i) {
        Sleep(50);
        program.window = ShownWindowOfProcess(L"KIVLODE", program.process.dwProcessId);
    }
    return program;
}

DWORD StopProgram(RunningProgram& program)
{
    // 999 remains if no exit code can be read, and 998 is given to a process that outlasts the
    // wait, so neither passes for a clean 0.
    DWORD code = 999;
    if (program.window)
        PostMessageW(program.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(program.process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(program.process.hProcess, 998);
    GetExitCodeProcess(program.process.hProcess, &code);
    CloseHandle(program.process.hThread);
    CloseHandle(program.process.hProcess);
    return code;
}

// Returns void because ASSERT_EQ needs it; a failure there leaves this helper, not the calling
// test.
void WriteDestination(const DWORD (&times)[6], double lat, double lon)
{
    HKEY key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const wchar_t* names[6] = {L"TimeYear", L"TimeMonth", L"TimeDay", L"TimeHour", L"TimeMin", L"TimeSec"};
    for (int i = 0; i < 6; ++i)
        RegSetValueExW(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&times[i]), 4);
    // The coordinates are stored as the raw 8 bytes of each double, with no rounding through text,
    // so the test can compare them exactly.
    RegSetValueExW(key, L"lat", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lat), 8);
    RegSetValueExW(key, L"long", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&lon), 8);
    RegCloseKey(key);
}

// The guidance window as the program starts it, in front, with no receiver
// to read; null when the start fails.
HWND StartGuidanceInFront()
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"gpsd://127.0.0.1:9");
    if (!InitMainWindow(GetModuleHandleW(nullptr), SW_SHOWNORMAL))
        return nullptr;
    // Keyboard input goes to the foreground window, so the accelerator tests need this one in
    // front.
    BringToFront(AppState.mainWindow);
    return AppState.mainWindow;
}

}  // namespace

TEST(GuidanceStartUp, WindowAboveMenuBarWithDestinationAndRunningWorker)
{
    // All six numbers differ, so two fields read in the wrong order would show.
    const DWORD times[6] = {2023, 7, 14, 9, 5, 3};
    WriteDestination(times, 45.123456, -73.5);
    // No receiver: the worker must run (and wait) all the same.
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"gpsd://127.0.0.1:9");

    HINSTANCE instance = GetModuleHandleW(nullptr);
    ASSERT_TRUE(InitMainWindow(instance, SW_SHOWNORMAL)) << "last error " << GetLastError();

    HWND window = AppState.mainWindow;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(AppState.instance, instance);
    wchar_t text[32];
    ASSERT_TRUE(GetClassNameW(window, text, 32)) << "window " << window << ", last error " << GetLastError();
    EXPECT_STREQ(text, L"KIVLODE");
    GetWindowTextW(window, text, 32);
    EXPECT_STREQ(text, L"kivLODE");
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_CHILD | WS_POPUP), 0);
    EXPECT_TRUE(IsWindowVisible(window)) << WindowDescription(window);

    // The window ends where the menu bar begins.
    ASSERT_NE(AppState.menuBar, nullptr);
    RECT windowRect, barRect;
    GetWindowRect(window, &windowRect);
    GetWindowRect(AppState.menuBar, &barRect);
    // A RECT's bottom is exclusive, so equal values mean the two windows touch with neither gap
    // nor overlap.
    EXPECT_EQ(windowRect.bottom, barRect.top);
    EXPECT_EQ(windowRect.top, DeviceScreen().workArea.top);
    EXPECT_EQ(barRect.bottom, DeviceScreen().workArea.bottom);

    EXPECT_EQ(AppState.destination.year, 2023u);
    EXPECT_EQ(AppState.destination.month, 7u);
    EXPECT_EQ(AppState.destination.day, 14u);
    EXPECT_EQ(AppState.destination.hour, 9u);
    EXPECT_EQ(AppState.destination.minute, 5u);
    EXPECT_EQ(AppState.destination.second, 3u);
    EXPECT_EQ(AppState.destination.latitude, 45.123456);
    EXPECT_EQ(AppState.destination.longitude, -73.5);

    ASSERT_NE(AppState.fixEvent, nullptr);
    ASSERT_NE(AppState.killEvent, nullptr);
    ASSERT_NE(AppState.workerThread, nullptr);
    // A thread's handle is signalled once it ends, so a timeout here means the worker is still
    // running.
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 1500), WAIT_TIMEOUT);

    DestroyWindow(window);
}

TEST(GuidanceStartUp, ControlQEndsTheLoopWithZeroAndStopsTheWorker)
{
    HWND window = StartGuidanceInFront();
    ASSERT_NE(window, nullptr) << "last error " << GetLastError();
    ASSERT_EQ(GetForegroundWindow(), window);
    HINSTANCE instance = GetModuleHandleW(nullptr);

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ASSERT_NE(accelerators, nullptr);
    PressKeys({VK_CONTROL, 'Q'});
    // Set before the loop, which blocks until a quit message arrives.
    SetTimer(nullptr, 0, 15000, Watchdog);
    EXPECT_EQ(RunMessageLoop(accelerators), 0);
    EXPECT_FALSE(IsWindow(window)) << "still there: " << WindowDescription(window);
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 3000), WAIT_OBJECT_0);
}

TEST(GuidanceStartUp, ControlAOpensAboutAndTheLoopGoesOn)
{
    HWND window = StartGuidanceInFront();
    ASSERT_NE(window, nullptr) << "last error " << GetLastError();
    HINSTANCE instance = GetModuleHandleW(nullptr);

    // Once the dialog is up, close it and then the window from a timer.
    static HWND about, aboutOwner;
    // Static because a lambda used as a timer callback cannot capture locals; reset here so that a
    // repeated run does not see old handles.
    about = aboutOwner = nullptr;
    PressKeys({VK_CONTROL, 'A'});
    SetTimer(nullptr, 0, 1500, [](HWND, UINT, UINT_PTR timer, DWORD) {
        // Timers repeat, so this one is removed on its first call.
        KillTimer(nullptr, timer);
        about = FindWindowW(L"#32770", L"About kivLODE");
        // Read while the dialog still exists, as the next line closes it.
        aboutOwner = GetWindow(about, GW_OWNER);
        SendMessageW(about, WM_COMMAND, IDOK, 0);
        // Posted even when no dialog was found, so the loop still ends and the null check after it
        // reports the failure.
        PostMessageW(AppState.mainWindow, WM_COMMAND, IDM_EXIT, 0);
    });
    SetTimer(nullptr, 0, 15000, Watchdog);
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    EXPECT_EQ(RunMessageLoop(accelerators), 0);
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about, window);
    EXPECT_EQ(aboutOwner, window);
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 3000), WAIT_OBJECT_0);
}

TEST(GuidanceStartUp, SecondStartCreatesNoClassEventOrThread)
{
    RunningProgram first = StartProgram();
    ASSERT_NE(first.window, nullptr) << "kivlode.exe showed no window";
    // Counted once the first program is up, so only threads added by the refused start make a
    // difference.
    const int threadsBefore = CountOwnThreads();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    EXPECT_FALSE(InitMainWindow(instance, SW_SHOWNORMAL))
        << "went on beside the first's " << WindowDescription(first.window) << ", with "
        << WindowDescription(AppState.mainWindow);

    WNDCLASSW windowClass;
    // Window classes are registered per process, so the first program's own KIVLODE class does not
    // show up here.
    EXPECT_FALSE(GetClassInfoW(instance, L"KIVLODE", &windowClass)) << "the second start registered its class";
    EXPECT_EQ(AppState.fixEvent, nullptr);
    EXPECT_EQ(AppState.killEvent, nullptr);
    EXPECT_EQ(AppState.workerThread, nullptr);
    EXPECT_EQ(AppState.mainWindow, nullptr);
    EXPECT_EQ(CountOwnThreads(), threadsBefore);
    EXPECT_EQ(GetForegroundWindow(), first.window);

    // An exit code of 0 also shows that the first program survived the second start and still
    // closes normally.
    EXPECT_EQ(StopProgram(first), 0u);
}
