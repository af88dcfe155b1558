/*
 * Checks how the text that names a GPS source becomes a SourceSetting, and what is said when it
 * can't. The work falls into separate steps: ReadSourceSettingText finds the text,
 * ParseSourceSetting judges its form alone, SourceIsThere looks for the source itself, and
 * SourcePlace puts it in words. A setting can therefore parse well and still name a file or port
 * that doesn't exist. The tests pin the wording of messages too, so rewording one means changing
 * the tables here.
 */
#include "platform/gpsid/source_setting.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "test_files.h"

using namespace kivlode_test;

namespace {

using kivlode::gpsid::ParseSourceSetting;
using kivlode::gpsid::SourceSetting;

// For settings that must parse. A failure prints the parser's own message, and the caller then
// goes on with s as it was left.
SourceSetting Parsed(const std::wstring& text)
{
    SourceSetting s;
    std::wstring problem;
    EXPECT_TRUE(ParseSourceSetting(text, &s, &problem)) << testing::PrintToString(problem);
    return s;
}

TEST(SourceSettingTest, Gpsd)
{
    SourceSetting s = Parsed(L"gpsd://127.0.0.1:29470");
    EXPECT_EQ(s.kind, SourceSetting::Kind::Gpsd);
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 29470u);
    // Without a port, gpsd's usual 2947 is taken.
    s = Parsed(L"gpsd://localhost");
    EXPECT_EQ(s.host, "localhost");
    EXPECT_EQ(s.port, 2947u);
    // The brackets keep the colons of an IPv6 address apart from the one before the port; they are
    // not kept in host.
    s = Parsed(L"gpsd://[::1]:2948");
    EXPECT_EQ(s.host, "::1");
    EXPECT_EQ(s.port, 2948u);
}

TEST(SourceSettingTest, TheKindInAnyCase)
{
    EXPECT_EQ(Parsed(L"GPSD://127.0.0.1:2947").kind, SourceSetting::Kind::Gpsd);
    EXPECT_EQ(Parsed(L"Serial:COM3").kind, SourceSetting::Kind::Serial);
    // Only the kind is matched without regard to case. The path keeps its capitals, and the colon
    // after the drive letter stays part of it.
    const SourceSetting file = Parsed(L"FILE:Z:\\Walk.nmea");
    EXPECT_EQ(file.kind, SourceSetting::Kind::File);
    EXPECT_EQ(file.path, L"Z:\\Walk.nmea");
}

TEST(SourceSettingTest, Serial)
{
    SourceSetting s = Parsed(L"serial:COM3");
    EXPECT_EQ(s.kind, SourceSetting::Kind::Serial);
    EXPECT_EQ(s.comPort, 3u);
    // No baud rate was given, so this is the default, 4800.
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
    EXPECT_FALSE(s.loop) << "looped without ,loop";
    EXPECT_EQ(s.rate, 1.0);
    // Options are taken from the end of the text, so a comma inside the file name does no harm:
    // ",loop" and ",rate=2.5" come off, and ", part 2.nmea" stays on the path.
    s = Parsed(L"file:/home/me/walk, part 2.nmea,loop,rate=2.5");
    EXPECT_EQ(s.path, L"/home/me/walk, part 2.nmea");
    EXPECT_TRUE(s.loop) << "the ,loop before rate= not taken";
    EXPECT_EQ(s.rate, 2.5);
    s = Parsed(L"file:walk.nmea,rate=10");
    EXPECT_EQ(s.path, L"walk.nmea");
    EXPECT_EQ(s.rate, 10.0);
}

TEST(SourceSettingTest, BadSettingsSayWhatIsWrong)
{
    // Each row pairs a bad text with a piece its message must contain. The rows sit on the edges:
    // ports 0 and 65536, COM0 and COM256, rates 0 and 5000. 12345 is a number but not an accepted
    // baud rate, and "file:,loop" has an option but no path.
    const struct {
        std::wstring text;
        const wchar_t* says;
    } cases[] = {
        {L"", L"is not a GPS source"},
        {L"bluetooth:00:11", L"is not a GPS source"},
        {L"gpsd://", L"host is missing"},
        {L"gpsd://127.0.0.1:", L"port after ':' is missing"},
        {L"gpsd://127.0.0.1:0", L"not a number from 1 to 65535"},
        {L"gpsd://127.0.0.1:65536", L"not a number from 1 to 65535"},
        {L"gpsd://127.0.0.1:http", L"not a number from 1 to 65535"},
        {L"gpsd://host name:2947", L"not a host name or address"},
        {L"gpsd:127.0.0.1:29470", L"gpsd needs \"//\" before its host"},
        {L"gpsd://127.0.0.1:99999", L"the port \"99999\" is not a number from 1 to 65535"},
        {L"gpsd://" + std::wstring(40000, L'a') + L":2947", L"longer than a host name can be"},
        {L"gpsd://[::1:2947", L"no closing ']'"},
        {L"serial:", L"not a serial port"},
        {L"serial:COM0", L"not a serial port"},
        {L"serial:COM256", L"not a serial port"},
        {L"serial:/dev/ttyUSB0", L"not a serial port"},
        {L"serial:COM3,12345", L"baud rate \"12345\""},
        {L"serial:COM3,", L"baud rate"},
        {L"file:", L"path is missing"},
        {L"file:,loop", L"path is missing"},
        {L"file:walk.nmea,rate=0", L"rate \"0\""},
        {L"file:walk.nmea,rate=fast", L"rate \"fast\""},
        {L"file:walk.nmea,rate=-1", L"rate \"-1\""},
        {L"file:walk.nmea,rate=5000", L"rate \"5000\""},
    };
    for (const auto& c : cases) {
        SourceSetting s;
        std::wstring problem;
        EXPECT_FALSE(ParseSourceSetting(c.text, &s, &problem)) << testing::PrintToString(c.says);
        EXPECT_NE(problem.find(c.says), std::wstring::npos) << testing::PrintToString(problem);
        // An echoed value is cut: a message stays a line.
        EXPECT_LT(problem.size(), 300u) << testing::PrintToString(problem);
    }
}

TEST(SourceSettingTest, ReadFromTheEnvironmentFirst)
{
    // This changes the environment of the whole test process, so the variable has to be removed
    // again below.
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"serial:COM4");
    std::wstring origin;
    EXPECT_EQ(kivlode::gpsid::ReadSourceSettingText(&origin), L"serial:COM4");
    EXPECT_EQ(origin, L"KIVLODE_GPS");
    // A null value deletes the variable. Only then can the next call fall back to the default, and
    // later tests don't see COM4.
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
    EXPECT_EQ(kivlode::gpsid::ReadSourceSettingText(&origin), L"gpsd://127.0.0.1:2947");
    EXPECT_EQ(origin, L"the default");
}

// Missing sources are named in words, with the path as it was written.
TEST(SourceSettingTest, SourcesThatAreNotThereSayWhat)
{
    // Held for the whole test, because the first case expects this file to be there.
    TempFile capture("$GPGGA\r\n");
    const std::wstring missingLinux = L"/home/user/no/such/folder/walk.nmea";
    // Here says is the whole message, not a piece of it, and is empty where the source counts as
    // there. The cases with /tmp and /dev/null need a system where a Windows program can reach
    // Unix paths, as under Wine.
    const struct {
        std::wstring setting;
        bool there;
        std::wstring says;
    } cases[] = {
        {L"file:" + capture.Path(), true, L""},
        {L"file:" + missingLinux + L",loop", false, L"no file " + missingLinux},
        {L"file:C:\\no\\walk.nmea", false, L"no file C:\\no\\walk.nmea"},
        {L"file:/home/user/äö/walk.nmea", false, L"no file /home/user/äö/walk.nmea"},
        // An option mistyped stays on the path; both are named.
        {L"file:" + missingLinux + L",fast", false,
         L"unknown option \"fast\" (a file takes loop and rate=N), or no file " + missingLinux + L",fast"},
        {L"file:" + missingLinux + L",fast,loop", false,
         L"unknown option \"fast\" (a file takes loop and rate=N), or no file " + missingLinux + L",fast"},
        {L"file:/home/user/no,such/walk.nmea", false, L"no file /home/user/no,such/walk.nmea"},
        {L"file:/tmp", false, L"/tmp is a folder, not a capture file"},
        // Streams and devices may still come, and are not opened to see.
        {L"file:/dev/null", true, L""},
        {L"file:\\\\.\\pipe\\kivlode-no-such-pipe", true, L""},
        {L"serial:COM1", true, L""},  // the prefix's own COM1
        {L"serial:COM77", false, L"there is no serial port COM77"},
        {L"gpsd://127.0.0.1:1", true, L""},  // may still come up
    };
    for (const auto& c : cases) {
        // Each of these settings is well formed, even with the unknown option, so parsing must
        // succeed before the source is looked for.
        SourceSetting s = Parsed(c.setting);
        std::wstring problem;
        EXPECT_EQ(kivlode::gpsid::SourceIsThere(s, &problem), c.there) << testing::PrintToString(c.setting);
        // Also checks that problem stays empty when the source is there.
        EXPECT_EQ(problem, c.says) << testing::PrintToString(c.setting);
    }
}

TEST(SourceSettingTest, PlacesInWords)
{
    EXPECT_EQ(kivlode::gpsid::SourcePlace(Parsed(L"gpsd://127.0.0.1:2947")), L"gpsd at 127.0.0.1:2947");
    // host is stored as ::1, so the brackets have to be put back to keep address and port apart.
    EXPECT_EQ(kivlode::gpsid::SourcePlace(Parsed(L"gpsd://[::1]:2948")), L"gpsd at [::1]:2948");
    // The baud rate is left out, as ",loop" is below: the words say where the source is, not how
    // it is read.
    EXPECT_EQ(kivlode::gpsid::SourcePlace(Parsed(L"serial:COM3,9600")), L"the serial port COM3");
    EXPECT_EQ(kivlode::gpsid::SourcePlace(Parsed(L"file:/home/me/walk.nmea,loop")),
              L"the capture file /home/me/walk.nmea");
}

}  // namespace
