/*
 * Feeds gpsd's JSON reports to GpsdDecoder and checks the fix state, the counters and the epoch
 * signals that follow. Report takes one complete report with its receive time and returns true
 * when it makes a new epoch; Feed takes raw bytes, splits them at line ends and calls back once
 * per epoch. Both work on the same state, which State() exposes, so a test's reports build on the
 * ones before them and their order matters. A TPV carries the fix, a SKY the satellites, and a
 * POLL holds both.
 */
#include "platform/gpsid/gpsd/gpsd_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kivlode::gpsid::FixKind;
using kivlode::gpsid::GpsdDecoder;

const std::string kTpv =
    R"({"class":"TPV","device":"/dev/pts/1","mode":3,"time":"2026-11-22T09:53:28.797Z","ept":0.005,)"
    R"("lat":-27.210688333,"lon":153.052058333,"altHAE":55.6000,"altMSL":13.4000,"alt":13.4000,)"
    R"("track":276.3400,"magvar":10.9,"speed":0.885,"status":2})";
// Three satellites in view with two used; PRN 2 comes first and is unused, so a decoder that mixed
// up the two lists would give wrong counts and positions.
const std::string kSky =
    R"({"class":"SKY","device":"/dev/pts/1","vdop":9.00,"hdop":7.50,"pdop":11.70,"satellites":[)"
    R"({"PRN":2,"el":15.0,"az":123.0,"ss":0.0,"used":false},{"PRN":5,"el":45.0,"az":347.0,"ss":45.0,"used":true},)"
    R"({"PRN":12,"el":39.0,"az":2.0,"ss":45.0,"used":true}]})";

TEST(GpsdReportTest, TpvGivesTheFix)
{
    GpsdDecoder decoder;
    EXPECT_TRUE(decoder.Report(kTpv, 10));
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::ThreeD);
    EXPECT_DOUBLE_EQ(s.latitude.value, -27.210688333);
    EXPECT_DOUBLE_EQ(s.longitude.value, 153.052058333);
    EXPECT_EQ(s.latitude.receivedMs, 10);
    EXPECT_EQ(s.utcTime.value.year, 2026);
    EXPECT_EQ(s.utcTime.value.month, 11);
    EXPECT_EQ(s.utcTime.value.day, 22);
    EXPECT_EQ(s.utcTime.value.hour, 9);
    EXPECT_EQ(s.utcTime.value.minute, 53);
    EXPECT_EQ(s.utcTime.value.second, 28);
    EXPECT_EQ(s.utcTime.value.millisecond, 797);
    // gpsd gives metres per second and the state holds knots: 0.885 / 0.514444 is about 1.7203.
    EXPECT_NEAR(s.speedKnots.value, 0.885 / 0.514444, 1e-5);
    EXPECT_FLOAT_EQ(s.headingDegrees.value, 276.34f);
    EXPECT_FLOAT_EQ(s.altitudeSeaLevel.value, 13.4f);
    EXPECT_FLOAT_EQ(s.altitudeEllipsoid.value, 55.6f);
    EXPECT_EQ(s.quality.value, kivlode::gpsid::FixQuality::Dgps);
}

TEST(GpsdReportTest, OneEpochPerFixTime)
{
    GpsdDecoder decoder;
    EXPECT_TRUE(decoder.Report(kTpv, 0));
    EXPECT_FALSE(decoder.Report(kTpv, 100));  // gpsd repeats a cycle's TPV as sentences come in
    std::string later = kTpv;
    // Both texts are six characters long, so the JSON stays whole and just the time moves, by one
    // second.
    later.replace(later.find("28.797"), 6, "29.797");
    EXPECT_TRUE(decoder.Report(later, 1000));
    EXPECT_FALSE(decoder.Report(kSky, 1100));
    // Without a time: once a second at most.
    const std::string noFix = R"({"class":"TPV","mode":1})";
    EXPECT_TRUE(decoder.Report(noFix, 2000));
    EXPECT_FALSE(decoder.Report(noFix, 2500));
    EXPECT_TRUE(decoder.Report(noFix, 3000));
    // The reports at 0, 1000, 2000 and 3000 ms counted; the repeats at 100 and 2500 and the SKY at
    // 1100 did not.
    EXPECT_EQ(decoder.Counters().epochs, 4u);
}

TEST(GpsdReportTest, NoFixClearsThePosition)
{
    GpsdDecoder decoder;
    decoder.Report(kTpv, 0);
    decoder.Report(R"({"class":"TPV","device":"/dev/pts/1","mode":1})", 1000);
    // A reference to the decoder's live state: the checks after the next Report read that report's
    // result through the same s.
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::None);
    EXPECT_FALSE(s.latitude.Has());
    EXPECT_FALSE(s.utcTime.Has());
    EXPECT_FALSE(s.speedKnots.Has());
    // A fix whose time gpsd does not know yet has no time.
    decoder.Report(R"({"class":"TPV","mode":3,"lat":-27.2,"lon":153.0})", 2000);
    EXPECT_TRUE(s.latitude.Has());
    EXPECT_FALSE(s.utcTime.Has());
}

TEST(GpsdReportTest, SkyGivesDilutionsAndSatellites)
{
    GpsdDecoder decoder;
    EXPECT_FALSE(decoder.Report(kSky, 5));
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_FLOAT_EQ(s.positionDilution.value, 11.7f);
    EXPECT_FLOAT_EQ(s.horizontalDilution.value, 7.5f);
    EXPECT_FLOAT_EQ(s.verticalDilution.value, 9.0f);
    EXPECT_EQ(s.satelliteCount.value, 2u);
    ASSERT_EQ(s.satellitesUsed.value.count, 2);
    // PRN 2 is skipped as unused, so the used list is 5, 12 and index 1 holds 12.
    EXPECT_EQ(s.satellitesUsed.value.prns[1], 12u);
    ASSERT_EQ(s.satellitesInView.value.count, 3);
    EXPECT_EQ(s.satellitesInView.value.list[1].elevation, 45u);
    EXPECT_EQ(s.satellitesInView.value.list[1].azimuth, 347u);
    EXPECT_EQ(s.satellitesInView.value.list[1].snr, 45u);
}

TEST(GpsdReportTest, PollAnswerDeliversTheHeldFix)
{
    GpsdDecoder decoder;
    int epochs = 0;
    decoder.Feed(R"({"class":"VERSION","release":"3.22","proto_major":3,"proto_minor":14})"
                 "\n"
                 R"({"class":"POLL","time":"2026-11-22T09:53:29.000Z","active":1,"tpv":[)" +
                     kTpv + "],\"sky\":[" + kSky + "]}\n",
                 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 1);
    EXPECT_DOUBLE_EQ(decoder.State().latitude.value, -27.210688333);
    EXPECT_EQ(decoder.State().satellitesInView.value.count, 3);
    // The VERSION line: valid JSON of a class the decoder has no use for counts as ignored and not
    // as malformed.
    EXPECT_EQ(decoder.Counters().ignored, 1u);
}

TEST(GpsdReportTest, ReportsSplitAcrossReadsAreJoined)
{
    GpsdDecoder decoder;
    int epochs = 0;
    const std::string line = kTpv + "\r\n";
    // One byte per call is the hardest split: no call holds a whole report, and still exactly one
    // epoch must come of it.
    for (const char c : line)
        decoder.Feed(std::string_view(&c, 1), 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 1);
}

TEST(GpsdReportTest, BadReportsAreCountedAndChangeNothing)
{
    // Faults of syntax, type, range and missing members: latitude 91 is past 90, 30 February is no
    // date, and 1e999 overflows a double.
    const std::string bad[] = {
        "not json",
        R"({"class":"TPV","mode":3,"lat":91.0,"lon":153.0,"time":"2026-11-22T09:53:30.000Z"})",
        R"({"class":"TPV","mode":3,"lat":"-27.2","lon":153.0})",
        R"({"class":"TPV","mode":7,"lat":-27.2,"lon":153.0})",
        R"({"class":"TPV","mode":3,"lat":-27.2,"lon":153.0,"time":"2026-02-30T09:53:30.000Z"})",
        R"({"class":"TPV","mode":3,"lat":-27.2,"lon":153.0,"time":12})",
        R"({"class":"TPV","mode":3,"lat":-27.2,"lon":153.0,"speed":-1})",
        R"({"class":"TPV","lat":-27.2,"lon":153.0})",
        R"({"class":"SKY","satellites":{"PRN":2}})",
        R"({"class":"SKY","satellites":[{"PRN":2,"used":"yes"}]})",
        R"({"class":"SKY","satellites":[{"el":20}]})",
        R"({"class":"POLL","tpv":{}})",
        R"({"class":7})",
        R"([1,2,3])",
        R"({"class":"TPV","mode":3,"lat":-27.2,"lon":1e999})",
    };
    GpsdDecoder decoder;
    // Good reports go in first, so a bad one that got partly applied would show as a changed
    // value.
    decoder.Report(kTpv, 0);
    decoder.Report(kSky, 0);
    for (const std::string& line : bad)
        EXPECT_FALSE(decoder.Report(line, 500)) << line;
    EXPECT_EQ(decoder.Counters().malformed, std::size(bad));
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_DOUBLE_EQ(s.latitude.value, -27.210688333);
    // Still 0 and not 500: a rejected report does not make the old position look newer either.
    EXPECT_EQ(s.latitude.receivedMs, 0);
    EXPECT_EQ(s.satellitesInView.value.count, 3);

    int epochs = 0;
    decoder.Feed(std::string(GpsdDecoder::kMaxReportLength + 10, '{') + "\n" + kTpv + "\n", 1000, [&] { ++epochs; });
    EXPECT_EQ(decoder.Counters().overlong, 1u);
    EXPECT_EQ(epochs, 0);  // the same fix as before
}

}  // namespace

namespace {

// Bytes without a line end, fed as they come: counted while they come, and
// the line after them still decodes.
TEST(GpsdReportTest, EndlessLineIsCountedAsItComes)
{
    GpsdDecoder decoder;
    const std::string chunk(4096, 'x');
    const int chunks = 64;  // four report lengths
    for (int i = 0; i < chunks; ++i)
        decoder.Feed(chunk, 0, [] {});
    EXPECT_EQ(decoder.Counters().overlong, 3u);  // the first report length is kept, unjudged yet
    int epochs = 0;
    // The leading newline ends the long line; without it the report would count as more of the
    // same line and be lost.
    decoder.Feed(std::string("\n") + kTpv + "\n", 0, [&] { ++epochs; });
    EXPECT_EQ(decoder.Counters().overlong, 3u);  // nothing left over since the last count
    EXPECT_EQ(epochs, 1);
}

}  // namespace
