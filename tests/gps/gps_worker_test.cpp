#include "gps/gps_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "gps/app_state.h"
#include "tests/support/nmea_text.h"
#include "tests/support/process_run.h"
#include "tests/support/test_files.h"
#include "tests/support/window_input.h"

namespace {

using kivlode_test::TempFile;

// ---- the validity rule ----

GPS_POSITION AFix()
{
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = GPS_POSITION_SIZE;
    p.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    p.FixType = GPS_FIX_3D;
    p.dblLatitude = 50.0;
    p.dblLongitude = 8.0;
    p.stUTCTime.wYear = 2024;
    return p;
}

struct ValidityCase {
    const char* what;
    DWORD pollResult;
    GPS_POSITION fix;
    BOOL valid;
};

GPS_POSITION With(void (*change)(GPS_POSITION&))
{
    GPS_POSITION p = AFix();
    change(p);
    return p;
}

class IsValidFixTest : public testing::TestWithParam<ValidityCase> {};

void PrintTo(const ValidityCase& c, std::ostream* os)
{
    *os << c.what;
}

TEST_P(IsValidFixTest, Judges)
{
    EXPECT_EQ(IsValidFix(GetParam().pollResult, GetParam().fix), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsValidFixTest,
    testing::Values(
        ValidityCase{"ThreeD", ERROR_SUCCESS, AFix(), TRUE},
        ValidityCase{"TwoD", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.FixType = GPS_FIX_2D; }), TRUE},
        ValidityCase{"Equator", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dblLatitude = 0.0; }), FALSE},
        ValidityCase{"PrimeMeridian", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dblLongitude = 0.0; }), FALSE},
        ValidityCase{"NegativeZeroLatitude", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dblLatitude = -0.0; }), FALSE},
        ValidityCase{"NegativeZeroLongitude", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dblLongitude = -0.0; }),
                     FALSE},
        ValidityCase{"NoTime", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dwValidFields &= ~GPS_VALID_UTC_TIME; }),
                     FALSE},
        ValidityCase{"NoLatitude", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.dwValidFields &= ~GPS_VALID_LATITUDE; }),
                     FALSE},
        ValidityCase{"NoLongitude", ERROR_SUCCESS,
                     With([](GPS_POSITION& p) { p.dwValidFields &= ~GPS_VALID_LONGITUDE; }), FALSE},
        ValidityCase{"UnknownFixType", ERROR_SUCCESS, With([](GPS_POSITION& p) { p.FixType = GPS_FIX_UNKNOWN; }),
                     FALSE},
        // What the driver gives for data older than the maximum age: the
        // values may linger, no bit and no fix type stand for them.
        ValidityCase{"StaleData", ERROR_SUCCESS, With([](GPS_POSITION& p) {
                         p.dwValidFields = 0;
                         p.FixType = GPS_FIX_UNKNOWN;
                     }),
                     FALSE},
        ValidityCase{"DriverErrorHandle", ERROR_INVALID_HANDLE, AFix(), FALSE},
        ValidityCase{"DriverErrorParameter", ERROR_INVALID_PARAMETER, AFix(), FALSE},
        // Nothing else counts.
        ValidityCase{"NoHeadingOrSpeed", ERROR_SUCCESS, With([](GPS_POSITION& p) {
                         p.dwValidFields &= ~(GPS_VALID_HEADING | GPS_VALID_SPEED);
                         p.flHeading = -1;
                     }),
                     TRUE}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- the worker, in this test's own process ----

// A capture: epochs at 12:00:01, 12:00:02, ... at 50 N + seconds / 1000.
std::string Capture(int epochs)
{
    std::string text;
    for (int second = 1; second <= epochs; ++second)
        text += kivlode_test::FixEpoch(second);
    return text;
}

// Nothing listens on port 1: a device that never has data.
const wchar_t kNoData[] = L"gpsd://127.0.0.1:1";

// As the starters do, but with a fix event of this process alone: other
// test processes run workers at the same time.
void StartWorker(const std::wstring& source)
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", source.c_str());
    StartGpsWorker(nullptr);
}

// What a failure shows of a fix.
std::string FixSeen(const GPS_POSITION& p)
{
    char text[160];
    wsprintfA(text, "fix type %d, valid fields 0x%X, at %02d:%02d:%02d", static_cast<int>(p.FixType),
              static_cast<unsigned>(p.dwValidFields), p.stUTCTime.wHour, p.stUTCTime.wMinute, p.stUTCTime.wSecond);
    return text;
}

GPS_POSITION Current()
{
    GPS_POSITION p;
    CopyCurrentFix(&p);
    return p;
}

// A failed stop says what the worker last published.
testing::AssertionResult StopWorkerWithin(DWORD ms)
{
    StopGpsWorker();
    // A repaint the worker asked for before the window was taken from it
    // waits for this thread to take it.
    if (kivlode_test::PumpUntil([] { return WaitForSingleObject(AppState.workerThread, 0) == WAIT_OBJECT_0; }, ms))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the worker still runs " << ms << " ms after the stop; last published "
                                       << FixSeen(Current());
}

// Where how soon it stops is not the point: only that it does.
constexpr DWORD kStopDeadlineMs = 30000;

bool AllZero(const GPS_POSITION& p)
{
    const GPS_POSITION zero{};
    return std::memcmp(&p, &zero, sizeof p) == 0;
}

// The driver's new-data event, as the worker creates it: the same object.
HANDLE RefreshEvent()
{
    return CreateEventW(nullptr, TRUE, FALSE, GPS_REFRESH_EVENT_NAME);
}

TEST(GpsWorkerTest, ValidFixesArePublishedThenSignalled)
{
    TempFile capture(Capture(5));
    StartWorker(L"file:" + capture.Path() + L",rate=10");
    ASSERT_EQ(WaitForSingleObject(AppState.fixEvent, 5000), WAIT_OBJECT_0);
    // Signalled only after the valid record was published.
    const GPS_POSITION first = Current();
    EXPECT_TRUE(IsValidFix(ERROR_SUCCESS, first)) << FixSeen(first);
    EXPECT_EQ(first.dwVersion, GPS_VERSION_1);
    EXPECT_EQ(first.dwSize, GPS_POSITION_SIZE);
    EXPECT_EQ(first.stUTCTime.wHour, 12);
    EXPECT_NEAR(first.dblLatitude, 50.0 + first.stUTCTime.wSecond / 1000.0, 1e-9);
    EXPECT_NEAR(first.dblLongitude, 8.0, 1e-9);

    while (WaitForSingleObject(AppState.fixEvent, 1500) == WAIT_OBJECT_0) {
        if (Current().stUTCTime.wSecond == 5)
            break;
    }
    const GPS_POSITION last = Current();
    EXPECT_EQ(last.stUTCTime.wSecond, 5);
    EXPECT_NEAR(last.dblLatitude, 50.005, 1e-9);
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
}

// The capture's first seconds, while the receiver has no fix yet: every
// poll is published, none is signalled.
TEST(GpsWorkerTest, NoFixStartIsPublishedAndSignalsNothing)
{
    HANDLE file = CreateFileA(KIVLODE_NMEA_DIR "/haicom-305N.log", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string log(64 * 1024, '\0');
    DWORD got = 0;
    ReadFile(file, log.data(), static_cast<DWORD>(log.size()), &got, nullptr);
    CloseHandle(file);
    log.resize(got);
    const std::size_t firstFix = log.find("$GPGGA,095305.802");
    ASSERT_NE(firstFix, std::string::npos);
    TempFile capture(log.substr(0, firstFix));

    StartWorker(L"file:" + capture.Path() + L",rate=20");
    // Nine epochs at twenty a second, and time to spare. A check that no
    // signal comes: a bounded wait, since the driver says nothing when a
    // capture has been played.
    Sleep(2000);
    EXPECT_EQ(WaitForSingleObject(AppState.fixEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const GPS_POSITION p = Current();
    EXPECT_EQ(p.dwVersion, GPS_VERSION_1);
    EXPECT_EQ(p.dwSize, GPS_POSITION_SIZE);
    EXPECT_EQ(p.FixType, GPS_FIX_UNKNOWN);
    EXPECT_EQ(p.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_UTC_TIME), 0u);
    // What a paint of it shows: zero time, zero position.
    EXPECT_EQ(p.dblLatitude, 0.0);
    EXPECT_EQ(p.dblLongitude, 0.0);
    EXPECT_EQ(p.stUTCTime.wHour, 0);
    EXPECT_EQ(p.stUTCTime.wSecond, 0);
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
}

TEST(GpsWorkerTest, FailedPollIsPublishedAndSignalsNothing)
{
    // A setting that opens no device: every poll fails.
    StartWorker(L"not a source");
    HANDLE refresh = RefreshEvent();
    Sleep(200);
    SetEvent(refresh);
    const ULONGLONG end = GetTickCount64() + 3000;
    while (Current().dwSize == 0 && GetTickCount64() < end)
        Sleep(10);
    const GPS_POSITION p = Current();
    EXPECT_EQ(p.dwVersion, GPS_VERSION_1);
    EXPECT_EQ(p.dwSize, GPS_POSITION_SIZE);
    EXPECT_EQ(p.dwValidFields, 0u);
    EXPECT_EQ(p.dblLatitude, 0.0);
    EXPECT_EQ(WaitForSingleObject(AppState.fixEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    CloseHandle(refresh);
}

// A time-out only waits again. Drivers of other processes share the
// refresh event, so a poll is allowed once a signal was seen; without one,
// three time-outs leave the record as it was at start, all zero, and a
// signal of the test's own then gets its poll: the worker was waiting.
TEST(GpsWorkerTest, TimeOutCausesNoPoll)
{
    HANDLE refresh = RefreshEvent();
    std::atomic<int> signals{0};
    std::atomic<bool> watching{true};
    std::thread monitor([&] {
        while (watching) {
            if (WaitForSingleObject(refresh, 50) == WAIT_OBJECT_0) {
                ++signals;
                Sleep(5);
            }
        }
    });
    StartWorker(kNoData);
    const ULONGLONG end = GetTickCount64() + 3500;
    bool polled = false;
    while (!polled && GetTickCount64() < end) {
        polled = !AllZero(Current());
        Sleep(1);
    }
    Sleep(50);  // the monitor, woken by the same signal, may count it late
    watching = false;
    monitor.join();
    if (polled) {
        EXPECT_GT(signals.load(), 0) << "polled without a refresh signal";
    } else {
        SetEvent(refresh);
        const ULONGLONG signalledEnd = GetTickCount64() + 10000;
        while (AllZero(Current()) && GetTickCount64() < signalledEnd)
            Sleep(5);
        EXPECT_FALSE(AllZero(Current())) << "no poll within 10 s of a refresh signal either";
    }
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    CloseHandle(refresh);
}

// A driver that leaves the event set (or another process that does) must
// neither make the worker spin nor hide a stop.
TEST(GpsWorkerTest, StuckRefreshIsResetAndPolledOnce)
{
    StartWorker(kNoData);
    HANDLE refresh = RefreshEvent();
    Sleep(200);
    SetEvent(refresh);
    // The event is shared by name: another process's driver may set it
    // again at any time, so seeing it reset once is the test.
    const ULONGLONG end = GetTickCount64() + 3000;
    bool seenReset = false;
    while (!seenReset && GetTickCount64() < end) {
        seenReset = WaitForSingleObject(refresh, 0) == WAIT_TIMEOUT;
        Sleep(5);
    }
    EXPECT_TRUE(seenReset) << "the refresh event stayed set for 3 s";
    while (Current().dwSize == 0 && GetTickCount64() < end)
        Sleep(5);
    EXPECT_EQ(Current().dwSize, GPS_POSITION_SIZE);
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    CloseHandle(refresh);
}

TEST(GpsWorkerTest, StopWhileRefreshKeepsComingEndsPromptly)
{
    StartWorker(kNoData);
    HANDLE refresh = RefreshEvent();
    std::atomic<bool> hammering{true};
    std::thread hammers[8];
    for (std::thread& hammer : hammers) {
        hammer = std::thread([&] {
            while (hammering)
                SetEvent(refresh);
        });
    }
    Sleep(300);
    // A stop that the storm hides never comes while it lasts; one that
    // comes first takes milliseconds, and a busy machine's seconds.
    EXPECT_TRUE(StopWorkerWithin(5000));
    hammering = false;
    for (std::thread& hammer : hammers)
        hammer.join();
    CloseHandle(refresh);
}

// The refresh event's name held by an object of another kind, as any
// program may: the worker makes no refresh event. An event of that name
// that other processes hold must go first, so the name is tried until it
// is free.
HANDLE TakeRefreshEventName()
{
    const ULONGLONG end = GetTickCount64() + 120000;
    for (;;) {
        if (HANDLE squatter = CreateMutexW(nullptr, FALSE, GPS_REFRESH_EVENT_NAME))
            return squatter;
        if (GetTickCount64() > end)
            return nullptr;
        Sleep(50);
    }
}

ULONGLONG ThreadCpuMs(HANDLE thread)
{
    FILETIME created, ended, kernel, user;
    GetThreadTimes(thread, &created, &ended, &kernel, &user);
    const auto ms = [](const FILETIME& t) { return ((ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000; };
    return ms(kernel) + ms(user);
}

TEST(GpsWorkerTest, WithoutItsRefreshEventTheWorkerPollsOnItsCountWithoutSpinning)
{
    HANDLE squatter = TakeRefreshEventName();
    ASSERT_NE(squatter, nullptr) << "the refresh event's name stayed in use for two minutes";
    TempFile capture(Capture(30));
    const ULONGLONG start = GetTickCount64();
    // Returns once the worker's device is open, long after it tried the name.
    StartWorker(L"file:" + capture.Path() + L",loop,rate=5");
    CloseHandle(squatter);

    // The fixes come all the same, found by the device's count on each
    // time-out of the wait.
    int fixes = 0;
    WORD lastSecond = 0xFFFF;
    while (fixes < 3 && WaitForSingleObject(AppState.fixEvent, 5000) == WAIT_OBJECT_0) {
        const WORD second = Current().stUTCTime.wSecond;
        fixes += second != lastSecond;
        lastSecond = second;
    }
    EXPECT_EQ(fixes, 3);
    const ULONGLONG wallMs = GetTickCount64() - start;
    const ULONGLONG cpuMs = ThreadCpuMs(AppState.workerThread);
    // A worker that spins uses the whole of its core; one that waits, next
    // to nothing.
    EXPECT_LT(cpuMs, wallMs / 4) << "the worker used " << cpuMs << " ms of CPU in " << wallMs << " ms";
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
}

// The stop event is this process's own; the old shared name stops nobody.
TEST(GpsWorkerTest, StopEventIsPrivate)
{
    HANDLE first = CreateKillEvent();
    HANDLE second = CreateKillEvent();
    EXPECT_NE(first, second);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // auto-reset

    TempFile capture(Capture(30));
    StartWorker(L"file:" + capture.Path() + L",loop,rate=20");
    ASSERT_EQ(WaitForSingleObject(AppState.fixEvent, 5000), WAIT_OBJECT_0);
    HANDLE oldName = CreateEventW(nullptr, FALSE, FALSE, L"GPS: KillGPSThread");
    SetEvent(oldName);
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    CloseHandle(oldName);
    CloseHandle(first);
    CloseHandle(second);
}

// ---- the repaint request ----

// Paints that found the fix published and the event signalled; the window
// manager may paint for reasons of its own as well.
std::atomic<int> paintsAfterFix{0};

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        if (AppState.mainWindow.load() && WaitForSingleObject(AppState.fixEvent, 0) == WAIT_OBJECT_0 &&
            IsValidFix(ERROR_SUCCESS, Current()))
            ++paintsAfterFix;
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// A window of its own class, shown without the focus, once its first paint
// has had firstPaintMs; null when it cannot be made.
HWND ShowTestWindow(WNDPROC procedure, const wchar_t* className, DWORD firstPaintMs)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    if (!RegisterClassW(&wc))
        return nullptr;
    // Away from the device screen's corner, where other tests click.
    HWND window = CreateWindowW(className, className, WS_OVERLAPPEDWINDOW, 700, 500, 200, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (!window)
        return nullptr;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    kivlode_test::PumpFor(firstPaintMs);
    return window;
}

TEST(GpsWorkerTest, ValidFixRepaintsTheWindowAfterPublishingAndSignalling)
{
    HWND window = ShowTestWindow(CountingWindow, L"GpsWorkerTestWindow", 300);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();

    TempFile capture(Capture(3));
    StartWorker(L"file:" + capture.Path() + L",rate=10");
    AppState.mainWindow = window;
    kivlode_test::PumpUntil([] { return paintsAfterFix != 0; }, 5000);
    EXPECT_GE(paintsAfterFix.load(), 1);
    AppState.mainWindow = nullptr;
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    DestroyWindow(window);
}

// A window whose paint takes half a second: the worker, whose repaint
// request waits for it, is busy meanwhile.
std::atomic<bool> painting{false};

LRESULT CALLBACK SlowWindow(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        painting = true;
        Sleep(500);
        painting = false;
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// Another process's worker resets the shared refresh event as soon as it is
// set while this worker paints: that data is then signalled to nobody, and
// the worker must still take it, from its own device. (The event is shared
// with the workers of other tests too, so the resetting is kept to the
// paints.)
TEST(GpsWorkerTest, DataWhoseSignalAnotherProcessResetIsPolledAllTheSame)
{
    HWND window = ShowTestWindow(SlowWindow, L"GpsWorkerSlowWindow", 700);
    ASSERT_NE(window, nullptr) << "error " << GetLastError();

    HANDLE refresh = RefreshEvent();
    std::atomic<bool> resetting{true};
    std::thread otherWorker([&] {
        while (resetting) {
            if (WaitForSingleObject(refresh, 20) != WAIT_OBJECT_0)
                continue;
            if (painting) {
                ResetEvent(refresh);
            } else {
                Sleep(5);  // this worker takes it
            }
        }
    });
    // Three epochs 0.2 s apart, then silence: whichever the worker sees
    // first, the paint it asks for outlasts the last one's signal.
    TempFile capture(Capture(3));
    AppState.mainWindow = window;
    StartWorker(L"file:" + capture.Path() + L",rate=5");
    kivlode_test::PumpUntil([] { return Current().stUTCTime.wSecond == 3; }, 5000);
    EXPECT_EQ(Current().stUTCTime.wSecond, 3) << "the last epoch was never polled";
    EXPECT_TRUE(IsValidFix(ERROR_SUCCESS, Current())) << FixSeen(Current());
    AppState.mainWindow = nullptr;
    resetting = false;
    otherWorker.join();
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
    DestroyWindow(window);
    CloseHandle(refresh);
}

TEST(GpsWorkerTest, NoWindowMeansSignalOnly)
{
    TempFile capture(Capture(2));
    StartWorker(L"file:" + capture.Path() + L",rate=10");
    EXPECT_EQ(WaitForSingleObject(AppState.fixEvent, 5000), WAIT_OBJECT_0);
    // A fix nobody waited for leaves the event set for the next waiter.
    Sleep(300);
    EXPECT_EQ(WaitForSingleObject(AppState.fixEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
}

// ---- across processes ----

// Runs the probe; its exit code, and all it wrote in *output.
DWORD RunProbe(const std::wstring& arguments, std::string* output)
{
    const kivlode_test::ProcessResult run = kivlode_test::RunBeside(L"gps_probe.exe", arguments);
    *output = run.out + run.err;
    return run.exitCode;
}

TEST(GpsWorkerTest, StopEndsOnlyTheWorkerOfItsOwnProcess)
{
    TempFile capture(Capture(30));
    const std::wstring source = L"file:" + capture.Path() + L",loop,rate=20";
    // This process's worker, started the way the program starts it.
    SetEnvironmentVariableW(L"KIVLODE_GPS", source.c_str());
    StartGpsWorker(GPS_FIX_EVENT_NAME);

    // One stop signal releases one waiting worker of a shared event, so the
    // other process stops its own worker several times over.
    for (int run = 0; run < 6; ++run) {
        std::string output;
        EXPECT_EQ(RunProbe(L"stop-own", &output), 0u) << output;
        EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        // And this worker still polls: the published time moves on.
        const WORD second = Current().stUTCTime.wSecond;
        const ULONGLONG end = GetTickCount64() + 3000;
        while (Current().stUTCTime.wSecond == second && GetTickCount64() < end)
            Sleep(20);
        EXPECT_NE(Current().stUTCTime.wSecond, second);
    }
    EXPECT_TRUE(StopWorkerWithin(kStopDeadlineMs));
}

// Nobody waits for the worker: the process ends while it polls.
TEST(GpsWorkerTest, ProcessEndsCleanlyWhileTheWorkerRuns)
{
    TempFile capture(Capture(30));
    SetEnvironmentVariableW(L"KIVLODE_GPS", (L"file:" + capture.Path() + L",loop,rate=1000").c_str());
    for (int run = 0; run < 5; ++run) {
        std::string output;
        EXPECT_EQ(RunProbe(L"leave", &output), 0u) << output;
    }
}

TEST(GpsWorkerTest, BadSettingGivesOneClearMessage)
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"gpsd://127.0.0.1:http");
    std::string output;
    EXPECT_EQ(RunProbe(L"open", &output), 0u);
    EXPECT_NE(output.find("OPENED 0 0"), std::string::npos) << output;
    const std::string message =
        "kivLODE GPS: the GPS source set by KIVLODE_GPS is not usable: the port \"http\" is not a number from 1 to "
        "65535";
    const std::size_t at = output.find(message);
    EXPECT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(message, at + 1), std::string::npos) << output;
}

}  // namespace
