#include "platform/gpsid/gpsapi.h"

#include <gtest/gtest.h>

#include "platform/gpsid/gpsid_counters.h"
#include "test_files.h"

using namespace kivlode_test;

namespace {

GPS_POSITION Blank()
{
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = GPS_POSITION_SIZE;
    return p;
}

TEST(GpsApiTest, ErrorCodes)
{
    SetSource(L"gpsd://127.0.0.1:1");  // nothing listens there
    HANDLE device = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(device, nullptr);

    GPS_POSITION p = Blank();
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(p.dwValidFields, 0u);
    EXPECT_EQ(p.FixType, GPS_FIX_UNKNOWN);

    EXPECT_EQ(GPSGetPosition(device, nullptr, 3000, 0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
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

    p = Blank();
    EXPECT_EQ(GPSGetPosition(nullptr, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSGetPosition(reinterpret_cast<HANDLE>(0x1234), &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GPSGetPosition(device, &p, 3000, 0), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GPSCloseDevice(nullptr), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // The interface has no device names or flags.
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, L"GPD1:", 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 1), nullptr);
}

TEST(GpsApiTest, BadSettingOpensNoDevice)
{
    SetSource(L"gpsd://127.0.0.1:99999");
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_CONFIGURATION));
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
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    // The worker closes its event before the device; the driver holds its
    // own reference, so a handle value reused meanwhile is never signalled.
    CloseHandle(event);
    HANDLE reused = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Sleep(300);
    EXPECT_EQ(WaitForSingleObject(reused, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GPSCloseDevice(device), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(reused);
}

}  // namespace
