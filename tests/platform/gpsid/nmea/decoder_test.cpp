/*
 * Feeds an NmeaDecoder sentences written out here, damaged bytes and fixture files, then checks
 * its state, counters and problem text. Feed takes the bytes, a receive time in milliseconds and a
 * callback that runs when a later sentence shows the current epoch to be over. The last epoch
 * therefore stays open until EndEpoch closes it, and that close does not run the callback, so the
 * tests call EndEpoch before they read a final State(). Every decoder gets a reference day,
 * against which it judges week rollovers. Receive times are plain arguments, so no test waits on a
 * real clock.
 */
#include "platform/gpsid/nmea/nmea_decoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gpsid/time/civil_date.h"
#include "platform/gpsid/time/plausible_date.h"
#include "tests/support/input_counters.h"
#include "tests/support/nmea_text.h"

using namespace kivlode_test;

namespace {

using kivlode::gpsid::DaysFromCivil;
using kivlode::gpsid::FixKind;
using kivlode::gpsid::NmeaDecoder;

// Judged by the day of the oldest fixture, no fixture's date is moved for a
// week rollover.
const int64_t kOldestFixtureDay = DaysFromCivil(2007, 4, 8);

// Three epochs of a SiRF receiver: no fix, then a 2D fix, then a fix
// without GSA.
const char* const kNoFixEpoch =
    "$GPGGA,095303.808,2712.6404,S,15303.1201,E,0,00,17.0,4.0,M,42.2,M,,*7C\r\n"
    "$GPRMC,095303.808,V,2712.6404,S,15303.1201,E,0.00,0.00,080407,,,A*65\r\n"
    "$GPVTG,0.00,T,,,0.00,N,0.00,K,A*70\r\n";
// Seven sentences stamped 09:53:07.801, then three stamped 09:53:08.801. The second epoch has
// neither GSA nor GSV, so after both the satellites and the dilutions still come from the first,
// while position, time and speed come from the second. Tests below rely on the total of ten
// sentences.
const char* const kFixEpochs =
    "$GPGGA,095307.801,2712.6486,S,15303.1293,E,1,04,21.1,3.0,M,42.2,M,,*76\r\n"
    "$GPGSA,A,2,05,07,12,30,,,,,,,,,34.7,21.1,27.6*00\r\n"
    "$GPGSV,3,1,12,2,15,123,,5,45,347,45,6,58,198,,7,45,212,28*7D\r\n"
    "$GPGSV,3,2,12,10,44,132,28,12,39,002,42,18,13,332,34,21,33,266,*72\r\n"
    "$GPGSV,3,3,12,24,58,220,,26,17,054,,29,20,063,,30,60,311,44*78\r\n"
    "$GPRMC,095307.801,A,2712.6486,S,15303.1293,E,1.73,279.46,080407,,,A*75\r\n"
    "$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7A\r\n"
    "$GPGGA,095308.801,2712.6469,S,15303.1278,E,1,04,21.1,3.0,M,42.2,M,,*7D\r\n"
    "$GPRMC,095308.801,A,2712.6469,S,15303.1278,E,2.40,335.10,080407,,,A*77\r\n"
    "$GPVTG,335.10,T,,,2.40,N,4.45,K,A*77\r\n";

// The stream holds three different time stamps. The callback runs when the second and the third
// appear, which makes two calls; the third epoch has no successor and needs EndEpoch.
TEST(DecoderTest, SignalsOncePerTimeStamp)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    int epochs = 0;
    decoder.Feed(std::string(kNoFixEpoch) + kFixEpochs, 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 2);  // the third stays open until the receiver moves on or goes quiet
    EXPECT_TRUE(decoder.EndEpoch(0)) << "the third epoch was not open: " << CountersText(decoder.Counters());
    EXPECT_FALSE(decoder.EndEpoch(0)) << "closed the third epoch twice: " << CountersText(decoder.Counters());
    // This counter includes the epoch closed by EndEpoch, which the callback never saw. The
    // sentences are 3 of the epoch without a fix plus 7 and 3 of the two with one, 13 in all.
    EXPECT_EQ(decoder.Counters().epochs, 3u);
    EXPECT_EQ(decoder.Counters().sentences, 13u);
}

TEST(DecoderTest, FixEpochGivesEveryField)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    decoder.Feed(std::string(kNoFixEpoch) + kFixEpochs, 100, [] {});
    decoder.EndEpoch(100);
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::TwoD);  // what the last GSA said
    // 2712.6469,S is 27 whole degrees and 12.6469 minutes, not a decimal number of degrees; south
    // turns the sign. The longitude 15303.1278,E has three digits of degrees and stays positive.
    EXPECT_DOUBLE_EQ(s.latitude.value, -(27 + 12.6469 / 60));
    EXPECT_DOUBLE_EQ(s.longitude.value, 153 + 3.1278 / 60);
    EXPECT_EQ(s.utcTime.value.year, 2007);
    EXPECT_EQ(s.utcTime.value.month, 4);
    EXPECT_EQ(s.utcTime.value.day, 8);
    EXPECT_EQ(s.utcTime.value.hour, 9);
    EXPECT_EQ(s.utcTime.value.minute, 53);
    EXPECT_EQ(s.utcTime.value.second, 8);
    EXPECT_EQ(s.utcTime.value.millisecond, 801);
    EXPECT_FLOAT_EQ(s.speedKnots.value, 2.40f);
    EXPECT_FLOAT_EQ(s.headingDegrees.value, 335.10f);
    EXPECT_FLOAT_EQ(s.altitudeSeaLevel.value, 3.0f);
    // No sentence carries this height: it is the GGA's 3.0 m above sea level plus its geoid
    // separation of 42.2 m.
    EXPECT_FLOAT_EQ(s.altitudeEllipsoid.value, 45.2f);
    EXPECT_EQ(s.quality.value, kivlode::gpsid::FixQuality::Gps);
    // This count is the GGA's own field, 04; the next one comes from the GSA, which lists
    // satellites 05, 07, 12 and 30. They are separate fields of the state and merely agree here.
    EXPECT_EQ(s.satelliteCount.value, 4u);
    EXPECT_EQ(s.satellitesUsed.value.count, 4);
    // Three GSV sentences of four satellites each are joined into one list in the order they came,
    // so the last entry, index 11, is satellite 30 from the third part.
    EXPECT_EQ(s.satellitesInView.value.count, 12);
    EXPECT_EQ(s.satellitesInView.value.list[11].prn, 30u);
    EXPECT_FLOAT_EQ(s.positionDilution.value, 34.7f);
    EXPECT_FLOAT_EQ(s.verticalDilution.value, 27.6f);
    EXPECT_FLOAT_EQ(s.horizontalDilution.value, 21.1f);
}

// The RMC without a fix still carries coordinates, a date and a time, but under status V. The
// decoder must neither take them nor keep the older fix: the fields have to be empty, not merely
// stale.
TEST(DecoderTest, NoFixClearsThePosition)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    decoder.Feed(kFixEpochs, 0, [] {});
    decoder.EndEpoch(0);
    ASSERT_TRUE(decoder.State().latitude.Has()) << CountersText(decoder.Counters());
    decoder.Feed(kNoFixEpoch, 1000, [] {});
    decoder.EndEpoch(1000);
    const kivlode::gpsid::FixState& s = decoder.State();
    EXPECT_EQ(s.kind.value, FixKind::None);
    EXPECT_FALSE(s.latitude.Has()) << s.latitude.value << " kept from " << s.latitude.receivedMs << " ms";
    EXPECT_FALSE(s.longitude.Has()) << s.longitude.value << " kept from " << s.longitude.receivedMs << " ms";
    EXPECT_FALSE(s.utcTime.Has()) << "kept from " << s.utcTime.receivedMs << " ms";
    EXPECT_FALSE(s.speedKnots.Has()) << s.speedKnots.value << " kept from " << s.speedKnots.receivedMs << " ms";
}

// A receiver's simulator, a typed-in position and an estimate without
// satellites are no fix: the fix before them ends, and they give no position.
TEST(DecoderTest, SimulatedManualAndEstimatedPositionsAreNoFix)
{
    // The GGA lines differ only in their quality digit, 6, 7 or 8. The RMC and GLL lines all have
    // status A, so only the mode letter at their end, E, M or S, tells them from a real fix.
    const char* const cases[] = {
        "GPGGA,095309.801,2700.0000,S,15300.0000,E,6,04,21.1,3.0,M,42.2,M,,",
        "GPGGA,095309.801,2700.0000,S,15300.0000,E,7,04,21.1,3.0,M,42.2,M,,",
        "GPGGA,095309.801,2700.0000,S,15300.0000,E,8,04,21.1,3.0,M,42.2,M,,",
        "GPRMC,095309.801,A,2700.0000,S,15300.0000,E,2.40,335.10,080407,,,E",
        "GPRMC,095309.801,A,2700.0000,S,15300.0000,E,2.40,335.10,080407,,,M",
        "GPRMC,095309.801,A,2700.0000,S,15300.0000,E,2.40,335.10,080407,,,S",
        "GPGLL,2700.0000,S,15300.0000,E,095309.801,A,E",
        "GPGLL,2700.0000,S,15300.0000,E,095309.801,A,M",
        "GPGLL,2700.0000,S,15300.0000,E,095309.801,A,S",
    };
    for (const char* line : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        decoder.Feed(kFixEpochs, 0, [] {});
        decoder.EndEpoch(0);
        ASSERT_TRUE(decoder.State().latitude.Has()) << CountersText(decoder.Counters());
        decoder.Feed(Sentence(line) + "\r\n", 1000, [] {});
        decoder.EndEpoch(1000);
        const kivlode::gpsid::FixState& s = decoder.State();
        // Ten sentences of the real fix plus this one. The count proves that the line was
        // accepted; without it a rejected line could be mistaken for one that was understood and
        // gave no position.
        EXPECT_EQ(decoder.Counters().sentences, 11u) << line << ": " << CountersText(decoder.Counters());
        EXPECT_EQ(s.kind.value, FixKind::None) << line;
        EXPECT_FALSE(s.latitude.Has()) << line << ": " << s.latitude.value << " at " << s.latitude.receivedMs << " ms";
        EXPECT_FALSE(s.utcTime.Has()) << line;
    }
}

// An epoch that brings only satellites must not renew the position or the time, nor clear them.
// Each field is judged by the moment it was itself received.
TEST(DecoderTest, EachFieldKeepsItsOwnTime)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    decoder.Feed(kFixEpochs, 0, [] {});
    decoder.EndEpoch(0);
    // Later only the satellites are heard of.
    decoder.Feed(Sentence("GPGSV,1,1,01,05,45,347,45") + "\r\n", 5000, [] {});
    decoder.EndEpoch(5000);
    const kivlode::gpsid::FixState& s = decoder.State();
    // The position came at 0 ms, so at 3000 ms it is exactly as old as the limit and still counts
    // as fresh; at 5000 ms it does not.
    EXPECT_TRUE(s.latitude.FreshAt(3000, 3000)) << "received at " << s.latitude.receivedMs << " ms";
    EXPECT_FALSE(s.latitude.FreshAt(5000, 3000)) << "received at " << s.latitude.receivedMs << " ms";
    EXPECT_FALSE(s.utcTime.FreshAt(5000, 3000)) << "received at " << s.utcTime.receivedMs << " ms";
    EXPECT_TRUE(s.satellitesInView.FreshAt(5000, 3000)) << "received at " << s.satellitesInView.receivedMs << " ms";
    // The new GSV replaces the earlier list of twelve satellites instead of adding to it.
    EXPECT_EQ(s.satellitesInView.value.count, 1);
}

// A GGA-only epoch takes the last date, one day on only when its time of
// day is more than half a day before the last one: a time that steps back
// a little (a repeated epoch, a second receiver on the bus) is no midnight.
TEST(DecoderTest, GgaOnlyEpochTakesTheDateAcrossMidnight)
{
    // The dates expected follow from the step back in time of day. From 23:00 to 01:00 is 22 hours
    // back, more than twelve, so 2024-12-31 becomes 2025-01-01; from 23:00 to 12:00 is eleven
    // hours back and the date stays.
    struct Case {
        const char* what;
        const char* rmcTime;
        const char* ggaTime;
        int year, month, day;
    } cases[] = {
        {"past midnight", "235959.500", "000000.500", 2025, 1, 1},
        {"two hours over midnight", "230000.000", "010000.000", 2025, 1, 1},
        {"a second on", "101500.000", "101501.000", 2024, 12, 31},
        {"a second back", "101500.000", "101459.000", 2024, 12, 31},
        {"eleven hours back", "230000.000", "120000.000", 2024, 12, 31},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        // The RMC supplies the only date. The GGA has another time stamp, so it opens an epoch of
        // its own and has to borrow that date.
        decoder.Feed(
            Sentence(std::string("GPRMC,") + c.rmcTime + ",A,5000.0000,N,00800.0000,E,0.0,0.0,311224,,,A") + "\r\n" +
                Sentence(std::string("GPGGA,") + c.ggaTime + ",5000.0000,N,00800.0000,E,1,05,1.0,100.0,M,47.0,M,,") +
                "\r\n",
            0, [] {});
        decoder.EndEpoch(0);
        ASSERT_TRUE(decoder.State().utcTime.Has()) << c.what;
        const kivlode::gpsid::UtcTime& t = decoder.State().utcTime.value;
        EXPECT_EQ(t.year, c.year) << c.what;
        EXPECT_EQ(t.month, c.month) << c.what;
        EXPECT_EQ(t.day, c.day) << c.what;
        // The times are written as HHMMSS.mmm: the first two characters are the hour, and the
        // three from index 7 the milliseconds. A new case must keep that width.
        EXPECT_EQ(t.hour, std::stoi(std::string(c.ggaTime, 2))) << c.what;
        EXPECT_EQ(t.millisecond, std::stoi(std::string(c.ggaTime + 7, 3))) << c.what;
    }
}

// A receiver of an earlier era dates its fixes whole 1024-week eras early;
// the stored date is the one of the reference's era, at the same time of day.
TEST(DecoderTest, WeekRolloverMovesTheDateByWholeEras)
{
    // A year of 0 marks a case whose position is kept but must carry no time.
    struct Case {
        const char* what;
        std::string sentences;
        int64_t referenceDay;
        int year, month, day;
    };
    // An era is 1024 weeks, 7168 days. 2007-05-20 plus one era is 2027-01-03, and 1987-10-04 plus
    // two eras is the same day, so both early receivers must land exactly on this reference.
    const int64_t today = DaysFromCivil(2027, 1, 3);
    const Case cases[] = {
        {"OneEraEarly", Sentence("GPRMC,101500.25,A,5000.0000,N,00800.0000,E,0.5,90.0,200507,,,A") + "\r\n", today,
         2027, 1, 3},
        {"TwoErasEarlyInAZda",
         Sentence("GPGGA,101500.25,5000.0000,N,00800.0000,E,1,08,0.9,40.0,M,47.0,M,,") + "\r\n" +
             Sentence("GPZDA,101500.25,04,10,1987,00,00") + "\r\n",
         today, 2027, 1, 3},
        {"ARightReceiver", Sentence("GPRMC,101500.25,A,5000.0000,N,00800.0000,E,0.5,90.0,030127,,,A") + "\r\n", today,
         2027, 1, 3},
        {"ARightReceiverAheadOfTheClock",
         Sentence("GPRMC,101500.25,A,5000.0000,N,00800.0000,E,0.5,90.0,040127,,,A") + "\r\n", today, 2027, 1, 4},
        {"ACaptureJudgedByItsOwnDay",
         Sentence("GPRMC,101500.25,A,5000.0000,N,00800.0000,E,0.5,90.0,200507,,,A") + "\r\n",
         DaysFromCivil(2007, 5, 20), 2007, 5, 20},
        {"ADateMovedPastTheLastYearBelieved",
         Sentence("GPRMC,101500.25,A,5000.0000,N,00800.0000,E,0.5,90.0,010181,,,A") + "\r\n", DaysFromCivil(2200, 1, 1),
         0, 0, 0},
        {"TheMovedDateCarriesOverMidnight",
         Sentence("GPRMC,235959.75,A,5000.0000,N,00800.0000,E,0.5,90.0,190507,,,A") + "\r\n" +
             Sentence("GPGGA,101500.25,5000.0000,N,00800.0000,E,1,08,0.9,40.0,M,47.0,M,,") + "\r\n",
         today, 2027, 1, 3},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(c.referenceDay);
        decoder.Feed(c.sentences, 0, [] {});
        decoder.EndEpoch(0);
        const kivlode::gpsid::FixState& s = decoder.State();
        ASSERT_TRUE(s.latitude.Has()) << c.what << ": " << CountersText(decoder.Counters());
        EXPECT_EQ(s.utcTime.Has(), c.year != 0) << c.what;
        if (!s.utcTime.Has())
            continue;
        const kivlode::gpsid::UtcTime& t = s.utcTime.value;
        EXPECT_EQ(t.year, c.year) << c.what;
        EXPECT_EQ(t.month, c.month) << c.what;
        EXPECT_EQ(t.day, c.day) << c.what;
        // The whole time of day in milliseconds: 10 h is 36000000, 15 min is 900000, and the .25 s
        // adds 250. Moving the date must leave it untouched.
        EXPECT_EQ(t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.millisecond, 36900250) << c.what;
    }
}

// Epochs fed one by one at their own receive times: a later epoch that
// brings only a time never dates a position it did not bring.
TEST(DecoderTest, TimeAndPositionComeFromOneEpoch)
{
    // The sentences of one arrival share a receive time and are closed as one epoch before the
    // next arrival is fed.
    struct Arrival {
        int64_t atMs;
        std::string sentences;
    };
    struct Case {
        const char* what;
        std::vector<Arrival> epochs;
        bool dated;  // the state holds a time for its position
        int second;  // that time's second
    };
    // The date field of this RMC is empty: it gives a position and a time of day, but no day to go
    // with them.
    const std::string undatedFix = Sentence("GPRMC,101500.00,A,5000.0000,N,00800.0000,E,0.5,90.0,,,,A") + "\r\n";
    const std::string datedFix = Sentence("GPRMC,101500.00,A,5000.0000,N,00800.0000,E,0.5,90.0,010624,,,A") + "\r\n";
    const std::string zda = Sentence("GPZDA,101502.00,01,06,2024,00,00") + "\r\n";
    const std::string timeOnlyRmc = Sentence("GPRMC,101502.00,V,,,,,,,010624,,,N") + "\r\n";
    const std::string laterUndatedFix = Sentence("GPRMC,101503.00,A,5000.0100,N,00800.0000,E,0.5,90.0,,,,A") + "\r\n";
    const std::string laterZda = Sentence("GPZDA,101503.00,01,06,2024,00,00") + "\r\n";
    // The seconds tell which sentence dated the fix. A dated fix of 10:15:00 followed by a ZDA of
    // 10:15:02 must still read second 0, while a ZDA of 10:15:03 in the same epoch as its fix
    // gives second 3.
    const Case cases[] = {
        {"ZdaAfterAnUndatedFix", {{0, undatedFix}, {1000, zda}}, false, 0},
        {"ZdaTwoAndAHalfSecondsLater", {{0, undatedFix}, {2500, zda}}, false, 0},
        {"ZdaAfterADatedFix", {{0, datedFix}, {1500, zda}}, true, 0},
        {"ALoneZdaDatesNoLaterFix", {{0, undatedFix}, {1000, zda}, {2000, laterUndatedFix}}, false, 0},
        {"AZdaBesideAFixDatesIt", {{0, undatedFix}, {2000, laterUndatedFix + laterZda}}, true, 3},
        {"RmcWithoutPositionEndsTheFix", {{0, datedFix}, {1500, timeOnlyRmc}}, false, 0},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        for (const Arrival& a : c.epochs) {
            decoder.Feed(a.sentences, a.atMs, [] {});
            // Closing after every arrival keeps a ZDA from being joined to a fix that came in an
            // earlier feed.
            decoder.EndEpoch(a.atMs);
        }
        const kivlode::gpsid::FixState& s = decoder.State();
        EXPECT_EQ(s.utcTime.Has(), c.dated) << c.what;
        if (!s.utcTime.Has())
            continue;
        // A time in the state is only valid together with the position it belongs to, so a dated
        // state without a position is an error as well.
        ASSERT_TRUE(s.latitude.Has()) << c.what;
        EXPECT_EQ(s.utcTime.value.minute, 15) << c.what;
        EXPECT_EQ(s.utcTime.value.second, c.second) << c.what;
        EXPECT_EQ(s.utcTime.value.day, 1) << c.what;
    }
}

// GSV and VTG carry no time of day, so a kind of sentence that comes round again is the only sign
// of a new epoch. In three rounds of GSV and VTG the second and third GSV each close an epoch, and
// the last stays open.
TEST(DecoderTest, WithoutTimeStampsARepeatStartsTheNextEpoch)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    int epochs = 0;
    const std::string gsv = Sentence("GPGSV,1,1,01,05,45,347,45") + "\r\n";
    const std::string vtg = "$GPVTG,0.00,T,,,0.00,N,0.00,K,A*70\r\n";
    decoder.Feed(gsv + vtg + gsv + vtg + gsv + vtg, 0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 2);
    // The two GSA of a multi-constellation receiver belong to one epoch.
    decoder.EndEpoch(0);
    // The earlier epoch is closed and the count reset first, so a call during the next feed could
    // only come from the second GSA being taken for a repeat.
    epochs = 0;
    decoder.Feed(
        "$GNGSA,A,3,23,09,16,07,26,03,27,22,,,,,1.71,1.01,1.38*1B\r\n"
        "$GNGSA,A,3,80,70,73,79,69,71,,,,,,,1.71,1.01,1.38*1D\r\n",
        0, [&] { ++epochs; });
    EXPECT_EQ(epochs, 0);
    decoder.EndEpoch(0);
    // The two GSA name 8 and 6 different satellites, 14 in all. The count expected is 12: more
    // than either sentence gives alone, but not the full sum.
    EXPECT_EQ(decoder.State().satellitesUsed.value.count, 12);
}

// The gap is the difference of the two time stamps, taken across midnight where needed:
// 23:59:59.500 to 00:00:00.500 is 1000 ms. A jump of a whole minute, or sentences without a time,
// give 1000 ms instead.
TEST(DecoderTest, CaptureGapFollowsTheTimeStamps)
{
    struct Case {
        const char* open;
        const char* next;
        int64_t gapMs;
    } cases[] = {
        {"GPGGA,095304.802,,,,,0,00,,,M,,M,,", "GPGGA,095305.802,,,,,0,00,,,M,,M,,", 1000},
        {"GPGGA,095304.802,,,,,0,00,,,M,,M,,", "GPGGA,095304.902,,,,,0,00,,,M,,M,,", 100},
        {"GPGGA,235959.500,,,,,0,00,,,M,,M,,", "GPGGA,000000.500,,,,,0,00,,,M,,M,,", 1000},
        {"GPGGA,095304.802,,,,,0,00,,,M,,M,,", "GPGGA,095404.802,,,,,0,00,,,M,,M,,", 1000},  // a pause
        {"GPVTG,0.00,T,,,0.00,N,0.00,K,A", "GPVTG,0.00,T,,,0.00,N,0.00,K,A", 1000},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        // The type is written with its namespace because the unqualified Sentence is the test
        // helper that builds a line's text.
        kivlode::gpsid::Sentence open{}, next{};
        ASSERT_TRUE(decoder.Accept(Sentence(c.open), kivlode::gpsid::LineFramer::Fault::None, &open))
            << c.open << ": " << CountersText(decoder.Counters());
        ASSERT_TRUE(decoder.Accept(Sentence(c.next), kivlode::gpsid::LineFramer::Fault::None, &next))
            << c.next << ": " << CountersText(decoder.Counters());
        // The first sentence has to be applied before the questions below make sense: both compare
        // the next sentence with the epoch that is open.
        decoder.Apply(open, 0);
        EXPECT_TRUE(decoder.StartsNewEpoch(next)) << c.next;
        EXPECT_EQ(decoder.CaptureGapMs(next), c.gapMs) << c.open << " " << c.next;
    }
}

TEST(DecoderTest, BadBytesAreCountedAndTheStreamRecovers)
{
    NmeaDecoder decoder(kOldestFixtureDay);
    const std::string good = "$GPRMC,095307.801,A,2712.6486,S,15303.1293,E,1.73,279.46,080407,,,A*75\r\n";
    std::string stream;
    // The good sentence follows directly on this piece, so its dollar sign is the only mark of
    // where the broken one ends. The decoder has to start afresh there.
    stream += "$GPGGA,095307.801,2712.64";  // cut short, no line end
    stream += good;
    // The length is given because the first byte is zero; without it the string would end before
    // it began. The same holds for the binary case further down.
    stream += std::string("\x00\xff\xb5\x62\x01\x07", 6) + "\r\n";                           // binary
    stream += "$GPGSV,1,1,01," + std::string(300, '7') + "\r\n";                             // overlong
    stream += "$GPRMC,095307.801,A,2712.6486,S,15303.1293,E,1.73,279.46,080407,,,A*76\r\n";  // checksum
    stream += "# a comment in UTF-8: \xc2\xb2\r\n";
    stream += "\r\n";
    decoder.Feed(stream, 0, [] {});
    decoder.EndEpoch(0);
    const kivlode::gpsid::InputCounters& c = decoder.Counters();
    // Each of the six counters must stand at exactly one: no damaged piece is counted twice, none
    // swallows the good sentence, and the blank line adds nothing.
    EXPECT_EQ(c.sentences, 1u);
    EXPECT_EQ(c.malformed, 1u);
    EXPECT_EQ(c.garbage, 1u);
    EXPECT_EQ(c.overlong, 1u);
    EXPECT_EQ(c.checksumErrors, 1u);
    EXPECT_EQ(c.ignored, 1u);
    EXPECT_DOUBLE_EQ(decoder.State().latitude.value, -(27 + 12.6486 / 60));
}

// What a device of endless bytes sends, fed as it comes: counted while it
// comes, never a sentence, and the stream recovers at the next line.
TEST(DecoderTest, EndlessBytesAreCountedAsTheyCome)
{
    // The pointer to member names the counter that has to grow for each kind of byte, so one loop
    // serves both cases.
    struct Case {
        const char* what;
        char byte;
        uint64_t kivlode::gpsid::InputCounters::*counter;
    } cases[] = {
        {"zeros", '\0', &kivlode::gpsid::InputCounters::garbage},
        {"text without a line end", 'A', &kivlode::gpsid::InputCounters::overlong},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        const std::string chunk(4096, c.byte);
        for (int i = 0; i < 256; ++i)
            decoder.Feed(chunk, 0, [] {});  // 1 MiB
        // 256 chunks of 4096 bytes are 1048576 bytes, so 1000 counts mean about one for each KiB.
        // A decoder that waited for a line end before counting would still be at zero.
        EXPECT_GE(decoder.Counters().*c.counter, 1000u) << c.what;
        EXPECT_EQ(decoder.Counters().sentences, 0u) << c.what;
        // The leading line end finishes the endless line, so the sentence after it starts on a
        // line of its own.
        decoder.Feed("\r\n$GPRMC,095307.801,A,2712.6486,S,15303.1293,E,1.73,279.46,080407,,,A*75\r\n", 0, [] {});
        EXPECT_EQ(decoder.Counters().sentences, 1u) << c.what;
    }
}

// While every line since the last sentence taken is rejected, the problem
// says so and why, not that nothing comes.
TEST(DecoderTest, RejectedSentencesSayWhy)
{
    // The limit moves with the year of the build, so the expected text is put together from the
    // decoder's own function instead of a fixed year.
    const std::string latest = std::to_string(kivlode::gpsid::LatestFixYear());
    const std::string pastTheLimit = Sentence("GPRMC,101500,A,5000.0000,N,00800.0000,E,0.5,90.0,010179,,,A") + "\r\n";
    const std::string good = Sentence("GPRMC,101501,A,5000.0000,N,00800.0000,E,0.5,90.0,010124,,,A") + "\r\n";
    struct Case {
        const char* what;
        std::string stream;
        std::string problem;
    };
    // A sentence that is taken sets the count back to zero, and the text gives the reason of the
    // latest rejection. In CountedSinceTheLastOneTaken the first line is forgotten after the good
    // one; the bad checksum and the short GGA make 2, and the GGA is named. A sentence of a kind
    // the decoder does not use, such as GPXTE, is no rejection and leaves the text empty.
    const Case cases[] = {
        {"ADateYearsPastTheLimit", pastTheLimit + pastTheLimit + pastTheLimit,
         "sends sentences that are rejected (3 since the last one taken): a GPRMC: its date 2079-01-01 is after " +
             latest + ", 20 years after this program was built"},
        {"AZdaPastTheLimit", Sentence("GPZDA,101500.00,01,01,2150,00,00") + "\r\n",
         "sends sentences that are rejected (1 since the last one taken): a GPZDA: its date 2150-01-01 is after " +
             latest + ", 20 years after this program was built"},
        {"CountedSinceTheLastOneTaken",
         pastTheLimit + good + "$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7B\r\n" + "$GPGGA,101501,5000.0000,N\r\n",
         "sends sentences that are rejected (2 since the last one taken): a GPGGA with fields missing"},
        {"AChecksum", "$GPVTG,279.46,T,,,1.73,N,3.20,K,A*7B\r\n",
         "sends sentences that are rejected (1 since the last one taken): a sentence whose checksum does not match"},
        {"AFieldOutOfRange", Sentence("GPGGA,101500,5000.0000,N,00800.0000,E,9,08,0.9,40.0,M,47.0,M,,") + "\r\n",
         "sends sentences that are rejected (1 since the last one taken): a GPGGA with a field that is not a number "
         "or out of range"},
        {"BinaryBytes", std::string("\x00\xff\xb5\x62\x01\x07", 6) + "\r\n",
         "sends sentences that are rejected (1 since the last one taken): binary bytes"},
        {"OtherSentencesAreNoRejection", pastTheLimit + good + "$GPXTE,A,A,0.67,L,N*6F\r\n", ""},
    };
    for (const Case& c : cases) {
        NmeaDecoder decoder(kOldestFixtureDay);
        decoder.Feed(c.stream, 0, [] {});
        EXPECT_EQ(decoder.Problem(), c.problem) << c.what << ": " << CountersText(decoder.Counters());
    }
}

// The changed copies keep the old checksum, which no longer fits. The cut copies have none at all,
// so only the check of their fields can turn them away.
TEST(DecoderTest, CorruptedCopiesOfAFixNeverBecomeOne)
{
    const std::string fix = "$GPRMC,095307.801,A,2712.6486,S,15303.1293,E,1.73,279.46,080407,,,A*75";
    NmeaDecoder decoder(kOldestFixtureDay);
    std::string stream;
    // Every single-character change, and every cut up to the date (later
    // cuts leave an older NMEA version's complete sentence).
    for (std::size_t i = 1; i < fix.size(); ++i) {
        std::string changed = fix;
        // A 9 becomes an 8 and anything else a 9, so the copy differs from the original at every
        // position. The loop starts at 1 and leaves the dollar sign alone.
        changed[i] = changed[i] == '9' ? '8' : '9';
        stream += changed + "\r\n";
        // The sum is the index of the date's last digit, and substr leaves that character out, so
        // the longest cut ends in 08040, one digit short of a date.
        if (i <= fix.find("080407") + 5)
            stream += fix.substr(0, i) + "\r\n";
    }
    decoder.Feed(stream, 0, [] {});
    decoder.EndEpoch(0);
    EXPECT_FALSE(decoder.State().latitude.Has())
        << decoder.State().latitude.value << " taken from a damaged line: " << CountersText(decoder.Counters());
    EXPECT_EQ(decoder.Counters().sentences, 0u);
}

}  // namespace

namespace {

// ---- which date a fix carries ----

std::string ReadFixture(const std::string& name)
{
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string, which the test reports under the fixture's name.
    std::ifstream in(std::string(KIVLODE_DATING_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One fixture file and what the decoder must say after it. The problem is compared whole, and an
// empty text means that there is nothing to report.
struct DatingCase {
    const char* fixture;
    int lastYear;  // of the last fix; 0: undated
    const char* problem;
};

// GoogleTest finds this through the namespace of DatingCase and prints the fixture's name for the
// parameter; it has to stay in the same namespace as the struct.
void PrintTo(const DatingCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class DatingTest : public testing::TestWithParam<DatingCase> {};

// No epoch dates its fix by a sentence that denied its fix; an undated
// position says what it lacks.
TEST_P(DatingTest, DatesOnlyByTrustworthySentences)
{
    const DatingCase& c = GetParam();
    const std::string text = ReadFixture(c.fixture);
    ASSERT_FALSE(text.empty()) << c.fixture;
    NmeaDecoder decoder(kOldestFixtureDay);
    std::vector<int> years;
    // Notes the year of each epoch that ends with a position, or 0 if that position has no date.
    // Epochs without a position leave no entry.
    const auto look = [&] {
        const kivlode::gpsid::FixState& s = decoder.State();
        if (s.latitude.Has())
            years.push_back(s.utcTime.Has() ? s.utcTime.value.year : 0);
    };
    decoder.Feed(text, 0, look);
    decoder.EndEpoch(0);
    // EndEpoch does not run the callback, so the last epoch has to be looked at by hand.
    look();
    ASSERT_FALSE(years.empty()) << "no position in " << text.size() << " bytes: " << CountersText(decoder.Counters());
    // Positions that come before the first usable date may be undated, but none may carry another
    // year. Where the expected year is 0, no epoch at all may be dated.
    for (const int year : years)
        EXPECT_TRUE(year == 0 || year == c.lastYear) << "a fix dated " << year;
    EXPECT_EQ(years.back(), c.lastYear);
    EXPECT_EQ(decoder.Problem(), c.problem);
}

// Compared word for word with the decoder's text, so a change of wording there has to be made here
// too.
const char kNoDate[] =
    "gives positions without a date: none has come with a fix (an RMC with status A, or a ZDA beside a fix)";

// No name generator is given, so the tests are numbered by their place in this list, and a case
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DatingTest,
    testing::Values(DatingCase{"power_on_date.nmea", 2026, ""}, DatingCase{"gga_only.nmea", 0, kNoDate},
                    DatingCase{"zda_without_fix.nmea", 0, kNoDate}, DatingCase{"gsa_no_fix_zda.nmea", 0, kNoDate},
                    DatingCase{"lone_zda.nmea", 0, kNoDate}, DatingCase{"zda_beside_fix.nmea", 2026, ""}));

}  // namespace
