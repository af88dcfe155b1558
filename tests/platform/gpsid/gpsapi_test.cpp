/*
 * Drives the GPS device calls the way a caller would: a test puts a source setting in place with
 * SetSource, opens a device on it with GPSOpenDevice, and reads back positions, source state or
 * input counters. Data arrives after the open has returned, so tests that need it wait on the
 * event they gave to the open, or poll against a deadline. Capture files of a few NMEA sentences
 * take the place of a receiver, and a local port where nothing listens takes the place of a source
 * that is down.
 */
#include "platform/gpsid/gpsapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/gpsid/gpsid_counters.h"
#include "platform/gpsid/gpsid_source_state.h"
#include "test_files.h"

using namespace kivlode_test;

namespace {

// GPSGetPosition refuses a structure whose version or size is not filled in, so tests start from
// this one. The remaining members are zero, which makes a field the call leaves alone read as not
// valid.
GPS_POSITION Blank()
{
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = GPS_POSITION_SIZE;
    return p;
}

// The order isolates the cause of each error: first a live device with bad positions, then a good
// position with bad handles, then the same handle after its close.
TEST(GpsApiTest, ErrorCodes)
{
    SetSource(L"gpsd://127.0.0.1:1");  // nothing listens there
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);

    // A device without data is no error: the call succeeds and dwValidFields is 0. Callers
    // therefore have to look at the valid bits, not just at the return code.
    GPS_POSITION p = Blank();
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(p.dwValidFields, 0u);
    EXPECT_EQ(p.FixType, GPS_FIX_UNKNOWN);

    EXPECT_EQ(GPSGetPosition(device, nullptr, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A fresh Blank() before each case leaves one thing wrong at a time; here the size is still
    // right and the version is not.
    p = Blank();
    p.dwVersion = 2;
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    p = Blank();
    p.dwSize = GPS_POSITION_SIZE - 4;
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    p = Blank();
    p.dwSize = 0;
    p.dwVersion = 0;
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // The position is valid again, so the handle alone can cause the errors that follow.
    p = Blank();
    EXPECT_EQ(GPSGetPosition(nullptr, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSGetPosition(reinterpret_cast<HANDLE>(0x1234), &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_SUCCESS));
    // A closed handle is refused by the read and by a second close alike. No device is opened in
    // between, so its value cannot have been given out again.
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(nullptr), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // The interface has no device names or flags.
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, L"GPD1:", 0), nullptr);
    // An open reports failure as a null handle, with the reason in the thread's last error, which
    // has to be read before another API call replaces it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 1), nullptr);
}

GPS_SOURCE_STATE SourceState()
{
    // dwSize has to be set before the call; a zero size is refused. The check is an EXPECT because
    // ASSERT macros return without a value and do not compile in a function that returns one.
    GPS_SOURCE_STATE state{};
    state.dwSize = sizeof state;
    EXPECT_EQ(GPSGetSourceState(&state), static_cast<DWORD>(ERROR_SUCCESS));
    return state;
}

// Polls the source state until its cause holds the text, or timeoutMs.
GPS_SOURCE_STATE WaitForCause(const std::wstring& text, DWORD timeoutMs)
{
    // On a timeout the last state read is returned rather than a failure, so the caller's own
    // checks fail and show the text that was there instead. The state is read once before the
    // loop, so a timeout of 0 still gives a filled one.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    GPS_SOURCE_STATE state = SourceState();
    while (std::wstring(state.szCause).find(text) == std::wstring::npos && GetTickCount64() < end) {
        Sleep(20);
        state = SourceState();
    }
    return state;
}

// A setting that can never work opens no device, and the state says why,
// both before the open and after the failed one.
TEST(GpsApiTest, UnusableSettingsOpenNoDeviceAndSayWhy)
{
    // The cause is a fragment looked up within szCause, so words around it may differ.
    const struct {
        std::wstring setting;
        std::wstring cause;
    } cases[] = {
        {L"gpsd://127.0.0.1:99999", L"the port \"99999\" is not a number from 1 to 65535"},
        {L"gpsd:127.0.0.1:29470", L"gpsd needs \"//\""},
        {L"file:/home/user/no/such/walk.nmea", L"no file /home/user/no/such/walk.nmea"},
        {L"serial:COM77", L"there is no serial port COM77"},
    };
    for (const auto& c : cases) {
        SetSource(c.setting);
        // The pass without an open has to come first: it shows that the setting is judged before a
        // device is asked for. The second pass shows that a failed open leaves the same verdict.
        for (const bool opened : {false, true}) {
            if (opened) {
                EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_CONFIGURATION));
            }
            const GPS_SOURCE_STATE state = SourceState();
            EXPECT_EQ(state.dwCondition, static_cast<DWORD>(GPS_SOURCE_UNUSABLE)) << testing::PrintToString(c.setting);
            EXPECT_NE(std::wstring(state.szCause).find(c.cause), std::wstring::npos)
                << testing::PrintToString(std::wstring(state.szCause));
            EXPECT_EQ(std::wstring(state.szOrigin), L"KIVLODE_GPS");
        }
    }
    // Its dwSize stays 0, which is what gets it refused.
    GPS_SOURCE_STATE wrongSize{};
    EXPECT_EQ(GPSGetSourceState(&wrongSize), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GPSGetSourceState(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A source that may still come keeps the device, and the state carries the
// last cause in words.
TEST(GpsApiTest, SourcesThatMayStillComeGiveTheirCause)
{
    SetSource(L"gpsd://127.0.0.1:1");  // nothing listens there
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    // The refusal comes from the connection attempt, after the open has already succeeded, hence
    // the wait.
    GPS_SOURCE_STATE state = WaitForCause(L"refused", 5000);
    EXPECT_EQ(state.dwCondition, static_cast<DWORD>(GPS_SOURCE_WAITING));
    EXPECT_EQ(std::wstring(state.szCause), L"no answer from gpsd at 127.0.0.1:1: connection refused");
    GPSCloseDevice(device);
    // With no device open, the setting is judged again.
    EXPECT_EQ(std::wstring(SourceState().szCause), L"no device opened yet");

    // Well-formed GGA sentences with quality 0 and empty coordinates: data flows, but there is no
    // position in it.
    const std::string noFix =
        NmeaLine("GPGGA,120001.00,,,,,0,00,99.9,,,,,,") + NmeaLine("GPGGA,120002.00,,,,,0,00,99.9,,,,,,");
    TempFile capture(noFix);
    SetSource(L"file:" + capture.Path() + L",loop,rate=20");
    device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    state = WaitForCause(L"no position fix", 5000);
    // Delivering is about sentences coming in, not about a fix, so the lack of a fix shows in the
    // cause alone.
    EXPECT_EQ(state.dwCondition, static_cast<DWORD>(GPS_SOURCE_DELIVERING));
    EXPECT_EQ(std::wstring(state.szCause), L"no position fix from the capture file " + capture.Path());
    GPSCloseDevice(device);
}

// A receiver whose every sentence is rejected delivers data: the state says
// what is rejected and why, not that no data comes.
TEST(GpsApiTest, RejectedSentencesAreTheCause)
{
    // The two-digit year 79 is taken as 2079, past the latest date accepted, so both sentences are
    // rejected.
    const std::string pastTheLimit = NmeaLine("GPRMC,120001.00,A,5000.0000,N,00800.0000,E,0.5,90.0,010179,,,A") +
                                     NmeaLine("GPRMC,120002.00,A,5000.0000,N,00800.0000,E,0.5,90.0,010179,,,A");
    TempFile capture(pastTheLimit);
    SetSource(L"file:" + capture.Path() + L",loop,rate=20");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    const GPS_SOURCE_STATE state = WaitForCause(L"rejected", 5000);
    EXPECT_EQ(state.dwCondition, static_cast<DWORD>(GPS_SOURCE_DELIVERING));
    const std::wstring cause = state.szCause;
    // The text is checked in two pieces because the number after the bracket grows while the
    // capture loops. The limit that follows "is after" is left out of the comparison too.
    const std::wstring expected = L"the capture file " + capture.Path() + L" sends sentences that are rejected (";
    EXPECT_EQ(cause.substr(0, expected.size()), expected) << cause;
    EXPECT_NE(cause.find(L" since the last one taken): a GPRMC: its date 2079-01-01 is after "), std::wstring::npos)
        << cause;
    GPSCloseDevice(device);
}

// A receiver one GPS week era behind gives the date of the machine's clock
// (of its era), at its own time of day.
TEST(GpsApiTest, WeekRolloverIsResolvedByTheMachinesClock)
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // 1024 weeks before today; a test that runs over midnight may see the
    // next day.
    FILETIME today{};
    // FILETIME counts in units of 100 ns, split into two 32-bit halves. The halves are copied into
    // a ULARGE_INTEGER to subtract across them in 64 bits.
    SystemTimeToFileTime(&now, &today);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = today.dwLowDateTime;
    ticks.HighPart = today.dwHighDateTime;
    // 1024 weeks are 7168 days, and a second holds 10,000,000 units. The ull suffix makes the
    // whole product 64-bit; at about 6.2e15 it would overflow an int.
    ticks.QuadPart -= 7168ull * 24 * 3600 * 10000000;
    FILETIME early{};
    early.dwLowDateTime = ticks.LowPart;
    early.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME receiver{};
    FileTimeToSystemTime(&early, &receiver);
    // Six digits and the terminator take 7 of the 8 bytes. RMC dates are ddmmyy, so day 5, month 4
    // of 2031 gives 050431, without the century.
    char date[8];
    std::snprintf(date, sizeof date, "%02u%02u%02u", receiver.wDay, receiver.wMonth, receiver.wYear % 100);

    TempFile capture(NmeaLine(std::string("GPRMC,101500.00,A,5000.0000,N,00800.0000,E,0.5,90.0,") + date + ",,,A"));
    SetSource(L"file:" + capture.Path() + L",loop,rate=20");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = GPSOpenDevice(event, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    // The signal shows that the sentence has been worked through; reading the position straight
    // after the open could find it still empty.
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    GPS_POSITION p = Blank();
    ASSERT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_SUCCESS));
    GPSCloseDevice(device);
    CloseHandle(event);
    // Without this bit stUTCTime means nothing, so the test stops here instead of comparing it.
    ASSERT_TRUE(p.dwValidFields & GPS_VALID_UTC_TIME) << std::hex << p.dwValidFields << " from " << date;
    SYSTEMTIME after{};
    GetSystemTime(&after);
    const auto sameDay = [&](const SYSTEMTIME& t) {
        return p.stUTCTime.wYear == t.wYear && p.stUTCTime.wMonth == t.wMonth && p.stUTCTime.wDay == t.wDay;
    };
    EXPECT_TRUE(sameDay(now) || sameDay(after))
        << "stored " << p.stUTCTime.wYear << "-" << p.stUTCTime.wMonth << "-" << p.stUTCTime.wDay << " for " << date;
    // The time of day has to be the sentence's 10:15, since the machine's clock settles the date
    // alone.
    EXPECT_EQ(p.stUTCTime.wHour, 10);
    EXPECT_EQ(p.stUTCTime.wMinute, 15);
}

TEST(GpsApiTest, EachDeviceIsItsOwn)
{
    TempFile capture(FixEpoch(1) + FixEpoch(2));
    SetSource(L"file:" + capture.Path() + L",rate=100");
    HANDLE first = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    HANDLE second = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(GPSCloseDevice(first), static_cast<DWORD>(ERROR_SUCCESS));
    GPS_INPUT_COUNTERS counters{};
    // The counters call serves as a probe for a live handle: closing the first device must leave
    // the second one working.
    EXPECT_EQ(GPSGetInputCounters(second, &counters), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GPSGetInputCounters(first, &counters), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSGetInputCounters(second, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GPSCloseDevice(second), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(GpsApiTest, CallerMayCloseItsEventFirst)
{
    TempFile capture(FixEpoch(1) + FixEpoch(2) + FixEpoch(3));
    SetSource(L"file:" + capture.Path() + L",loop,rate=50");
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = GPSOpenDevice(event, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    // Makes sure that the driver has really used the event before the caller closes it.
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    // The worker closes its event before the device; the driver holds its
    // own reference, so a handle value reused meanwhile is never signalled.
    CloseHandle(event);
    // Windows may hand the freed handle value to this new event. It is manual-reset, so a stray
    // signal would stay visible until the check at the end.
    HANDLE reused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Two more plays of the capture: six epochs the driver could signal.
    GPS_INPUT_COUNTERS counters{};
    ASSERT_EQ(GPSGetInputCounters(device, &counters), static_cast<DWORD>(ERROR_SUCCESS));
    // If the count reads 1 now, the loop runs until it reads 3. The deadline ends the loop when
    // the capture stops being replayed.
    const ULONGLONG playsWanted = counters.connections + 2;
    const ULONGLONG end = GetTickCount64() + 30000;
    while (counters.connections < playsWanted && GetTickCount64() < end) {
        Sleep(20);
        GPSGetInputCounters(device, &counters);
    }
    EXPECT_GE(counters.connections, playsWanted) << "the capture was not played twice more within 30 s";
    // A zero timeout looks at the event without waiting; WAIT_TIMEOUT means that no signal has
    // reached it.
    EXPECT_EQ(WaitForSingleObject(reused, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(reused);
}

}  // namespace
