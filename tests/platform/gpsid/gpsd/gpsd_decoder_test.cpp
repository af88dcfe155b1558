/*
 * Feeds gpsd's JSON reports to a GpsdDecoder and checks the fix state, the counters and the words
 * it gives for what it refuses. Report takes one whole report with its arrival time in
 * milliseconds and returns whether it made an epoch; Feed takes raw bytes, joins them into lines
 * and calls back for an epoch. State is kept from one report to the next, so the order of reports
 * and their arrival times decide the outcome. Single tests cover fields, epochs and line handling,
 * while tables of cases cover which fix is believed, unknown dilutions and the range of each
 * member.
 */
#include "platform/gpsid/gpsd/gpsd_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gpsid/time/plausible_date.h"
#include "tests/support/input_counters.h"

namespace {

using kivlode::gpsid::FixKind;
using kivlode::gpsid::GpsdDecoder;
using kivlode_test::CountersText;

// The ellipsoid height (55.6) differs from the two sea level ones (13.4), so a mix-up of altitudes
// would show. Tests that need a later fix edit the seconds in this text.
const std::string kTpv =
    R"({"class":"TPV","device":"/dev/pts/1","mode":3,"time":"2026-11-22T09:53:28.797Z","ept":0.005,)"
    R"("lat":-27.210688333,"lon":153.052058333,"altHAE":55.6000,"altMSL":13.4000,"alt":13.4000,)"
    R"("track":276.3400,"magvar":10.9,"speed":0.885,"status":2})";
// Three satellites, of which the first is not used, so the counts of those in view and those used
// differ. The three dilutions differ as well, which would expose a swap.
const std::string kSky =
    R"({"class":"SKY","device":"/dev/pts/1","vdop":9.00,"hdop":7.50,"pdop":11.70,"satellites":[)"
    R"({"PRN":2,"el":15.0,"az":123.0,"ss":0.0,"used":false},{"PRN":5,"el":45.0,"az":347.0,"ss":45.0,"used":true},)"
    R"({"PRN":12,"el":39.0,"az":2.0,"ss":45.0,"used":true}]})";

TEST(GpsdDecoderTest, TpvGivesTheFix)
{
    GpsdDecoder decoder;
    // True means that the report completed an epoch. The counters go into the message because they
    // tell whether a report was ignored or found malformed.
    EXPECT_TRUE(decoder.Report(kTpv, 10)) << "no epoch: " << CountersText(decoder.Counters());
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::ThreeD);
    EXPECT_DOUBLE_EQ(s.latitude.value, -27.210688333);
    EXPECT_DOUBLE_EQ(s.longitude.value, 153.052058333);
    // Fields carry the arrival time passed to Report, not the time written in the report.
    EXPECT_EQ(s.latitude.receivedMs, 10);
    EXPECT_EQ(s.utcTime.value.year, 2026);
    EXPECT_EQ(s.utcTime.value.month, 11);
    EXPECT_EQ(s.utcTime.value.day, 22);
    EXPECT_EQ(s.utcTime.value.hour, 9);
    EXPECT_EQ(s.utcTime.value.minute, 53);
    EXPECT_EQ(s.utcTime.value.second, 28);
    EXPECT_EQ(s.utcTime.value.millisecond, 797);
    // gpsd gives metres per second and the state holds knots: 0.885 / 0.514444 is about 1.72.
    EXPECT_NEAR(s.speedKnots.value, 0.885 / 0.514444, 1e-5);
    EXPECT_FLOAT_EQ(s.headingDegrees.value, 276.34f);
    EXPECT_FLOAT_EQ(s.altitudeSeaLevel.value, 13.4f);
    EXPECT_FLOAT_EQ(s.altitudeEllipsoid.value, 55.6f);
    // Comes from the TPV's "status" of 2.
    EXPECT_EQ(s.quality.value, kivlode::gpsid::FixQuality::Dgps);
}

// Epochs are expected at 0, 1000, 2000 and 3000 ms, which makes the 4 checked at the end. The
// repeat at 100, the SKY at 1100 and the early report at 2500 add none.
TEST(GpsdDecoderTest, OneEpochPerFixTime)
{
    GpsdDecoder decoder;
    EXPECT_TRUE(decoder.Report(kTpv, 0)) << "no epoch for the first fix: " << CountersText(decoder.Counters());
    // gpsd repeats a cycle's TPV as sentences come in.
    EXPECT_FALSE(decoder.Report(kTpv, 100)) << "an epoch for the same fix time again";
    std::string later = kTpv;
    // Moves the fix time on by exactly one second; the replaced text has the same length, and the
    // rest of the report stays as it was.
    later.replace(later.find("28.797"), 6, "29.797");
    EXPECT_TRUE(decoder.Report(later, 1000)) << "no epoch for a second later: " << CountersText(decoder.Counters());
    EXPECT_FALSE(decoder.Report(kSky, 1100)) << "an epoch for a SKY";
    // Without a time: once a second at most.
    const std::string noFix = R"({"class":"TPV","mode":1})";
    // The previous epoch was at 1000 ms, so this one is due. At 2500 just 500 ms have passed, and
    // at 3000 exactly 1000 ms, which is already enough.
    EXPECT_TRUE(decoder.Report(noFix, 2000)) << "no epoch for no fix: " << CountersText(decoder.Counters());
    EXPECT_FALSE(decoder.Report(noFix, 2500)) << "an epoch for no fix half a second after the last";
    EXPECT_TRUE(decoder.Report(noFix, 3000))
        << "no epoch for no fix a second after the last: " << CountersText(decoder.Counters());
    EXPECT_EQ(decoder.Counters().epochs, 4u);
}

TEST(GpsdDecoderTest, NoFixClearsThePosition)
{
    GpsdDecoder decoder;
    decoder.Report(kTpv, 0);
    // Mode 1 is gpsd's "no fix". It has to wipe position, time and speed; left in place, they
    // would pass for a current fix.
    decoder.Report(R"({"class":"TPV","device":"/dev/pts/1","mode":1})", 1000);
    // A reference into the decoder, so the checks after the next report see that report's effect
    // without asking for the state again.
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::None);
    EXPECT_FALSE(s.latitude.Has()) << s.latitude.value << " kept from " << s.latitude.receivedMs << " ms";
    EXPECT_FALSE(s.utcTime.Has()) << "kept from " << s.utcTime.receivedMs << " ms";
    EXPECT_FALSE(s.speedKnots.Has()) << s.speedKnots.value << " kept from " << s.speedKnots.receivedMs << " ms";
    // A fix whose time gpsd does not know yet has no time.
    decoder.Report(R"({"class":"TPV","mode":3,"lat":-27.2,"lon":153.0})", 2000);
    EXPECT_TRUE(s.latitude.Has()) << CountersText(decoder.Counters());
    EXPECT_FALSE(s.utcTime.Has()) << "a time of year " << s.utcTime.value.year << " from " << s.utcTime.receivedMs
                                  << " ms";
}

TEST(GpsdDecoderTest, SkyGivesDilutionsAndSatellites)
{
    GpsdDecoder decoder;
    // A SKY updates the state but makes no epoch; epochs come from TPV reports.
    EXPECT_FALSE(decoder.Report(kSky, 5)) << "an epoch for a SKY";
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_FLOAT_EQ(s.positionDilution.value, 11.7f);
    EXPECT_FLOAT_EQ(s.horizontalDilution.value, 7.5f);
    EXPECT_FLOAT_EQ(s.verticalDilution.value, 9.0f);
    // Counts the satellites used, not the three in view.
    EXPECT_EQ(s.satelliteCount.value, 2u);
    ASSERT_EQ(s.satellitesUsed.value.count, 2);
    // PRN 2 is not used, so the used list is 5, 12 and index 1 holds 12. The list in view keeps
    // the three in report order, where index 1 is PRN 5.
    EXPECT_EQ(s.satellitesUsed.value.prns[1], 12u);
    ASSERT_EQ(s.satellitesInView.value.count, 3);
    EXPECT_EQ(s.satellitesInView.value.list[1].elevation, 45u);
    EXPECT_EQ(s.satellitesInView.value.list[1].azimuth, 347u);
    EXPECT_EQ(s.satellitesInView.value.list[1].snr, 45u);
}

TEST(GpsdDecoderTest, PollAnswerDeliversTheHeldFix)
{
    GpsdDecoder decoder;
    int epochs = 0;
    // The POLL wraps a TPV and a SKY in arrays, and both have to reach the state. Its clock reads
    // 09:53:29.000 and the fix 09:53:28.797, an age of 0.203 s, recent enough to be taken.
    decoder.Feed(R"({"class":"VERSION","release":"3.22","proto_major":3,"proto_minor":14})"
                 "\n"
                 R"({"class":"POLL","time":"2026-11-22T09:53:29.000Z","active":1,"tpv":[)" +
                     kTpv + "],\"sky\":[" + kSky + "]}\n",
                 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 1);
    EXPECT_DOUBLE_EQ(decoder.State().latitude.value, -27.210688333);
    EXPECT_EQ(decoder.State().satellitesInView.value.count, 3);
    // The VERSION line is counted as ignored, not as malformed.
    EXPECT_EQ(decoder.Counters().ignored, 1u);
}

TEST(GpsdDecoderTest, ReportsSplitAcrossReadsAreJoined)
{
    GpsdDecoder decoder;
    int epochs = 0;
    // Ends in a carriage return as well as a line feed; the extra character must not spoil the
    // JSON.
    const std::string line = kTpv + "\r\n";
    // One byte per call is the hardest split there is. The view points at a loop variable that is
    // gone after the call, so the decoder has to keep its own copy of the bytes.
    for (const char c : line)
        decoder.Feed(std::string_view(&c, 1), 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 1);
}

TEST(GpsdDecoderTest, BadReportsAreCountedAndChangeNothing)
{
    // Reports with a fault in syntax, type, range or a missing member. In most of them the other
    // values are plausible, so a decoder that stored members before checking the whole report
    // would be caught. The last longitude, 1e999, is too large for a double.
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
    // Good reports come first, to give the bad ones something to damage. A latitude of -27.2 or an
    // arrival time of 500 in the state afterwards would mean that part of a refused report got in.
    decoder.Report(kTpv, 0);
    decoder.Report(kSky, 0);
    for (const std::string& line : bad)
        EXPECT_FALSE(decoder.Report(line, 500)) << line;
    EXPECT_EQ(decoder.Counters().malformed, std::size(bad));
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_DOUBLE_EQ(s.latitude.value, -27.210688333);
    EXPECT_EQ(s.latitude.receivedMs, 0);
    EXPECT_EQ(s.satellitesInView.value.count, 3);

    int epochs = 0;
    // The run of braces is 10 bytes over the limit and is dropped up to its line end. The TPV
    // after it still decodes, but has the same fix time as the one at 0 ms, so it makes no epoch.
    decoder.Feed(std::string(GpsdDecoder::kMaxReportLength + 10, '{') + "\n" + kTpv + "\n", 1000, [&] { ++epochs; });
    EXPECT_EQ(decoder.Counters().overlong, 1u);
    EXPECT_EQ(epochs, 0);  // the same fix as before
}

}  // namespace

namespace {

// Bytes without a line end, fed as they come: counted while they come, and
// the line after them still decodes.
TEST(GpsdDecoderTest, EndlessLineIsCountedAsItComes)
{
    GpsdDecoder decoder;
    const std::string chunk(4096, 'x');
    const int chunks = 64;  // four report lengths
    // 64 chunks of 4096 bytes are 262,144 bytes, four times the 64 KiB limit. The first 64 KiB
    // could still turn out to be a report once a line end comes; the three lengths beyond it are
    // counted one by one.
    for (int i = 0; i < chunks; ++i)
        decoder.Feed(chunk, 0, [] {});
    EXPECT_EQ(decoder.Counters().overlong, 3u);  // the first report length is kept, unjudged yet
    int epochs = 0;
    // The line end closes the endless line and must not count it once more; the TPV behind it
    // starts clean.
    decoder.Feed(std::string("\n") + kTpv + "\n", 0, [&] { ++epochs; });
    EXPECT_EQ(decoder.Counters().overlong, 3u);  // nothing left over since the last count
    EXPECT_EQ(epochs, 1);
}

}  // namespace

namespace {

// ---- what is taken for the fix ----

// more: members of the TPV's own, ",\"status\":8".
std::string Tpv(const std::string& device, int mode, double lat, const std::string& time, const std::string& more = "")
{
    // Device and time go in unescaped, so a case can pass JSON escapes or raw UTF-8 bytes to the
    // decoder. std::to_string writes six decimals: 48.1 becomes 48.100000, which parses back to
    // the same double, so the exact comparison in the test below works. The longitude is fixed
    // because no case depends on it.
    return R"({"class":"TPV","device":")" + device + R"(","mode":)" + std::to_string(mode) + R"(,"time":")" + time +
           R"(","lat":)" + std::to_string(lat) + R"(,"lon":13.2)" + more + "}";
}

std::string Poll(const std::string& time, const std::string& tpvs)
{
    // The time is that of gpsd's own clock when it answers, against which the age of the fixes is
    // judged. Several TPVs are passed joined by commas; an empty text gives an empty list.
    return R"({"class":"POLL","time":")" + time + R"(","active":1,"tpv":[)" + tpvs + "]}";
}

// Two receivers on one gpsd. The decoder follows the one that gives a satellite fix and disregards
// the other while the first keeps reporting one. After a silence of 2000 ms the first is still
// followed; at 2001 ms the other takes over. When the followed one reports that it lost its fix,
// the other can take over at once.
const std::string kUsb = "/dev/ttyUSB0";
const std::string kAcm = "/dev/ttyACM0";

// Meant for years relative to LatestFixYear(), so that the cases at the limit keep their meaning
// when the limit moves.
std::string YearTime(int year)
{
    return std::to_string(year) + "-06-03T10:00:00.000Z";
}

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

// The arrival time is independent of the time inside the line: a fix may be days old by its own
// time and still arrive at 0 ms.
struct Timed {
    int64_t ms;
    std::string line;
};

// A sequence of reports and what has to remain after the last one. "what" also becomes the test's
// name, so it must be unique and made of letters, digits or underscores. As latitude 0 stands for
// no fix, a case cannot expect a fix on the equator.
struct TruthCase {
    const char* what;
    std::vector<Timed> reports;
    double latitude;      // of the fix at the end; 0: no fix
    const char* problem;  // words Problem() holds at the end; "": none
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the structure.
void PrintTo(const TruthCase& c, std::ostream* os)
{
    *os << c.what;
}

class TruthTest : public testing::TestWithParam<TruthCase> {};

TEST_P(TruthTest, TakesOnlyACurrentPlausibleFixOfTheFollowedDevice)
{
    const TruthCase& c = GetParam();
    GpsdDecoder decoder;
    // Goes through Feed, with the line end added, so that limits on the line length are covered as
    // well. Epochs are of no interest here, hence the empty callback.
    for (const Timed& r : c.reports)
        decoder.Feed(r.line + "\n", r.ms, [] {});
    const kivlode::gpsid::FixState& s = decoder.State();
    // The words go into the log and onto the terminal as they are.
    for (const char ch : decoder.Problem())
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7f)
            << "a byte " << static_cast<int>(static_cast<unsigned char>(ch)) << " in: " << decoder.Problem();
    if (c.latitude == 0) {
        EXPECT_FALSE(s.latitude.Has()) << "a fix at " << s.latitude.value;
    } else {
        // Exact equality is intended: the decoder has to pass the number on unchanged.
        EXPECT_TRUE(s.latitude.Has() && s.latitude.value == c.latitude)
            << "the fix is at " << s.latitude.value << ", has " << s.latitude.Has();
    }
    // An empty expectation demands that there are no words at all, so an earlier complaint has to
    // be gone once a good fix, or a plain report of no fix, has come.
    if (*c.problem == '\0') {
        EXPECT_EQ(decoder.Problem(), "");
    } else {
        EXPECT_NE(decoder.Problem().find(c.problem), std::string::npos) << decoder.Problem();
    }
}

const std::string kNow = "2026-06-03T10:00:00.000Z";

// A TPV that comes by itself is not held against a clock; its date just has to lie from the GPS
// epoch to the latest believed year. Status 5, 7 and 8 are no satellite fix and end a fix already
// held, while 0, 3 and 6 are taken. A refused report's problem lasts until a good one comes; a
// VERSION does not clear it. Quoted texts are cut at 40 characters before escaping: in
// LongTextInATime the 24 of the time and 16 of the repeated letter remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruthTest,
    testing::Values(
        TruthCase{"PollOfAFixTwoDaysOld",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-01T10:00:00.000Z"))}},
                  0,
                  "holds only a fix of 2026-06-01T10:00:00.000Z, 2 days before its clock's time, "
                  "2026-06-03T10:00:00.000Z; no position report has come since"},
        TruthCase{"PollOfAFixThreeSecondsOld",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T09:59:57.000Z"))}},
                  0,
                  "3.000 s before"},
        TruthCase{"PollOfACurrentFix", {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T09:59:59.000Z"))}}, 51.5, ""},
        TruthCase{
            "PollOfAFixTwoSecondsOld", {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T09:59:58.000Z"))}}, 51.5, ""},
        TruthCase{"PollOfAFixJustOverTwoSecondsOld",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T09:59:57.999Z"))}},
                  0,
                  "2.001 s before"},
        TruthCase{
            "PollOfAFixTwoSecondsAhead", {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T10:00:02.000Z"))}}, 51.5, ""},
        TruthCase{"PollOfAFixJustOverTwoSecondsAhead",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-03T10:00:02.001Z"))}},
                  0,
                  "2.001 s after"},
        // gpsd's clock a day behind (a board without its clock's battery).
        TruthCase{"PollOfAFixADayAhead",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-04T10:00:00.000Z"))}},
                  0,
                  "holds only a fix of 2026-06-04T10:00:00.000Z, 24 h after its clock's time"},
        TruthCase{"PollOfAFixThreeDaysAhead",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-06T10:00:00.000Z"))}},
                  0,
                  "3 days after"},
        TruthCase{"PollOfAnOldFixThenNoFix",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-01T10:00:00.000Z"))}, {1000, Tpv(kUsb, 1, 0, kNow)}},
                  0,
                  ""},
        TruthCase{"PollOfAnOldFixThenOneOfNothing",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-01T10:00:00.000Z"))}, {9000, Poll(kNow, "")}},
                  0,
                  ""},
        TruthCase{"PollOfAnOldFixThenAVersion",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-01T10:00:00.000Z"))},
                   {9000, R"({"class":"VERSION","release":"3.22"})"}},
                  0,
                  "holds only a fix of 2026-06-01T10:00:00.000Z"},
        TruthCase{"PollOfAnOldFixThenAFix",
                  {{0, Poll(kNow, Tpv(kUsb, 3, 51.5, "2026-06-01T10:00:00.000Z"))}, {1000, Tpv(kUsb, 3, 52.5, kNow)}},
                  52.5,
                  ""},
        TruthCase{"PollWithoutItsOwnTime",
                  {{0, R"({"class":"POLL","active":1,"tpv":[)" + Tpv(kUsb, 3, 51.5, kNow) + "]}"}},
                  0,
                  ""},
        TruthCase{"PollTakesTheDeviceWithAFix",
                  {{0, Poll(kNow, Tpv(kAcm, 1, 0, kNow) + "," + Tpv(kUsb, 3, 51.5, kNow))}},
                  51.5,
                  ""},
        TruthCase{"TimeOf9999ThenASaneOne",
                  {{0, Tpv(kUsb, 3, 10.5, "9999-12-31T23:59:59Z")}, {500, Tpv(kUsb, 3, 11.5, kNow)}},
                  11.5,
                  ""},
        TruthCase{"TimeOf9999", {{0, Tpv(kUsb, 3, 10.5, "9999-12-31T23:59:59Z")}}, 0, "9999-12-31T23:59:59Z is after"},
        TruthCase{"LatestYearBelieved", {{0, Tpv(kUsb, 3, 10.5, YearTime(kivlode::gpsid::LatestFixYear()))}}, 10.5, ""},
        TruthCase{"YearAfterTheLatest",
                  {{0, Tpv(kUsb, 3, 10.5, YearTime(kivlode::gpsid::LatestFixYear() + 1))}},
                  0,
                  "years after this program was built"},
        TruthCase{"BeforeTheGpsEpoch",
                  {{0, Tpv(kUsb, 3, 10.5, "1980-01-05T23:59:59Z")}},
                  0,
                  "is before the GPS epoch, 1980-01-06"},
        TruthCase{"AtTheGpsEpoch", {{0, Tpv(kUsb, 3, 10.5, "1980-01-06T00:00:00Z")}}, 10.5, ""},
        TruthCase{"LatitudeOf91", {{0, Tpv(kUsb, 3, 91, kNow)}}, 0, R"(a TPV: its "lat" 91 is outside -90 to 90)"},
        TruthCase{"LatitudeInWords",
                  {{0, R"({"class":"TPV","device":"/dev/ttyUSB0","mode":3,"lat":"52.1","lon":13.2})"}},
                  0,
                  R"(rejected (1 since the last one taken): a TPV: its "lat" is not a number)"},
        TruthCase{"SecondDeviceWithoutAFix", {{0, Tpv(kUsb, 3, 48.1, kNow)}, {0, Tpv(kAcm, 1, 0, kNow)}}, 48.1, ""},
        TruthCase{
            "SecondDeviceWithAFixOfItsOwn", {{0, Tpv(kUsb, 3, 48.1, kNow)}, {0, Tpv(kAcm, 3, 49.1, kNow)}}, 48.1, ""},
        TruthCase{"FollowedDeviceLosesItsFix",
                  {{0, Tpv(kUsb, 3, 48.1, kNow)}, {1000, Tpv(kUsb, 1, 0, kNow)}, {1000, Tpv(kAcm, 3, 49.1, kNow)}},
                  49.1,
                  ""},
        // Followed through 2 s of silence, and no longer.
        TruthCase{"FollowedDeviceSilentForTwoSeconds",
                  {{0, Tpv(kUsb, 3, 48.1, kNow)}, {2000, Tpv(kAcm, 3, 49.1, "2026-06-03T10:00:02.000Z")}},
                  48.1,
                  ""},
        TruthCase{"FollowedDeviceFallsSilent",
                  {{0, Tpv(kUsb, 3, 48.1, kNow)}, {2001, Tpv(kAcm, 3, 49.1, "2026-06-03T10:00:03.000Z")}},
                  49.1,
                  ""},
        // gpsd's "status": no satellite, no fix; GNSS with dead reckoning has them.
        TruthCase{"DeadReckoningAlone",
                  {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":5)")}},
                  0,
                  "reports a dead-reckoned position without satellites (TPV status 5), which is not a fix"},
        TruthCase{"SurveyedOrTypedIn",
                  {{0, Tpv(kUsb, 2, 48.1, kNow, R"(,"status":7)")}},
                  0,
                  "reports a surveyed or typed-in position (TPV status 7), which is not a fix"},
        TruthCase{"Simulated",
                  {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":8)")}},
                  0,
                  "reports a simulated position (TPV status 8), which is not a fix"},
        TruthCase{"GnssWithDeadReckoning", {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":6)")}}, 48.1, ""},
        TruthCase{"RtkFixed", {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":3)")}}, 48.1, ""},
        TruthCase{"UnknownStatus", {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":0)")}}, 48.1, ""},
        TruthCase{"FixAfterASimulatedOne",
                  {{0, Tpv(kUsb, 3, 48.1, kNow, R"(,"status":8)")}, {1000, Tpv(kUsb, 3, 48.2, kNow)}},
                  48.2,
                  ""},
        TruthCase{"FixAfterAFixOfTheSameDevice",
                  {{0, Tpv(kUsb, 3, 48.1, kNow)}, {1000, Tpv(kUsb, 3, 48.2, kNow, R"(,"status":8)")}},
                  0,
                  "simulated"},
        TruthCase{"SimulatingDeviceIsNotFollowed",
                  {{0, Tpv(kAcm, 3, 49.1, kNow, R"(,"status":8)")}, {0, Tpv(kUsb, 3, 48.1, kNow)}},
                  48.1,
                  ""},
        TruthCase{"PollPrefersASatelliteFix",
                  {{0, Poll(kNow, Tpv(kAcm, 3, 49.1, kNow, R"(,"status":5)") + "," + Tpv(kUsb, 3, 48.1, kNow))}},
                  48.1,
                  ""},
        TruthCase{
            "PollOfASimulatedFixAlone", {{0, Poll(kNow, Tpv(kAcm, 3, 49.1, kNow, R"(,"status":8)"))}}, 0, "simulated"},
        // Texts echoed as they came, escaped.
        TruthCase{"NonAsciiInATime",
                  {{0, Tpv(kUsb, 3, 10.5, "2026-06-03T10:00:0\xc3\xa9.000Z")}},
                  0,
                  R"(a TPV: its time "2026-06-03T10:00:0\u00e9.000Z" is not a time)"},
        TruthCase{"AstralCharacterInATime",
                  {{0, Tpv(kUsb, 3, 10.5, "2026-06-03T10:00:00.000\xf0\x9f\x98\x80Z")}},
                  0,
                  R"("2026-06-03T10:00:00.000\ud83d\ude00Z" is not a time)"},
        TruthCase{"LineBreakInATime",
                  {{0, Tpv(kUsb, 3, 10.5, R"(2026-06-03\u000aT10:00:00.000Z)")}},
                  0,
                  R"("2026-06-03\u000aT10:00:00.000Z" is not a time)"},
        TruthCase{"QuoteInATime",
                  {{0, Tpv(kUsb, 3, 10.5, R"(2026-06-03\"T10:00:00.000Z)")}},
                  0,
                  R"("2026-06-03\"T10:00:00.000Z" is not a time)"},
        // Cut after 40 characters.
        TruthCase{
            "LongTextInATime",
            {{0, Tpv(kUsb, 3, 10.5, "2026-06-03T10:00:00.000Z" + Repeated("\xc3\xa9", 100) + "Z")}},
            0,
            R"(.000Z\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9..." is)"},
        TruthCase{"LineOfTheLongestReport",
                  {{0, std::string(GpsdDecoder::kMaxReportLength, 'x')}},
                  0,
                  "a line that is not a JSON object"},
        TruthCase{"LineLongerThanAReport",
                  {{0, std::string(GpsdDecoder::kMaxReportLength + 1, 'x')}},
                  0,
                  "sends reports that are rejected (1 since the last one taken): a line longer than a report can be "
                  "(64 KiB)"},
        TruthCase{"LongLineThenAFix",
                  {{0, std::string(GpsdDecoder::kMaxReportLength + 1, 'x')}, {0, Tpv(kUsb, 3, 48.1, kNow)}},
                  48.1,
                  ""}),
    [](const auto& info) { return std::string(info.param.what); });

// gpsd's own horizontal error: its eph, else the radius over epx and epy;
// 0 or missing is none, and a TPV without one takes away the last.
TEST(GpsdDecoderTest, TpvGivesItsHorizontalError)
{
    // Left without its closing brace, so that a case can append members before the text is closed.
    const std::string tpv = R"({"class":"TPV","mode":3,"time":"2026-06-03T10:00:00.000Z","lat":52.1,"lon":5.3)";
    const struct {
        std::string members;
        float metres;  // 0: none
    } cases[] = {
        {R"(,"eph":11.4)", 11.4f},
        {R"(,"eph":4.655,"epx":1.9,"epy":3.0)", 4.655f},
        {R"(,"epx":3.0,"epy":4.0)", 5.0f},
        {R"(,"eph":0,"epx":3.0,"epy":4.0)", 5.0f},
        {R"(,"epx":3.0)", 0},
        {R"(,"eph":0)", 0},
        {"", 0},
    };
    // With both errors given, eph wins: 4.655 is kept, although epx 1.9 and epy 3.0 would give
    // about 3.55. Without a usable eph, 3.0 and 4.0 give the root of 9 + 16, which is 5. One of
    // the two alone gives nothing.
    for (const auto& c : cases) {
        GpsdDecoder decoder;
        // Puts a value of 99 in place, so that a case expecting none shows it being removed, not
        // merely absent. The second report has the same fix time; it makes no new epoch, yet its
        // members still have to reach the state.
        decoder.Report(tpv + R"(,"eph":99})", 0);
        decoder.Report(tpv + c.members + "}", 1000);
        const kivlode::gpsid::Stamped<float>& error = decoder.State().horizontalErrorMetres;
        if (c.metres == 0) {
            EXPECT_FALSE(error.Has()) << c.members << ": " << error.value << " m from " << error.receivedMs << " ms";
        } else {
            // The arrival time of 1000 proves that the value is from the second report and not
            // left over from the first.
            EXPECT_TRUE(error.Has() && error.receivedMs == 1000) << c.members;
            EXPECT_FLOAT_EQ(error.value, c.metres) << c.members;
        }
    }
}

// gpsd sends 0 for a dilution it does not know: no value, and no fresh
// one over the last known.
struct DilutionCase {
    // Also the name of the test, as in TruthCase.
    const char* what;
    std::vector<Timed> skies;
    float position, horizontal, vertical;  // at the end; 0: none
    // A field that has not had a value yet has the stamp -1, which is what cases without a
    // horizontal dilution expect.
    int64_t horizontalMs;                  // when the horizontal one came
};

void PrintTo(const DilutionCase& c, std::ostream* os)
{
    *os << c.what;
}

class DilutionTest : public testing::TestWithParam<DilutionCase> {};

TEST_P(DilutionTest, ZeroIsUnknown)
{
    const DilutionCase& c = GetParam();
    GpsdDecoder decoder;
    // Uses Report directly, since line handling plays no part here. The return value is of no
    // interest: a SKY makes no epoch.
    for (const Timed& sky : c.skies)
        decoder.Report(sky.line, sky.ms);
    const kivlode::gpsid::FixState& s = decoder.State();
    // The pairs refer to the fields in the decoder's state, which is not changed again before they
    // are checked.
    const std::pair<const kivlode::gpsid::Stamped<float>&, float> dilutions[] = {
        {s.positionDilution, c.position}, {s.horizontalDilution, c.horizontal}, {s.verticalDilution, c.vertical}};
    for (const auto& [field, expected] : dilutions) {
        if (expected == 0) {
            EXPECT_FALSE(field.Has()) << "a dilution of " << field.value;
        } else {
            // 2.5, 1.5 and 2.0 are exact in binary, so plain equality works for these floats.
            EXPECT_TRUE(field.Has() && field.value == expected) << field.value << ", has " << field.Has();
        }
    }
    // Guards the age of the value: a zero must not renew the stamp, or an old dilution would look
    // fresh.
    EXPECT_EQ(s.horizontalDilution.receivedMs, c.horizontalMs);
}

// Dilutions are judged one by one: in HorizontalUnknown the other two are stored although hdop is
// 0. In UnknownAfterKnown the zeros at 1000 ms leave 2.5, 1.5 and 2.0 in place with the stamp of 5
// ms, so the values remain but their age goes on growing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DilutionTest,
    testing::Values(
        DilutionCase{"AllKnown", {{5, R"({"class":"SKY","pdop":2.5,"hdop":1.5,"vdop":2.0})"}}, 2.5f, 1.5f, 2.0f, 5},
        DilutionCase{"AllUnknown", {{5, R"({"class":"SKY","pdop":0,"hdop":0.0,"vdop":0})"}}, 0, 0, 0, -1},
        DilutionCase{
            "HorizontalUnknown", {{5, R"({"class":"SKY","pdop":2.5,"hdop":0,"vdop":2.0})"}}, 2.5f, 0, 2.0f, -1},
        DilutionCase{"UnknownAfterKnown",
                     {{5, R"({"class":"SKY","pdop":2.5,"hdop":1.5,"vdop":2.0})"},
                      {1000, R"({"class":"SKY","pdop":0,"hdop":0,"vdop":0})"}},
                     2.5f,
                     1.5f,
                     2.0f,
                     5}),
    [](const auto& info) { return std::string(info.param.what); });

// Each member a report is read for has its range; a value outside it, or
// one of the wrong kind, rejects the whole report in these words, and a
// value at the edge of the range is taken.
TEST(GpsdDecoderTest, RejectsAMemberOutOfItsRange)
{
    // Both beginnings stop after a comma, and a case adds its members and the closing brace. Cases
    // about the time itself write out the whole report, because this one already has a valid time.
    const std::string tpv = R"({"class":"TPV","device":"/dev/ttyUSB0","time":"2026-06-03T10:00:00.000Z",)";
    const std::string sky = R"({"class":"SKY","device":"/dev/ttyUSB0",)";
    // Limits belong to the range: a latitude of -90 is taken and -90.5 is not. The case with two
    // bad members has "status" first in its text, yet "lat" is named, so the decoder's own reading
    // order counts, not that of the JSON. Numbers are echoed in short form, so 1e8 appears as
    // 1e+08.
    struct Case {
        std::string report;
        const char* rejection;  // "" when taken
    } cases[] = {
        {tpv + R"("mode":4})", R"(a TPV: its "mode" 4 is outside 0 to 3)"},
        {tpv + R"("mode":3,"lat":-90.5,"lon":0})", R"(a TPV: its "lat" -90.5 is outside -90 to 90)"},
        {tpv + R"("mode":3,"lat":0,"lon":180.5})", R"(a TPV: its "lon" 180.5 is outside -180 to 180)"},
        {tpv + R"("mode":3,"altMSL":-2001})", R"(a TPV: its "altMSL" -2001 is outside -2000 to 100000)"},
        {tpv + R"("mode":3,"alt":100001})", R"(a TPV: its "alt" 100001 is outside -2000 to 100000)"},
        {tpv + R"("mode":3,"altHAE":-2000.5})", R"(a TPV: its "altHAE" -2000.5 is outside -2000 to 100000)"},
        {tpv + R"("mode":3,"track":360.5})", R"(a TPV: its "track" 360.5 is outside 0 to 360)"},
        {tpv + R"("mode":3,"speed":2001})", R"(a TPV: its "speed" 2001 is outside 0 to 2000)"},
        {tpv + R"("mode":3,"magvar":-181})", R"(a TPV: its "magvar" -181 is outside -180 to 180)"},
        {tpv + R"("mode":3,"status":11})", R"(a TPV: its "status" 11 is outside 0 to 10)"},
        {tpv + R"("mode":3,"eph":-1})", R"(a TPV: its "eph" -1 is outside 0 to 1e+07)"},
        {tpv + R"("mode":3,"epx":"1"})", R"(a TPV: its "epx" is not a number)"},
        {tpv + R"("mode":3,"epy":1e8})", R"(a TPV: its "epy" 1e+08 is outside 0 to 1e+07)"},
        {tpv + R"("mode":"3"})", R"(a TPV: its "mode" is not a number)"},
        // The first member out of range in reading order is the one named.
        {tpv + R"("mode":3,"status":11,"lat":91})", R"(a TPV: its "lat" 91 is outside -90 to 90)"},
        {tpv + R"("lat":0})", "a TPV: a TPV without a mode"},
        {R"({"class":"TPV","device":"/dev/ttyUSB0","mode":3,"time":5})", "a TPV: its time is not a text"},
        {R"({"class":"TPV","device":"/dev/ttyUSB0","mode":3,"time":"noon"})",
         R"(a TPV: its time "noon" is not a time)"},
        {tpv + R"("mode":3,"lat":-90,"lon":180,"altMSL":100000,"alt":-2000,"altHAE":100000,"track":360,)"
               R"("speed":2000,"magvar":-180,"status":10})",
         ""},
        {sky + R"("pdop":100.5})", R"(a SKY: its "pdop" 100.5 is outside 0 to 100)"},
        {sky + R"("hdop":-1})", R"(a SKY: its "hdop" -1 is outside 0 to 100)"},
        {sky + R"("vdop":"x"})", R"(a SKY: its "vdop" is not a number)"},
        {sky + R"("satellites":5})", "a SKY: its satellites are not a list"},
        {sky + R"("satellites":[5]})", "a SKY: a satellite that is not an object"},
        {sky + R"("satellites":[{"PRN":0}]})", R"(a SKY: its "PRN" 0 is outside 1 to 999)"},
        {sky + R"("satellites":[{"PRN":1,"el":90.5}]})", R"(a SKY: its "el" 90.5 is outside -90 to 90)"},
        {sky + R"("satellites":[{"PRN":1,"az":361}]})", R"(a SKY: its "az" 361 is outside 0 to 360)"},
        {sky + R"("satellites":[{"PRN":1,"ss":100}]})", R"(a SKY: its "ss" 100 is outside 0 to 99)"},
        {sky + R"("satellites":[{"el":10}]})",
         R"(a SKY: a satellite without a PRN or with a "used" that is not true or false)"},
        {sky + R"("satellites":[{"PRN":1,"used":1}]})",
         R"(a SKY: a satellite without a PRN or with a "used" that is not true or false)"},
        {sky + R"("pdop":0,"hdop":100,"vdop":0,"satellites":[{"PRN":999,"el":-90,"az":360,"ss":99,"used":true}]})", ""},
    };
    for (const Case& c : cases) {
        // A new decoder for each case keeps the count in the expected words at 1 and stops one
        // rejection from showing up in the next case.
        GpsdDecoder decoder;
        decoder.Report(c.report, 0);
        // The table holds just the part that differs; the common opening is added here. For a
        // report that is taken the expectation is an empty text, without the opening.
        const std::string expected =
            *c.rejection ? std::string("sends reports that are rejected (1 since the last one taken): ") + c.rejection
                         : std::string();
        // Compares the whole text, unlike the search for a fragment in TruthTest, so a change of
        // wording in the decoder has to be repeated in the table.
        EXPECT_EQ(decoder.Rejection(), expected) << c.report;
    }
}

}  // namespace
