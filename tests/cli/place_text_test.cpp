// The texts of the command-line words: compass points at and around their
// borders, bearings from the solver's azimuth range, ages and distances.
#include "cli/place_text.h"

#include <gtest/gtest.h>

#include "geodesy/geodesic.h"

namespace {

// Each point owns 45 degrees centred on it, with the lower border included: 22.49 is still N and
// 22.5 is NE. N lies across zero, from 337.5 up and on to just below 22.5.
TEST(PlaceText, CompassWordIsTheNearestOfEightPoints)
{
    const struct {
        double bearing;
        const char* word;
    } cases[] = {
        {0, "N"},   {22.49, "N"},  {22.5, "NE"}, {45, "NE"}, {67.49, "NE"}, {67.5, "E"},    {90, "E"},    {135, "SE"},
        {180, "S"}, {202.5, "SW"}, {225, "SW"},  {270, "W"}, {315, "NW"},   {337.49, "NW"}, {337.5, "N"}, {359.99, "N"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CompassWord(c.bearing), c.word) << c.bearing;
}

// The azimuth comes in radians from minus pi to pi. A negative one gets a full turn added, so
// minus pi/2 is -90 and reads 270; both ends of the range mean south.
TEST(PlaceText, BearingDegreesCoversZeroUpToThreeSixty)
{
    EXPECT_DOUBLE_EQ(BearingDegrees(0), 0);
    EXPECT_DOUBLE_EQ(BearingDegrees(kPi / 2), 90);
    EXPECT_DOUBLE_EQ(BearingDegrees(-kPi / 2), 270);
    EXPECT_DOUBLE_EQ(BearingDegrees(kPi), 180);
    EXPECT_DOUBLE_EQ(BearingDegrees(-kPi), 180);
    // A hair west of north must not read 360.
    EXPECT_LT(BearingDegrees(-1e-17), 360.0);
    // Adding 360 to so small a negative angle rounds to exactly 360 in a double, so the full turn
    // needs handling after the addition too.
    EXPECT_GE(BearingDegrees(-1e-17), 0.0);
}

// The rest is cut, not rounded: 7507 s is 2 h 5 min and the last 7 s are dropped. A second unit of
// zero is still shown, and below a minute there is only one.
TEST(PlaceText, AgeTakesTheTwoLargestUnits)
{
    EXPECT_EQ(AgeText(0), "0 s");
    EXPECT_EQ(AgeText(59), "59 s");
    EXPECT_EQ(AgeText(60), "1 min 0 s");
    EXPECT_EQ(AgeText(3599), "59 min 59 s");
    EXPECT_EQ(AgeText(3600 * 2 + 60 * 5 + 7), "2 h 5 min");
    EXPECT_EQ(AgeText(86400 * 3 + 3600 * 4 + 1), "3 d 4 h");
    EXPECT_EQ(AgeText(-5), "in the future");
}

TEST(PlaceText, DistanceInMetresThenKilometres)
{
    EXPECT_EQ(DistanceText(0), "0 m");
    EXPECT_EQ(DistanceText(849.6), "850 m");
    EXPECT_EQ(DistanceText(999.6), "1.00 km");
    EXPECT_EQ(DistanceText(12345), "12.35 km");
}

// RFC 5870's u, in metres, rounded up to the decimetre; none when unknown.
TEST(PlaceText, GeoUriGivesTheUncertaintyInMetres)
{
    // 1140 cm is 11.4 m exactly and stays so, while one centimetre more gives 11.5. Zero means
    // unknown, and the URI then has no u.
    const struct {
        DWORD centimetres;
        const char* uri;
        // The plus-minus sign is written as its two UTF-8 bytes in a literal of its own, because a
        // hex escape would swallow the digits that follow it.
        const char* accuracy;
    } cases[] = {
        {0, "geo:-27.000000,153.000000", "not given by the source"},
        {1, "geo:-27.000000,153.000000;u=0.1",
         "\xC2\xB1"
         "0.1 m (95%)"},
        {100, "geo:-27.000000,153.000000;u=1.0",
         "\xC2\xB1"
         "1.0 m (95%)"},
        {466, "geo:-27.000000,153.000000;u=4.7",
         "\xC2\xB1"
         "4.7 m (95%)"},
        {1140, "geo:-27.000000,153.000000;u=11.4",
         "\xC2\xB1"
         "11.4 m (95%)"},
        {1141, "geo:-27.000000,153.000000;u=11.5",
         "\xC2\xB1"
         "11.5 m (95%)"},
        {13680, "geo:-27.000000,153.000000;u=136.8",
         "\xC2\xB1"
         "136.8 m (95%)"},
        {1000000000, "geo:-27.000000,153.000000;u=10000000.0",
         "\xC2\xB1"
         "10000000.0 m (95%)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GeoUri(-27, 153, c.centimetres), c.uri) << c.centimetres;
        EXPECT_EQ(AccuracyText(c.centimetres), c.accuracy) << c.centimetres;
    }
}

TEST(PlaceText, TimesAndPlaces)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 1;
    time.wDay = 2;
    time.wHour = 3;
    time.wMinute = 4;
    time.wSecond = 5;
    EXPECT_EQ(DateTimeText(time), "2026-01-02 03:04:05");
    EXPECT_EQ(IsoUtcText(time), "2026-01-02T03:04:05Z");
    // The offset is in minutes and is only appended: 90 gives +01:30 and the clock time stays as
    // it is.
    EXPECT_EQ(IsoLocalText(time, 90), "2026-01-02T03:04:05+01:30");
    EXPECT_EQ(UtcOffsetText(-570), "-09:30");
    EXPECT_EQ(UtcOffsetText(0), "+00:00");
    // Six decimals here, whereas the GPX document below keeps seven.
    EXPECT_EQ(DegreesText(-33.8567844), "-33.856784\xC2\xB0");
    EXPECT_EQ(GeoUri(46.52138, -6.63375, 0), "geo:46.521380,-6.633750");
    // The coordinates appear twice, first for the marker and then, after the zoom level, for the
    // centre of the map.
    EXPECT_EQ(MapLink(46.52138, 6.63375),
              "https://www.openstreetmap.org/?mlat=46.521380&mlon=6.633750#map=17/46.521380/6.633750");
    EXPECT_EQ(GpxDocument(time, -33.85678444, 151.2152967),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.1\" creator=\"kivLODE\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
              "  <wpt lat=\"-33.8567844\" lon=\"151.2152967\">\n"
              "    <time>2026-01-02T03:04:05Z</time>\n"
              "    <name>kivLODE</name>\n"
              "  </wpt>\n"
              "</gpx>\n");
}

}  // namespace
