// The save-location run in the test process, on a real NMEA replay, the real
// registry and the shell layer's real notification host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "gps/gps_worker.h"
#include "platform/ce/report.h"
#include "platform/ce/utf8.h"
#include "platform/shell/shell.h"
#include "saverun/save_location_run.h"
#include "tests/support/bubble_taken_down.h"
#include "tests/support/nmea_text.h"
#include "tests/support/test_files.h"
#include "tests/support/window_input.h"

namespace {

constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";

using kivlode_test::BubbleTakenDownAtEnd;
using kivlode_test::FileText;
using kivlode_test::LogFolder;
using kivlode_test::NmeaLine;

// A capture of text in the temporary folder; its path.
std::wstring WriteTempCapture(const wchar_t* name, const std::string& text)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    FILE* out = _wfopen(path.c_str(), L"wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
}

// Three epochs without a fix, then a fix at 33.75 S, 151.125 E from 09:05:03
// UTC on: values that any parser reads exactly.
std::wstring WriteReplay()
{
    std::string text;
    for (int second = 0; second < 12; ++second) {
        char hms[16];
        std::snprintf(hms, sizeof hms, "0905%02d.00", second);
        if (second < 3) {
            text += NmeaLine(std::string("GPRMC,") + hms + ",V,,,,,,,140723,,,N");
            text += NmeaLine(std::string("GPGGA,") + hms + ",,,,,0,00,99.99,,,,,,");
        } else {
            text += NmeaLine(std::string("GPRMC,") + hms + ",A,3345.00000,S,15107.50000,E,0.300,87.0,140723,,,A");
            text += NmeaLine(std::string("GPGGA,") + hms + ",3345.00000,S,15107.50000,E,1,08,0.9,20.0,M,22.0,M,,");
        }
    }
    return WriteTempCapture(L"kivlode_saverun_replay.nmea", text);
}

void WriteSentinel()
{
    HKEY key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const DWORD year = 1999;
    RegSetValueExW(key, L"TimeYear", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&year), 4);
    RegCloseKey(key);
}

DWORD ReadDword(HKEY key, const wchar_t* name)
{
    DWORD value = 0xFFFFFFFF, size = 4, type = 0;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    return value;
}

double ReadDouble(HKEY key, const wchar_t* name)
{
    double value = 0;
    DWORD size = 8, type = 0;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY)) << name;
    EXPECT_EQ(size, 8u) << name;
    return value;
}

SHNOTIFICATIONDATA FetchBubble()
{
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    SHNotificationGetData(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID, &data);
    return data;
}

std::wstring Text(LPCWSTR text)
{
    return text ? text : L"(null)";
}

// The thread's exit code is the run's outcome.
DWORD WINAPI RunInThread(LPVOID)
{
    return static_cast<DWORD>(SaveLocationRun());
}

SaveLocationOutcome OutcomeOf(HANDLE run)
{
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(run, &code);
    return static_cast<SaveLocationOutcome>(code);
}

}  // namespace

// Another process's worker has signalled the shared fix event before the run
// starts: the run must not take that for a fix of its own.
TEST(SaveLocationRun, ShowsWaitingThenStoresAndShowsOnlyItsOwnWorkersFix)
{
    BubbleTakenDownAtEnd bubble;
    WriteSentinel();
    const std::wstring source = L"file:" + WriteReplay();
    SetEnvironmentVariableW(L"KIVLODE_GPS", source.c_str());
    HANDLE foreign = CreateEventW(nullptr, FALSE, FALSE, GPS_FIX_EVENT_NAME);
    ASSERT_NE(foreign, nullptr);
    SetEvent(foreign);

    HANDLE run = CreateThread(nullptr, 0, RunInThread, nullptr, 0, nullptr);
    {
        // Posted before the worker starts; the replay's first fix comes
        // three seconds into it.
        SHNOTIFICATIONDATA waiting{};
        EXPECT_TRUE(kivlode_test::PumpUntil(
            [&] {
                waiting = FetchBubble();
                return Text(waiting.pszTitle) == L"kivLODE - Saving Location...";
            },
            20000))
            << "no waiting bubble; the bubble's title is " << Text(waiting.pszTitle);
        EXPECT_EQ(Text(waiting.pszHTML), L"<html><body>Waiting for GPS Fix...</body></html>");
        EXPECT_EQ(waiting.npPriority, SHNP_INFORM);
        EXPECT_EQ(waiting.csDuration, 15u);
        EXPECT_EQ(waiting.grfFlags, 0u);
        EXPECT_EQ(waiting.hwndSink, nullptr);
        EXPECT_NE(waiting.hicon, nullptr);
        EXPECT_EQ(waiting.rgskn[0].pszTitle, nullptr);
    }
    ASSERT_EQ(WaitForSingleObject(run, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(OutcomeOf(run), SaveLocationOutcome::Recorded);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key, L"TimeYear"), 2023u);
    EXPECT_EQ(ReadDword(key, L"TimeMonth"), 7u);
    EXPECT_EQ(ReadDword(key, L"TimeDay"), 14u);
    EXPECT_EQ(ReadDword(key, L"TimeHour"), 9u);
    EXPECT_EQ(ReadDword(key, L"TimeMin"), 5u);
    // The first fix, or a later one if the worker was slow to poll.
    const DWORD second = ReadDword(key, L"TimeSec");
    EXPECT_GE(second, 3u);
    EXPECT_LE(second, 11u);
    EXPECT_EQ(ReadDouble(key, L"lat"), -33.75);
    EXPECT_EQ(ReadDouble(key, L"long"), 151.125);
    RegCloseKey(key);

    SHNOTIFICATIONDATA recorded = FetchBubble();
    EXPECT_EQ(Text(recorded.pszTitle), L"kivLODE data recorded!");
    // The bubble shows the same fix as the registry.
    EXPECT_EQ(Text(recorded.pszHTML), L"<html><body> Fix recorded!<br/>Time: 9:5:" + std::to_wstring(second) +
                                          L" UTC<br/>Lat: -33.750000 <br/>Long:151.125000</body></html>");
    EXPECT_EQ(Text(recorded.rgskn[0].pszTitle), L"Dismiss");
    EXPECT_EQ(recorded.rgskn[0].skc.wpCmd, 100u);
    EXPECT_EQ(recorded.rgskn[0].skc.grfFlags, 0u);
    EXPECT_EQ(recorded.rgskn[1].pszTitle, nullptr);
    EXPECT_EQ(recorded.npPriority, SHNP_INFORM);
    EXPECT_EQ(recorded.csDuration, 15u);
    EXPECT_NE(recorded.hicon, nullptr);

    // Save-location mode leaves the guidance members alone, and stops its
    // own worker.
    EXPECT_EQ(AppState.instance, nullptr);
    EXPECT_EQ(AppState.mainWindow, nullptr);
    EXPECT_EQ(AppState.destination.year, 0u);
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 3000), WAIT_OBJECT_0);
    CloseHandle(foreign);
}

// One epoch with a fix, then the replay ends: the worker signals once.
std::wstring WriteOneFix()
{
    const std::string text = NmeaLine("GPRMC,090503.00,A,3345.00000,S,15107.50000,E,0.300,87.0,140723,,,A") +
                             NmeaLine("GPGGA,090503.00,3345.00000,S,15107.50000,E,1,08,0.9,20.0,M,22.0,M,,");
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"kivlode_saverun_one_fix.nmea";
    FILE* out = _wfopen(path.c_str(), L"wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
}

// Another run, waiting on the shared fix event since before this one
// started, takes the one signal this run's worker gives: the run still
// records its worker's fix, long before its time is up.
TEST(SaveLocationRun, RecordsItsFixWhenAnotherRunTakesTheSignal)
{
    BubbleTakenDownAtEnd bubble;
    WriteSentinel();
    const std::wstring source = L"file:" + WriteOneFix();
    SetEnvironmentVariableW(L"KIVLODE_GPS", source.c_str());
    HANDLE shared = CreateEventW(nullptr, FALSE, FALSE, GPS_FIX_EVENT_NAME);
    ASSERT_NE(shared, nullptr);
    struct OtherRun {
        HANDLE fixEvent;
        volatile LONG waiting;
        volatile LONG taken;
        volatile LONG done;
    } other{shared, 0, 0, 0};
    HANDLE otherRun = CreateThread(
        nullptr, 0,
        [](LPVOID context) -> DWORD {
            auto* o = static_cast<OtherRun*>(context);
            InterlockedExchange(&o->waiting, 1);
            while (!o->done) {
                if (WaitForSingleObject(o->fixEvent, 30000) == WAIT_OBJECT_0)
                    InterlockedIncrement(&o->taken);
            }
            return 0;
        },
        &other, 0, nullptr);
    // The other run waits first.
    const ULONGLONG waitingBy = GetTickCount64() + 30000;
    while (!other.waiting && GetTickCount64() < waitingBy)
        Sleep(5);
    EXPECT_TRUE(other.waiting) << "the other run did not start within 30 s";

    const ULONGLONG started = GetTickCount64();
    HANDLE run = CreateThread(nullptr, 0, RunInThread, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(run, 70000), WAIT_OBJECT_0);
    const ULONGLONG took = GetTickCount64() - started;
    EXPECT_EQ(OutcomeOf(run), SaveLocationOutcome::Recorded);
    EXPECT_LT(took, 30000u) << "the run waited out its time with its own fix published";

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key, L"TimeSec"), 3u);
    EXPECT_EQ(ReadDouble(key, L"lat"), -33.75);
    RegCloseKey(key);

    other.done = 1;
    SetEvent(shared);
    WaitForSingleObject(otherRun, 5000);
    CloseHandle(otherRun);
    CloseHandle(run);
    CloseHandle(shared);
}

// A record the registry refuses is an error, never "recorded": the parent
// key is volatile under both roots, so the record's non-volatile key can be
// made neither in the machine's key nor in the user's own hive.
TEST(SaveLocationRun, FailedStoreShowsAnErrorBubble)
{
    BubbleTakenDownAtEnd bubble;
    HKEY parents[2] = {};
    const HKEY roots[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (int i = 0; i < 2; ++i) {
        RegDeleteTreeW(roots[i], L"Software\\Orm Instruments");
        ASSERT_EQ(RegCreateKeyExW(roots[i], L"Software\\Orm Instruments", 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &parents[i], nullptr),
                  ERROR_SUCCESS);
    }
    const std::wstring source = L"file:" + WriteReplay();
    SetEnvironmentVariableW(L"KIVLODE_GPS", source.c_str());

    HANDLE run = CreateThread(nullptr, 0, RunInThread, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(run, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(OutcomeOf(run), SaveLocationOutcome::StoreRefused);

    for (HKEY root : roots) {
        HKEY key;
        EXPECT_NE(RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    }
    SHNOTIFICATIONDATA failed = FetchBubble();
    EXPECT_EQ(Text(failed.pszTitle), L"kivLODE error!");
    EXPECT_EQ(Text(failed.pszHTML), L"<html><body>Sorry, the location could not be saved!</body></html>");
    EXPECT_EQ(Text(failed.rgskn[0].pszTitle), L"Dismiss");

    for (int i = 0; i < 2; ++i) {
        RegCloseKey(parents[i]);
        RegDeleteTreeW(roots[i], L"Software\\Orm Instruments");
    }
    CloseHandle(run);
}

namespace {

// Whatever kept the fix away, the bubble says the one time-out text; the
// cause reaches the person on standard error and in the log, each once.
struct TimeOutCase {
    const char* name;
    std::wstring setting;
    // The run's own line, after "kivLODE: ".
    std::wstring reported;
    SaveLocationOutcome outcome;
    bool atOnce;
    // The fix event's name held by an object of another kind: the run's
    // wait on its fix event fails.
    bool fixEventNameTaken;
};

void PrintTo(const TimeOutCase& c, std::ostream* out)
{
    *out << c.name;
}

std::wstring NoFixLoop()
{
    std::string text;
    for (int second = 0; second < 3; ++second) {
        char hms[16];
        std::snprintf(hms, sizeof hms, "0800%02d.00", second);
        text += NmeaLine(std::string("GPRMC,") + hms + ",V,,,,,,,140723,,,N");
        text += NmeaLine(std::string("GPGGA,") + hms + ",,,,,0,00,99.99,,,,,,");
    }
    return WriteTempCapture(L"kivlode_saverun_no_fix.nmea", text);
}

std::vector<TimeOutCase> TimeOutCases()
{
    const std::wstring noFix = NoFixLoop();
    const std::wstring oneFix = WriteOneFix();
    const std::wstring setBy = L"the GPS source set by KIVLODE_GPS cannot be used: ";
    return {
        // Nothing listens on the discard port.
        {"gpsd_refusing", L"gpsd://127.0.0.1:9",
         L"no GPS fix came within 60 s: no answer from gpsd at 127.0.0.1:9: connection refused",
         SaveLocationOutcome::TimedOut, false, false},
        {"no_fix", L"file:" + noFix + L",loop",
         L"no GPS fix came within 60 s: no position fix from the capture file " + noFix, SaveLocationOutcome::TimedOut,
         false, false},
        {"failed_wait", L"file:" + oneFix,
         L"the wait for a GPS fix failed: " + kivlode::ce::ErrorText(ERROR_INVALID_HANDLE),
         SaveLocationOutcome::TimedOut, true, true},
        {"unusable_missing_file", L"file:/home/user/no/such/walk.nmea", setBy + L"no file /home/user/no/such/walk.nmea",
         SaveLocationOutcome::UnusableSetting, true, false},
        // Markup in the setting is neither shown in the bubble nor escaped
        // in the report.
        {"unusable_markup", L"file:/home/user/<b>&amp;", setBy + L"cannot read the file /home/user/<b>&amp;: invalid name",
         SaveLocationOutcome::UnusableSetting, true, false},
        {"unusable_serial_port", L"serial:COM77", setBy + L"there is no serial port COM77",
         SaveLocationOutcome::UnusableSetting, true, false},
    };
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SaveLocationTimeOut : public ::testing::TestWithParam<TimeOutCase> {};

TEST_P(SaveLocationTimeOut, ShowsTheTimeOutTextsAndReportsTheCause)
{
    const TimeOutCase& c = GetParam();
    BubbleTakenDownAtEnd bubble;
    WriteSentinel();
    SetEnvironmentVariableW(L"KIVLODE_GPS", c.setting.c_str());
    // A log and a standard error of this case's own.
    LogFolder folder(L"kivlode_saverun_" + kivlode::ce::FromUtf8(c.name));
    const std::wstring errorPath = folder.Path() + L"\\stderr.txt";
    HANDLE errorFile = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errorFile, INVALID_HANDLE_VALUE);
    const HANDLE keptError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, errorFile);
    HANDLE taken = c.fixEventNameTaken ? CreateMutexW(nullptr, FALSE, GPS_FIX_EVENT_NAME) : nullptr;
    if (c.fixEventNameTaken) {
        EXPECT_NE(taken, nullptr) << "error " << GetLastError();
    }

    const ULONGLONG started = GetTickCount64();
    const SaveLocationOutcome outcome = SaveLocationRun();
    const ULONGLONG took = GetTickCount64() - started;

    if (taken != nullptr)
        CloseHandle(taken);
    SetStdHandle(STD_ERROR_HANDLE, keptError);
    CloseHandle(errorFile);
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);

    EXPECT_EQ(outcome, c.outcome);
    if (c.atOnce) {
        EXPECT_LT(took, SAVE_LOCATION_WAIT_MS / 2) << "the run waited for a fix that could not come";
    } else {
        EXPECT_GE(took, SAVE_LOCATION_WAIT_MS) << "the run ended before its time was up";
    }
    SHNOTIFICATIONDATA failed = FetchBubble();
    EXPECT_EQ(Text(failed.pszTitle), L"kivLODE error!");
    EXPECT_EQ(Text(failed.pszHTML), L"<html><body>Sorry, getting GPS fix timed out!</body></html>");
    EXPECT_EQ(Text(failed.rgskn[0].pszTitle), L"Dismiss");
    EXPECT_EQ(failed.rgskn[0].skc.wpCmd, 100u);
    EXPECT_EQ(failed.rgskn[1].pszTitle, nullptr);
    EXPECT_NE(failed.hicon, nullptr);

    const std::string line = kivlode::ce::Utf8(L"kivLODE: " + c.reported);
    const std::string said = FileText(errorPath);
    EXPECT_EQ(Count(said, line + "\n"), 1u) << "standard error:\n" << said;
    const std::string logged = FileText(folder.Log());
    DeleteFileW(errorPath.c_str());
    EXPECT_EQ(Count(logged, "] " + line + "\r\n"), 1u) << "the log:\n" << logged;

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key, L"TimeYear"), 1999u);
    RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(ByCause, SaveLocationTimeOut, ::testing::ValuesIn(TimeOutCases()),
                         [](const ::testing::TestParamInfo<TimeOutCase>& info) { return info.param.name; });

}  // namespace
