#include "platform/gpsid/source_setting.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using gpsid::ParseSourceSetting;
using gpsid::SourceSetting;

SourceSetting Parsed(const std::wstring& text)
{
    SourceSetting s;
    std::string problem;
    EXPECT_TRUE(ParseSourceSetting(text, &s, &problem)) << problem;
    return s;
}

TEST(SourceSettingTest, Gpsd)
{
    SourceSetting s = Parsed(L"gpsd://127.0.0.1:29470");
    EXPECT_EQ(s.kind, SourceSetting::Kind::Gpsd);
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 29470u);
    s = Parsed(L"gpsd://localhost");
    EXPECT_EQ(s.host, "localhost");
    EXPECT_EQ(s.port, 2947u);
    s = Parsed(L"gpsd://[::1]:2948");
    EXPECT_EQ(s.host, "::1");
    EXPECT_EQ(s.port, 2948u);
}

TEST(SourceSettingTest, Serial)
{
    SourceSetting s = Parsed(L"serial:COM3");
    EXPECT_EQ(s.kind, SourceSetting::Kind::Serial);
    EXPECT_EQ(s.comPort, 3u);
    EXPECT_EQ(s.baud, 4800u);
    s = Parsed(L"serial:com12,38400");
    EXPECT_EQ(s.comPort, 12u);
    EXPECT_EQ(s.baud, 38400u);
}

TEST(SourceSettingTest, FileWithOptions)
{
    SourceSetting s = Parsed(L"file:Z:\\captures\\walk.nmea");
    EXPECT_EQ(s.kind, SourceSetting::Kind::File);
    EXPECT_EQ(s.path, L"Z:\\captures\\walk.nmea");
    EXPECT_FALSE(s.loop);
    EXPECT_EQ(s.rate, 1.0);
    s = Parsed(L"file:/home/me/walk, part 2.nmea,loop,rate=2.5");
    EXPECT_EQ(s.path, L"/home/me/walk, part 2.nmea");
    EXPECT_TRUE(s.loop);
    EXPECT_EQ(s.rate, 2.5);
    s = Parsed(L"file:walk.nmea,rate=10");
    EXPECT_EQ(s.path, L"walk.nmea");
    EXPECT_EQ(s.rate, 10.0);
}

TEST(SourceSettingTest, BadSettingsSayWhatIsWrong)
{
    const struct {
        const wchar_t* text;
        const char* says;
    } cases[] = {
        {L"", "is not a GPS source"},
        {L"bluetooth:00:11", "is not a GPS source"},
        {L"gpsd://", "host is missing"},
        {L"gpsd://127.0.0.1:", "port after ':' is missing"},
        {L"gpsd://127.0.0.1:0", "not a number from 1 to 65535"},
        {L"gpsd://127.0.0.1:65536", "not a number from 1 to 65535"},
        {L"gpsd://127.0.0.1:http", "not a number from 1 to 65535"},
        {L"gpsd://host name:2947", "not a host name or address"},
        {L"gpsd://[::1:2947", "no closing ']'"},
        {L"serial:", "not a serial port"},
        {L"serial:COM0", "not a serial port"},
        {L"serial:COM256", "not a serial port"},
        {L"serial:/dev/ttyUSB0", "not a serial port"},
        {L"serial:COM3,12345", "baud rate \"12345\""},
        {L"serial:COM3,", "baud rate"},
        {L"file:", "path is missing"},
        {L"file:,loop", "path is missing"},
        {L"file:walk.nmea,rate=0", "rate \"0\""},
        {L"file:walk.nmea,rate=fast", "rate \"fast\""},
        {L"file:walk.nmea,rate=-1", "rate \"-1\""},
        {L"file:walk.nmea,rate=5000", "rate \"5000\""},
    };
    for (const auto& c : cases) {
        SourceSetting s;
        std::string problem;
        EXPECT_FALSE(ParseSourceSetting(c.text, &s, &problem)) << c.says;
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
}

TEST(SourceSettingTest, ReadFromTheEnvironmentFirst)
{
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"serial:COM4");
    std::string origin;
    EXPECT_EQ(gpsid::ReadSourceSettingText(&origin), L"serial:COM4");
    EXPECT_EQ(origin, "KIVLODE_GPS");
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
    EXPECT_EQ(gpsid::ReadSourceSettingText(&origin), L"gpsd://127.0.0.1:2947");
    EXPECT_EQ(origin, "the default");
}

TEST(SourceSettingTest, LinuxPathsBecomeDrivePaths)
{
    EXPECT_EQ(gpsid::WindowsPath(L"/work/shared/nmea/ublox-8.log"), L"Z:\\work\\shared\\nmea\\ublox-8.log");
    EXPECT_EQ(gpsid::WindowsPath(L"C:\\captures\\walk.nmea"), L"C:\\captures\\walk.nmea");
    EXPECT_EQ(gpsid::WindowsPath(L"walk.nmea"), L"walk.nmea");
}

}  // namespace
