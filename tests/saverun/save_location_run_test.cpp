// The save-location run in the test process, on a real NMEA replay, the real
// registry and the shell layer's real notification host.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gps/app_state.h"
#include "gps/gps_worker.h"
#include "platform/shell/shell.h"
#include "saverun/save_location_run.h"
#include "tests/support/bubble_taken_down.h"
#include "tests/support/nmea_text.h"
#include "tests/support/window_input.h"

namespace {

constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";

using kivlode_test::BubbleTakenDownAtEnd;
using kivlode_test::NmeaLine;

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
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"kivlode_saverun_replay.nmea";
    FILE* out = _wfopen(path.c_str(), L"wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return path;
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
        volatile LONG taken;
        volatile LONG done;
    } other{shared, 0, 0};
    HANDLE otherRun = CreateThread(
        nullptr, 0,
        [](LPVOID context) -> DWORD {
            auto* o = static_cast<OtherRun*>(context);
            while (!o->done) {
                if (WaitForSingleObject(o->fixEvent, 30000) == WAIT_OBJECT_0)
                    InterlockedIncrement(&o->taken);
            }
            return 0;
        },
        &other, 0, nullptr);
    Sleep(300);  // the other run waits first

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

// A setting that can never work ends the run at once, in words, and leaves
// the stored destination alone.
TEST(SaveLocationRun, UnusableSettingEndsTheRunAtOnceInWords)
{
    const struct {
        const wchar_t* setting;
        std::wstring cause;
    } cases[] = {
        {L"file:/work/no/such/walk.nmea", L"no file /work/no/such/walk.nmea"},
        // Markup in the setting is shown, not obeyed.
        {L"file:/work/<b>&amp;", L"cannot read the file /work/&lt;b&gt;&amp;amp;: invalid name"},
        {L"serial:COM77", L"there is no serial port COM77"},
    };
    for (const auto& c : cases) {
        BubbleTakenDownAtEnd bubble;
        WriteSentinel();
        SetEnvironmentVariableW(L"KIVLODE_GPS", c.setting);
        const ULONGLONG started = GetTickCount64();
        EXPECT_EQ(SaveLocationRun(), SaveLocationOutcome::UnusableSetting);
        // Far from the 60 s wait it skips.
        EXPECT_LT(GetTickCount64() - started, 10000u);
        SHNOTIFICATIONDATA failed = FetchBubble();
        EXPECT_EQ(Text(failed.pszTitle), L"kivLODE error!");
        EXPECT_EQ(Text(failed.pszHTML), L"<html><body>Sorry, the GPS source setting cannot be used: " + c.cause +
                                            L"<br/>Setting: KIVLODE_GPS</body></html>");
        EXPECT_EQ(Text(failed.rgskn[0].pszTitle), L"Dismiss");
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, DESTINATION_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(ReadDword(key, L"TimeYear"), 1999u);
        RegCloseKey(key);
    }
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
}

}  // namespace
