// The Wine unit, under the Wine that runs the tests.
#include "platform/ce/wine.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(WineTest, KnowsItRunsUnderWine)
{
    wchar_t ntdll[MAX_PATH] = L"";
    GetModuleFileNameW(GetModuleHandleW(L"ntdll.dll"), ntdll, MAX_PATH);
    EXPECT_TRUE(kivlode::ce::RunningUnderWine()) << ntdll << " has no wine_get_version";
}

TEST(WineTest, PathsBothWays)
{
    const struct {
        std::wstring given;
        std::wstring dos;
        std::wstring unix;
    } cases[] = {
        // Wine maps the Linux root to drive Z:.
        {L"/home/user/nmea/ublox-8.log", L"Z:\\home\\user\\nmea\\ublox-8.log", L"/home/user/nmea/ublox-8.log"},
        // Wine names a drive path in Linux only where its folder is there.
        {L"Z:\\tmp\\nmea", L"Z:\\tmp\\nmea", L"/tmp/nmea"},
        {L"/tmp/\u00e4\u00f6 walk.nmea", L"Z:\\tmp\\\u00e4\u00f6 walk.nmea", L"/tmp/\u00e4\u00f6 walk.nmea"},
        // A relative path is left as the user wrote it, both ways.
        {L"walk.nmea", L"walk.nmea", L"walk.nmea"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kivlode::ce::DosPathOf(c.given), c.dos) << testing::PrintToString(c.given);
        EXPECT_EQ(kivlode::ce::UnixPathOf(c.given), c.unix) << testing::PrintToString(c.given);
    }
    // Drive C: is the prefix's own folder, reached through its drive link.
    const std::wstring windowsFolder = kivlode::ce::UnixPathOf(L"C:\\windows");
    EXPECT_EQ(windowsFolder.front(), L'/');
    EXPECT_NE(windowsFolder.find(L"/dosdevices/c:/windows"), std::wstring::npos)
        << testing::PrintToString(windowsFolder);
}

}  // namespace
