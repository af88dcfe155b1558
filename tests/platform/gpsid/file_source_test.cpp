// The driver replaying captures: signals, pacing, ages, retries, bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gpsid/gpsapi.h"
#include "platform/gpsid/gpsid_counters.h"
#include "test_files.h"

using namespace kivlode_test;

namespace {

// Version and size have to be filled in before the call. The check is an EXPECT because an ASSERT
// can only be used in functions that return nothing; after a failure the caller goes on with what
// the structure then holds.
GPS_POSITION Poll(HANDLE device, DWORD maximumAgeMs)
{
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = GPS_POSITION_SIZE;
    EXPECT_EQ(GPSGetPosition(device, &p, maximumAgeMs, 0), static_cast<DWORD>(ERROR_SUCCESS));
    return p;
}

GPS_INPUT_COUNTERS Counters(HANDLE device)
{
    GPS_INPUT_COUNTERS c{};
    EXPECT_EQ(GPSGetInputCounters(device, &c), static_cast<DWORD>(ERROR_SUCCESS));
    return c;
}

// The counters as a failure shows them.
std::string CountersSeen(HANDLE device)
{
    const GPS_INPUT_COUNTERS c = Counters(device);
    return "seen: " + std::to_string(c.sentences) + " sentences, " + std::to_string(c.epochs) + " epochs, " +
           std::to_string(c.garbage) + " garbage, " + std::to_string(c.malformed) + " malformed, " +
           std::to_string(c.connections) + " connections, " + std::to_string(c.outages) + " outages";
}

// Polls the counters until done() or timeoutMs.
template <typename Done>
bool WaitFor(HANDLE device, DWORD timeoutMs, Done done)
{
    // The condition is looked at about every 20 ms, and once more after the deadline, so a change
    // during the last sleep still counts.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if (done(Counters(device)))
            return true;
        Sleep(20);
    }
    return done(Counters(device));
}

// Closes the device on a thread of its own, so that a close that waits for
// data which is not coming fails the test instead of hanging it.
bool ClosesWithin(HANDLE device, DWORD timeoutMs)
{
    HANDLE closer = CreateThread(
        nullptr, 0, [](LPVOID open) -> DWORD { return GPSCloseDevice(static_cast<HANDLE>(open)); }, device, 0, nullptr);
    const bool closed = WaitForSingleObject(closer, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(closer);
    return closed;
}

// The tests mask dwValidFields with this before comparing, so further valid fields, such as
// satellites in view, do not matter.
constexpr DWORD kAllOfAFix = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_SPEED |
                             GPS_VALID_HEADING | GPS_VALID_ALTITUDE_WRT_SEA_LEVEL | GPS_VALID_ALTITUDE_WRT_ELLIPSOID |
                             GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION | GPS_VALID_SATELLITE_COUNT;

TEST(FileSourceTest, SignalsOncePerEpochAtTheCapturesPace)
{
    TempFile capture(FixEpoch(1) + FixEpoch(2) + FixEpoch(3) + FixEpoch(4) + FixEpoch(5));
    SetSource(L"file:" + capture.Path() + L",rate=10");
    // An auto-reset event: each successful wait takes one signal. Two signals with no wait between
    // them would count as one, so the loop below waits again at once.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const ULONGLONG start = GetTickCount64();
    HANDLE device = GPSOpenDevice(event, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);

    int signals = 0;
    // Missing signals end the loop after 1.5 seconds, so the count below fails and the test does
    // not hang.
    while (WaitForSingleObject(event, 1500) == WAIT_OBJECT_0) {
        ++signals;
        if (signals == 5)
            break;
    }
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_EQ(signals, 5);
    // A second between time stamps, ten times faster: four gaps of 100 ms.
    EXPECT_GE(elapsed, 400u);
    // A sixth signal, for instance one sent at the end of the capture, would show up here.
    EXPECT_EQ(WaitForSingleObject(event, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(Counters(device).epochs, 5u);

    const GPS_POSITION p = Poll(device, 3000);
    EXPECT_EQ(p.dwValidFields & kAllOfAFix, kAllOfAFix);
    EXPECT_EQ(p.FixType, GPS_FIX_3D);
    EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_GPS);
    // The position and the second 5 both belong to FixEpoch(5), so the driver reports the newest
    // epoch and not an earlier one.
    EXPECT_NEAR(p.dblLatitude, 50.005, 1e-9);
    EXPECT_NEAR(p.dblLongitude, 8.0, 1e-9);
    EXPECT_EQ(p.stUTCTime.wYear, 2024);
    EXPECT_EQ(p.stUTCTime.wMonth, 6);
    EXPECT_EQ(p.stUTCTime.wDay, 15);
    EXPECT_EQ(p.stUTCTime.wDayOfWeek, 6);  // a Saturday
    EXPECT_EQ(p.stUTCTime.wHour, 12);
    EXPECT_EQ(p.stUTCTime.wSecond, 5);
    EXPECT_FLOAT_EQ(p.flSpeed, 3.5f);
    EXPECT_FLOAT_EQ(p.flHeading, 45.0f);
    EXPECT_FLOAT_EQ(p.flAltitudeWRTSeaLevel, 100.0f);
    // Height above the ellipsoid is height above sea level plus the geoid separation: 100 + 47.
    EXPECT_FLOAT_EQ(p.flAltitudeWRTEllipsoid, 147.0f);
    EXPECT_EQ(p.dwSatelliteCount, 8u);
    GPSCloseDevice(device);
    CloseHandle(event);
}

TEST(FileSourceTest, FieldsAreValidOnlyWhileYoungerThanTheMaximumAge)
{
    TempFile capture(FixEpoch(1));
    SetSource(L"file:" + capture.Path());
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = GPSOpenDevice(event, nullptr, nullptr, 0);
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(Poll(device, 3000).dwValidFields & kAllOfAFix, kAllOfAFix);

    // After this the data is at least 500 ms old, so a limit of 200 ms has to reject it.
    Sleep(500);
    const GPS_POSITION old = Poll(device, 200);
    // Stale fields lose their bits and their values as well, so a caller that ignores the bits
    // finds zeros and not an old position.
    EXPECT_EQ(old.dwValidFields, 0u);
    EXPECT_EQ(old.FixType, GPS_FIX_UNKNOWN);
    EXPECT_EQ(old.dblLatitude, 0.0);
    EXPECT_EQ(old.stUTCTime.wYear, 0);
    // The same data is valid again under a longer limit: the age is judged at each call, and the
    // earlier poll did not discard anything.
    EXPECT_EQ(Poll(device, 60000).dwValidFields & kAllOfAFix, kAllOfAFix);
    GPSCloseDevice(device);
    CloseHandle(event);
}

TEST(FileSourceTest, RealCaptureGivesItsLastEpoch)
{
    SetSource(L"file:" KIVLODE_NMEA_DIR L"/haicom-305N.log,rate=200");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    // The capture's last epoch is 09:54:15.787.
    const ULONGLONG end = GetTickCount64() + 20000;
    GPS_POSITION p = Poll(device, 3000);
    while (!(p.stUTCTime.wMinute == 54 && p.stUTCTime.wSecond == 15 && p.stUTCTime.wMilliseconds == 787) &&
           GetTickCount64() < end) {
        Sleep(20);
        p = Poll(device, 3000);
    }
    EXPECT_GE(Counters(device).epochs, 71u) << CountersSeen(device);
    // $GPGGA,095415.787,2712.6404,S,15303.1200,E,1,06,01.8,3.5,M,42.2,M,,*7F
    // $GPRMC,095415.787,A,2712.6404,S,15303.1200,E,2.11,96.86,080407,,,A*48
    EXPECT_EQ(p.dwValidFields & kAllOfAFix, kAllOfAFix);
    EXPECT_DOUBLE_EQ(p.dblLatitude, -(27 + 12.6404 / 60));
    EXPECT_DOUBLE_EQ(p.dblLongitude, 153 + 3.1200 / 60);
    // Judged by the machine's day, at the earliest this build's, 2007-04-08
    // is a receiver of an earlier week era: one era on, the date gpsd gives
    // it ("2026-11-22T09:54:15.787Z").
    EXPECT_EQ(p.stUTCTime.wYear, 2026);
    EXPECT_EQ(p.stUTCTime.wMonth, 11);
    EXPECT_EQ(p.stUTCTime.wDay, 22);
    EXPECT_EQ(p.stUTCTime.wHour, 9);
    EXPECT_EQ(p.stUTCTime.wMinute, 54);
    EXPECT_EQ(p.stUTCTime.wSecond, 15);
    EXPECT_EQ(p.stUTCTime.wMilliseconds, 787);
    EXPECT_FLOAT_EQ(p.flSpeed, 2.11f);
    EXPECT_FLOAT_EQ(p.flHeading, 96.86f);
    EXPECT_FLOAT_EQ(p.flAltitudeWRTSeaLevel, 3.5f);
    EXPECT_FLOAT_EQ(p.flHorizontalDilutionOfPrecision, 1.8f);
    EXPECT_EQ(p.dwSatelliteCount, 6u);
    EXPECT_EQ(p.dwSatellitesInView, 12u);
    EXPECT_EQ(p.dwValidFields & GPS_VALID_SATELLITES_IN_VIEW_PRNS, GPS_VALID_SATELLITES_IN_VIEW_PRNS);
    const GPS_INPUT_COUNTERS c = Counters(device);
    EXPECT_EQ(c.connections, 1u);
    EXPECT_EQ(c.checksumErrors + c.malformed + c.garbage + c.overlong, 0u);
    GPSCloseDevice(device);
}

TEST(FileSourceTest, LoopStartsOver)
{
    TempFile capture(FixEpoch(1) + FixEpoch(2));
    SetSource(L"file:" + capture.Path() + L",loop,rate=50");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(WaitFor(device, 5000, [](const GPS_INPUT_COUNTERS& c) { return c.epochs >= 6 && c.connections >= 3; }))
        << CountersSeen(device);
    GPSCloseDevice(device);
}

TEST(FileSourceTest, LinuxAndDrivePathsBothWork)
{
    // The same capture as Linux names it and as drive Z: does.
    const std::wstring onDriveZ = KIVLODE_NMEA_DIR L"/mt3339.log";
    const std::wstring linuxPath = onDriveZ.substr(2);
    std::wstring drivePath = onDriveZ;
    std::replace(drivePath.begin(), drivePath.end(), L'/', L'\\');
    for (const std::wstring& path : {linuxPath, drivePath}) {
        SetSource(L"file:" + path + L",rate=200");
        HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
        EXPECT_TRUE(WaitFor(device, 5000, [](const GPS_INPUT_COUNTERS& c) { return c.epochs >= 3; }))
            << CountersSeen(device);
        EXPECT_EQ(Counters(device).outages, 0u);
        GPSCloseDevice(device);
    }
}

// A capture missing at open is an unusable setting (see the driver's tests);
// one that goes away later may come back, and is tried again.
TEST(FileSourceTest, CaptureThatGoesAwayIsTriedAgainUntilItIsBack)
{
    TempFile capture(FixEpoch(1) + FixEpoch(2));
    const std::wstring path = capture.Path();
    SetSource(L"file:" + path + L",loop,rate=50");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(WaitFor(device, 3000, [](const GPS_INPUT_COUNTERS& c) { return c.connections >= 1; }))
        << CountersSeen(device);

    ASSERT_TRUE(DeleteFileW(path.c_str())) << "last error " << GetLastError();
    EXPECT_TRUE(WaitFor(device, 3000, [](const GPS_INPUT_COUNTERS& c) { return c.outages >= 3; }))
        << CountersSeen(device);
    const ULONGLONG connections = Counters(device).connections;

    capture.Write(FixEpoch(1) + FixEpoch(2));
    EXPECT_TRUE(WaitFor(device, 8000, [&](const GPS_INPUT_COUNTERS& c) { return c.connections > connections; }))
        << CountersSeen(device);
    GPSCloseDevice(device);
}

TEST(FileSourceTest, BadInputIsCountedAndNeverAFix)
{
    std::string bytes;
    const std::string good = FixEpoch(7);
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<char>(i * 37 + 11));  // binary
    bytes += "\r\n";
    std::string wrongSum = good.substr(0, good.find('\n') + 1);
    wrongSum[wrongSum.find('*') + 1] ^= 1;
    bytes += wrongSum;
    bytes += good.substr(0, 40) + "\r\n";                                                     // cut short
    bytes += "$GPGGA," + std::string(500, '9') + "\r\n";                                      // overlong
    bytes += NmeaLine("GPGGA,120007.00,9900.0000,N,00800.0000,E,1,08,0.9,100.0,M,47.0,M,,");  // latitude 99
    bytes += NmeaLine("GPRMC,120007.00,A,5000.0000,N,00800.0000,E,nan,45.0,150624,,,A");      // not a number
    TempFile capture(bytes);
    SetSource(L"file:" + capture.Path() + L",rate=10");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(WaitFor(device, 5000, [](const GPS_INPUT_COUNTERS& c) { return c.malformed >= 3; }))
        << CountersSeen(device);
    // The last line is the third malformed one, so every line has been
    // counted; a bounded pause lets the end of the file add nothing more.
    Sleep(100);
    const GPS_INPUT_COUNTERS c = Counters(device);
    EXPECT_EQ(c.garbage, 1u);
    EXPECT_EQ(c.checksumErrors, 1u);
    EXPECT_EQ(c.overlong, 1u);
    EXPECT_EQ(c.malformed, 3u);
    EXPECT_EQ(c.sentences, 0u);
    const GPS_POSITION p = Poll(device, 60000);
    EXPECT_EQ(p.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_UTC_TIME), 0u);
    EXPECT_EQ(p.FixType, GPS_FIX_UNKNOWN);
    GPSCloseDevice(device);
}

// A pipe is read as its writer writes, not replayed: each epoch is there
// once written, closed by the quiet after it, and closing the device never
// waits for data that is not coming.
TEST(FileSourceTest, PipeIsReadAsItsDataComes)
{
    const std::wstring name = L"\\\\.\\pipe\\kivlode_stream_" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    SetSource(L"file:" + name);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE device = GPSOpenDevice(event, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    if (!ConnectNamedPipe(pipe, nullptr)) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    }

    for (int second = 1; second <= 3; ++second) {
        const std::string epoch = FixEpoch(second);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pipe, epoch.data(), static_cast<DWORD>(epoch.size()), &written, nullptr))
            << "epoch " << second << ", last error " << GetLastError();
        ASSERT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0) << "epoch " << second;
        EXPECT_EQ(Poll(device, 3000).stUTCTime.wSecond, second);
        EXPECT_EQ(Counters(device).epochs, static_cast<ULONGLONG>(second));
        // Nothing more until the writer writes again.
        EXPECT_EQ(WaitForSingleObject(event, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    EXPECT_TRUE(ClosesWithin(device, 30000)) << "the close waits for the writer";
    CloseHandle(pipe);
    CloseHandle(event);
}

// A device of endless bytes is read as a stream: counted as it comes, never
// a fix, and closing it does not wait for its end.
TEST(FileSourceTest, EndlessDeviceIsCountedReportedOnceAndNeverAFix)
{
    // The driver's messages go to standard error: here, a file of the test's.
    TempFile errors("");
    HANDLE errorFile = CreateFileW(errors.Path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(errorFile, INVALID_HANDLE_VALUE);
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, errorFile);
    SetSource(L"file:/dev/zero");
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);
    // Some seconds of it: many bad lines, many reads over the budget.
    EXPECT_TRUE(WaitFor(device, 5000, [](const GPS_INPUT_COUNTERS& c) { return c.garbage >= 100; }))
        << CountersSeen(device);
    Sleep(2000);
    const GPS_INPUT_COUNTERS c = Counters(device);
    EXPECT_EQ(c.sentences, 0u);
    EXPECT_EQ(c.epochs, 0u);
    EXPECT_EQ(Poll(device, 60000).dwValidFields, 0u);
    EXPECT_TRUE(ClosesWithin(device, 30000)) << "the close waits for the end of an endless device";
    SetStdHandle(STD_ERROR_HANDLE, standardError);
    CloseHandle(errorFile);

    const std::string said = FileText(errors.Path());
    auto times = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(times("kivLODE GPS: the capture file /dev/zero sends input that is not GPS data"), 1) << said;
    EXPECT_EQ(times("kivLODE GPS: the capture file /dev/zero sends more than a receiver would"), 1) << said;
}

TEST(FileSourceTest, RegistryValueIsTheFallback)
{
    TempFile capture(FixEpoch(3));
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\kivLODE\\GPS", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring setting = L"file:" + capture.Path();
    RegSetValueExW(key, L"Source", 0, REG_SZ, reinterpret_cast<const BYTE*>(setting.c_str()),
                   static_cast<DWORD>((setting.size() + 1) * sizeof(wchar_t)));
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    // Read once, at open: the value can go at once.
    RegDeleteValueW(key, L"Source");
    RegCloseKey(key);
    EXPECT_TRUE(WaitFor(device, 5000, [](const GPS_INPUT_COUNTERS& c) { return c.epochs >= 1; }))
        << CountersSeen(device);
    EXPECT_NEAR(Poll(device, 3000).dblLatitude, 50.003, 1e-9);
    GPSCloseDevice(device);
}

}  // namespace
