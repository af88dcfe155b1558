/*
 * Feeds single NMEA lines to ParseSentence and checks both its verdict and the fields it fills in.
 * Lines that should parse go through Accepted, which hands the filled struct back for the test to
 * inspect; a table of bad lines runs through a parameterised test that compares the verdict alone.
 * Sentence() adds a matching checksum, so a line with one bad field is turned down for that field
 * and not for its sum. Between the two lie lines that are well formed but report no fix: they are
 * accepted, yet must give no position.
 */
#include "platform/gpsid/nmea/sentence.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/nmea_text.h"

using namespace kivlode_test;

namespace {

using kivlode::gpsid::ParseSentence;
using kivlode::gpsid::SentenceType;
using kivlode::gpsid::SentenceVerdict;

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A wrong verdict is
// therefore reported with the line, and the caller still goes on with whatever the parser left in
// s, which starts out value-initialised.
kivlode::gpsid::Sentence Accepted(const std::string& line)
{
    kivlode::gpsid::Sentence s{};
    EXPECT_EQ(ParseSentence(line, &s), SentenceVerdict::Accepted) << line;
    return s;
}

TEST(SentenceTest, RmcGivesTimeDatePositionSpeedAndCourse)
{
    // Positions are written as degrees and minutes run together, two digits of degrees for
    // latitude and three for longitude. The date is day, month and two-digit year, so 080407 is 8
    // April 2007.
    const auto s = Accepted(Sentence("GPRMC,095305.802,A,2712.6547,S,15303.1350,E,1.93,133.96,080407,10.9,E,A"));
    EXPECT_EQ(s.type, SentenceType::Rmc);
    EXPECT_TRUE(s.claimsFix) << "status A read as no fix";
    // Milliseconds since midnight: 09:53:05.802 is 35585 seconds and 802 ms, so 35585802.
    EXPECT_EQ(*s.timeOfDayMs, ((9 * 60 + 53) * 60 + 5) * 1000 + 802);
    EXPECT_EQ(s.date->year, 2007);
    EXPECT_EQ(s.date->month, 4);
    EXPECT_EQ(s.date->day, 8);
    // 2712.6547 is 27 degrees and 12.6547 minutes, about 27.2109 degrees, and S makes it negative.
    EXPECT_DOUBLE_EQ(*s.latitude, -(27 + 12.6547 / 60));
    EXPECT_DOUBLE_EQ(*s.longitude, 153 + 3.1350 / 60);
    EXPECT_FLOAT_EQ(*s.speedKnots, 1.93f);
    EXPECT_FLOAT_EQ(*s.headingDegrees, 133.96f);
    // Variation carries its sign like longitude does: 10.9 with E stays positive.
    EXPECT_DOUBLE_EQ(*s.magneticVariation, 10.9);
}

TEST(SentenceTest, GgaFromGnssTalkersGivesAltitudeQualityAndSatellites)
{
    // The checksum is written out here, so this line tests the parser without relying on
    // Sentence().
    const auto s = Accepted("$GNGGA,000942.00,4404.13401,N,12118.85633,W,1,12,1.01,1144.9,M,-21.4,M,,*4C");
    EXPECT_EQ(s.type, SentenceType::Gga);
    EXPECT_EQ(s.talker[0], 'G');
    EXPECT_EQ(s.talker[1], 'N');
    EXPECT_DOUBLE_EQ(*s.latitude, 44 + 4.13401 / 60);
    // 12118.85633 is 121 degrees and 18.85633 minutes, about 121.3143 degrees, and W makes it
    // negative.
    EXPECT_DOUBLE_EQ(*s.longitude, -(121 + 18.85633 / 60));
    EXPECT_FLOAT_EQ(*s.altitudeSeaLevel, 1144.9f);
    EXPECT_FLOAT_EQ(*s.geoidSeparation, -21.4f);
    EXPECT_EQ(*s.quality, kivlode::gpsid::FixQuality::Gps);
    EXPECT_EQ(*s.satelliteCount, 12u);
    EXPECT_FLOAT_EQ(*s.horizontalDilution, 1.01f);

    // The talker prefix must not change how the fields are read, so the same GGA body goes through
    // under five others. It has quality 2 where the line above has 1, which covers Dgps as well.
    for (const char* talker : {"GP", "GL", "GA", "GB", "BD"}) {
        const auto t =
            Accepted(Sentence(std::string(talker) + "GGA,120000,5000.0000,N,00800.0000,E,2,07,0.9,100.0,M,47.0,M,,"));
        EXPECT_EQ(*t.quality, kivlode::gpsid::FixQuality::Dgps) << talker;
        EXPECT_DOUBLE_EQ(*t.latitude, 50.0) << talker;
    }
}

TEST(SentenceTest, GsaGsvVtgZdaAndGll)
{
    // Only two of the satellite slots are filled. The empty ones must not be counted, yet they
    // must still hold their places, or the three dilutions at the end would be read from the wrong
    // fields.
    const auto gsa = Accepted(Sentence("BDGSA,M,3,201,202,,,,,,,,,,,1.7,1.0,1.4"));
    EXPECT_EQ(*gsa.gsaMode, 3);
    EXPECT_EQ(*gsa.selection, kivlode::gpsid::FixSelection::Manual);
    // ASSERT, because the entry read next means something only if two satellites were stored.
    ASSERT_EQ(gsa.usedCount, 2);
    EXPECT_EQ(gsa.usedPrns[1], 202u);
    EXPECT_FLOAT_EQ(*gsa.positionDilution, 1.7f);
    EXPECT_FLOAT_EQ(*gsa.verticalDilution, 1.4f);

    // Each satellite is a group of four fields: number, elevation, azimuth and signal. This is the
    // last message of three, so it holds 4 of the 12 satellites in view.
    const auto gsv = Accepted("$GPGSV,3,3,12,24,58,220,,26,17,053,,29,20,063,,30,60,311,44*7F");
    EXPECT_EQ(gsv.gsvMessageNumber, 3);
    ASSERT_EQ(gsv.inViewCount, 4);
    EXPECT_EQ(gsv.inView[3].prn, 30u);
    EXPECT_EQ(gsv.inView[3].elevation, 60u);
    EXPECT_EQ(gsv.inView[3].azimuth, 311u);
    EXPECT_EQ(gsv.inView[3].snr, 44u);
    // The first group, 24,58,220, has an empty signal field. That is accepted and reads as 0, not
    // as a malformed group.
    EXPECT_EQ(gsv.inView[0].snr, 0u);

    const auto vtg = Accepted("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7A");
    EXPECT_FLOAT_EQ(*vtg.headingDegrees, 279.46f);
    EXPECT_FLOAT_EQ(*vtg.speedKnots, 1.73f);
    // With the knots field empty the speed comes from the km/h field: 18.52 / 1.852 = 10 knots.
    // The conversion can round, hence the tolerance.
    const auto kmh = Accepted(Sentence("GPVTG,90.0,T,,M,,N,18.52,K,A"));
    EXPECT_NEAR(*kmh.speedKnots, 10.0f, 1e-4);

    // ZDA gives day, month and a four-digit year in fields of their own, so no century has to be
    // worked out.
    const auto zda = Accepted("$GNZDA,000941.00,10,01,2017,00,00*70");
    EXPECT_EQ(zda.date->year, 2017);
    EXPECT_EQ(zda.date->day, 10);
    // 00:09:41 is 9 minutes and 41 seconds, so 581000 ms; the leading zero hour adds nothing.
    EXPECT_EQ(*zda.timeOfDayMs, 9 * 60000 + 41000);

    // GLL puts the position before the time, the other way round from RMC and GGA.
    const auto gll = Accepted(Sentence("GPGLL,5251.0084,N,00518.8149,E,094737,A,A"));
    EXPECT_TRUE(gll.claimsFix) << "status A read as no fix";
    EXPECT_DOUBLE_EQ(*gll.latitude, 52 + 51.0084 / 60);
}

// A report of no fix is a valid answer and not an error, so the verdict is still Accepted. What
// matters is that deniesFix is set and that the coordinates and speed printed in the line are
// withheld.
TEST(SentenceTest, NoFixReportsDenyAndGiveNoPosition)
{
    // Any one sign is enough to deny: status V, quality 0, no satellites used, GSA mode 1, or a
    // mode letter N, E, M or S. The letter outranks the status, as the RMC lines with status A and
    // mode E, M or S show. GGA says the same through qualities 6, 7 and 8.
    for (const std::string& line :
         {std::string("$GPRMC,095255.810,V,2712.6404,S,15303.1201,E,0.00,0.00,080407,,,A*6E"),
          std::string("$GPGGA,095257.809,2712.6404,S,15303.1201,E,0,00,00.0,4.0,M,42.2,M,,*7B"),
          // a fix from no satellite
          std::string("$GPGGA,095304.802,2712.6520,S,15303.1397,E,1,00,17.0,3.0,M,42.2,M,,*7E"),
          std::string("$GPGSA,A,1,,,,,,,,,,,,,0.0,0.0,0.0*30"),
          Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,,,010120,,,N"), Sentence("GPGLL,5000.0,N,00800.0,E,120000,V,N"),
          // dead reckoning, a typed-in position, a simulator
          Sentence("GPGGA,120000,5000.0,N,00800.0,E,6,08,0.9,100.0,M,47.0,M,,"),
          Sentence("GPGGA,120000,5000.0,N,00800.0,E,7,08,0.9,100.0,M,47.0,M,,"),
          Sentence("GPGGA,120000,5000.0,N,00800.0,E,8,08,0.9,100.0,M,47.0,M,,"),
          Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,E"),
          Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,M"),
          Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,S"),
          Sentence("GPGLL,5000.0,N,00800.0,E,120000,A,E"), Sentence("GPGLL,5000.0,N,00800.0,E,120000,A,M"),
          Sentence("GPGLL,5000.0,N,00800.0,E,120000,A,S")}) {
        const auto s = Accepted(line);
        EXPECT_TRUE(s.deniesFix) << line;
        EXPECT_FALSE(s.claimsFix) << line;
        EXPECT_FALSE(s.latitude) << line;
        // The RMC lines with mode E, M and S do carry a speed of 1.5, so this checks that motion
        // is dropped along with the position.
        EXPECT_FALSE(s.speedKnots) << line;
    }
}

// The fixes of other modes stand: differential, RTK, precise.
TEST(SentenceTest, FixesOfEveryReceiverModeClaim)
{
    // The counterpart of the denied lines: the same bodies, with only the quality digit or mode
    // letter changed, must now claim a fix.
    for (const std::string& line : {Sentence("GPGGA,120000,5000.0,N,00800.0,E,3,08,0.9,100.0,M,47.0,M,,"),
                                    Sentence("GPGGA,120000,5000.0,N,00800.0,E,4,08,0.9,100.0,M,47.0,M,,"),
                                    Sentence("GPGGA,120000,5000.0,N,00800.0,E,5,08,0.9,100.0,M,47.0,M,,"),
                                    Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,D"),
                                    Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,R"),
                                    Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,F"),
                                    Sentence("GPRMC,120000,A,5000.0,N,00800.0,E,1.5,90.0,010120,,,P"),
                                    Sentence("GPGLL,5000.0,N,00800.0,E,120000,A,D")}) {
        const auto s = Accepted(line);
        EXPECT_TRUE(s.claimsFix) << line;
        // value_or turns a missing latitude into a failed comparison, where dereferencing an empty
        // optional would be undefined behaviour.
        EXPECT_DOUBLE_EQ(s.latitude.value_or(0), 50.0) << line;
    }
}

// VTG gives no speed or course of a position that is no receiver's fix.
TEST(SentenceTest, VtgOfNoFixGivesNoMotion)
{
    // The sentence is the same each time but for its last field, so the mode letter alone decides
    // whether speed and course are given.
    for (const char* mode : {"N", "E", "M", "S"}) {
        const auto s = Accepted(Sentence(std::string("GPVTG,279.46,T,,,1.73,N,3.20,K,") + mode));
        EXPECT_FALSE(s.speedKnots) << mode;
        EXPECT_FALSE(s.headingDegrees) << mode;
    }
    // Mode D is the control: with it the speed comes through, which shows that the rest of the
    // sentence was not to blame above.
    EXPECT_TRUE(Accepted(Sentence("GPVTG,279.46,T,,,1.73,N,3.20,K,D")).speedKnots);
}

TEST(SentenceTest, ChecksumIsCheckedWhenPresent)
{
    Accepted("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7a");  // lower-case hex
    Accepted("$GPVTG,279.46,T,,,1.73,N,3.20,K,A");     // none
    // One struct serves all the calls below, as only their verdicts are looked at.
    kivlode::gpsid::Sentence s{};
    // The right sum is 7A. A wrong value, one digit, three digits and a digit that is not hex all
    // count as ChecksumError, not as Malformed.
    EXPECT_EQ(ParseSentence("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7B", &s), SentenceVerdict::ChecksumError);
    EXPECT_EQ(ParseSentence("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7", &s), SentenceVerdict::ChecksumError);
    EXPECT_EQ(ParseSentence("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7AA", &s), SentenceVerdict::ChecksumError);
    EXPECT_EQ(ParseSentence("$GPVTG,279.46,T,,,1.73,N,3.20,K,A*G0", &s), SentenceVerdict::ChecksumError);
    // One digit changed: the checksum catches it.
    EXPECT_EQ(ParseSentence("$GPRMC,095305.802,A,2712.6547,S,15303.1350,E,1.93,133.96,080407,,,A*78", &s),
              SentenceVerdict::Accepted);
    // The last digit of the longitude goes from 0 to 1, which flips one bit of the XOR: the sum
    // would now be 79, but the line still says 78.
    EXPECT_EQ(ParseSentence("$GPRMC,095305.802,A,2712.6547,S,15303.1351,E,1.93,133.96,080407,,,A*78", &s),
              SentenceVerdict::ChecksumError);
}

// what becomes part of the test's name, so it has to be unique in the table and made of letters
// and digits only. line is passed to the parser as it stands, and verdict is the exact answer
// expected.
struct BadCase {
    const char* what;
    std::string line;
    SentenceVerdict verdict;
};

// Builds an RMC line with a matching checksum, status A, mode A and a good longitude. A case can
// thus spoil one argument and know that nothing else in the line is wrong.
std::string Rmc(const std::string& time, const std::string& latitude, const std::string& ns, const std::string& speed,
                const std::string& course, const std::string& date)
{
    return Sentence("GPRMC," + time + ",A," + latitude + "," + ns + ",15303.1350,E," + speed + "," + course + "," +
                    date + ",,,A");
}

// gtest finds this by argument-dependent lookup when it prints a parameter. Only the name is
// written, since some lines hold control or non-ASCII bytes.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.what;
}

class BadSentenceTest : public testing::TestWithParam<BadCase> {};

// Runs once for each BadCase. The verdict is compared exactly, so a line turned down for the wrong
// reason fails as well.
TEST_P(BadSentenceTest, IsNotAccepted)
{
    kivlode::gpsid::Sentence s{};
    EXPECT_EQ(ParseSentence(GetParam().line, &s), GetParam().verdict) << GetParam().line;
}

// A good latitude, for the cases that spoil some other field.
const std::string kOk = "2712.6547";

// Malformed is for NMEA lines whose shape or values are wrong, such as 2760.0000 with 60 minutes,
// 011320 with month 13, or message 3 of 2. Garbage is for stray bytes or a missing "$", and
// Ignored for well-formed lines of no interest here. The literal in Binary is split after \x01
// because a hex escape takes in every hex digit that follows and would swallow the zeros. The
// lambda names each test after its what.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSentenceTest,
    testing::Values(
        BadCase{"Truncated", "$GPRMC,095305.802,A,2712.6547,S,153", SentenceVerdict::Malformed},
        BadCase{"TruncatedGga", "$GPGGA,095305.802,2712.6547,S,15303.1350,E,1,04,21.1,3.0", SentenceVerdict::Malformed},
        BadCase{"LatitudeOver90", Rmc("120000", "9112.0000", "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"Minutes60", Rmc("120000", "2760.0000", "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"NegativeLatitude", Rmc("120000", "-2712.0", "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"Hemisphere", Rmc("120000", kOk, "X", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"NoHemisphere", Rmc("120000", kOk, "", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"NoPositionWithFix", Rmc("120000", "", "", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedNan", Rmc("120000", kOk, "S", "nan", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedInf", Rmc("120000", kOk, "S", "inf", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedExponent", Rmc("120000", kOk, "S", "1e5", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedNegative", Rmc("120000", kOk, "S", "-1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedTwoPoints", Rmc("120000", kOk, "S", "1.2.3", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedSpace", Rmc("120000", kOk, "S", " 1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"SpeedAbsurd", Rmc("120000", kOk, "S", "99999", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"CourseOver360", Rmc("120000", kOk, "S", "1.0", "361.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"Hour25", Rmc("250000", kOk, "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"TimeShort", Rmc("12000", kOk, "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"TimeLetters", Rmc("12a000", kOk, "S", "1.0", "90.0", "010120"), SentenceVerdict::Malformed},
        BadCase{"February31", Rmc("120000", kOk, "S", "1.0", "90.0", "310220"), SentenceVerdict::Malformed},
        BadCase{"Month13", Rmc("120000", kOk, "S", "1.0", "90.0", "011320"), SentenceVerdict::Malformed},
        BadCase{"Status", Sentence("GPRMC,120000,X,2712.6547,S,15303.1350,E,,,010120,,,A"), SentenceVerdict::Malformed},
        BadCase{"GgaQuality9", Sentence("GPGGA,120000,2712.6547,S,15303.1350,E,9,04,1.0,3.0,M,42.2,M,,"),
                SentenceVerdict::Malformed},
        BadCase{"AltitudeAbsurd", Sentence("GPGGA,120000,2712.6547,S,15303.1350,E,1,04,1.0,3e9,M,42.2,M,,"),
                SentenceVerdict::Malformed},
        BadCase{"GsaMode4", Sentence("GPGSA,A,4,05,07,,,,,,,,,,,1.0,1.0,1.0"), SentenceVerdict::Malformed},
        BadCase{"GsaPrnZero", Sentence("GPGSA,A,3,0,07,,,,,,,,,,,1.0,1.0,1.0"), SentenceVerdict::Malformed},
        BadCase{"GsvPartAfterTotal", Sentence("GPGSV,2,3,08,01,40,083,46"), SentenceVerdict::Malformed},
        BadCase{"GsvElevation91", Sentence("GPGSV,1,1,01,01,91,083,46"), SentenceVerdict::Malformed},
        BadCase{"GsvOddGroup", Sentence("GPGSV,1,1,01,01,40"), SentenceVerdict::Malformed},
        BadCase{"ZdaHalfDate", Sentence("GPZDA,120000,10,,2017,00,00"), SentenceVerdict::Malformed},
        BadCase{"LowerCaseAddress", Sentence("gprmc,120000,V,,,,,,,010120,,,N"), SentenceVerdict::Malformed},
        BadCase{"ShortAddress", Sentence("GPRM,120000"), SentenceVerdict::Malformed},
        BadCase{"TooManyFields", Sentence("GPGSV" + std::string(60, ',')), SentenceVerdict::Malformed},
        BadCase{"Overlong", "$GPGSV,1,1,01" + std::string(150, '0'), SentenceVerdict::Malformed},
        BadCase{"Binary",
                std::string("$GPRMC,12\x01"
                            "0000,V,,,,,,,010120,,,N"),
                SentenceVerdict::Garbage},
        BadCase{"HighBytes", std::string("$GPRMC,\xc2\xb2"), SentenceVerdict::Garbage},
        BadCase{"NoDollar", "GPRMC,120000,V,,,,,,,010120,,,N", SentenceVerdict::Garbage},
        BadCase{"OtherType", "$GPXTE,A,A,0.67,L,N*6F", SentenceVerdict::Ignored},
        BadCase{"Proprietary", "$PORZD,A,022.8*34", SentenceVerdict::Ignored},
        BadCase{"Comment", "# Name: Haicom HI-305N", SentenceVerdict::Ignored},
        BadCase{"Ais", "!AIVDM,1,1,,B,15MwkT1P37G?fl0EJbR0OwT0@MS,0*4E", SentenceVerdict::Ignored}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
