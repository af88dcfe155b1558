#include "geodesy/geodesic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/geodesy/point_pairs.h"
#include "tests/geodesy/reference_inverse.h"

using namespace kivlode_test;

namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Degrees(double radians)
{
    return radians * 180 / kPi;
}

// Every field holds something the solver must overwrite.
GeodesicResult Scribbled()
{
    GeodesicResult r;
    r.distance = -12345.0;
    r.azimuth = 99.0;
    r.bearing = kNaN;
    r.failed = 0xA5;
    return r;
}

GeodesicResult Solve(double lat1, double lon1, double lat2, double lon2)
{
    GeodesicResult r = Scribbled();
    SolveInverse(r, lat1, lon1, lat2, lon2);
    return r;
}

// The same pair through a point 1 prepared for it alone.
GeodesicResult SolveFromStart(double lat1, double lon1, double lat2, double lon2)
{
    GeodesicStart start;
    PrepareGeodesicStart(start, lat1, lon1);
    GeodesicResult r = Scribbled();
    SolveInverseFrom(r, start, lat2, lon2);
    return r;
}

IterationTrace TraceOf(double lat1, double lon1, double lat2, double lon2)
{
    IterationTrace trace{};
    ReferenceInverse(lat1, lon1, lat2, lon2, &trace);
    return trace;
}

// Bit for bit, except that any not-a-number matches any other: their sign
// and payload carry nothing (MinGW-w64's sincos and sin differ there).
bool SameBits(double x, double y)
{
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
}

bool SameResult(const GeodesicResult& a, const GeodesicResult& b)
{
    return SameBits(a.distance, b.distance) && SameBits(a.azimuth, b.azimuth) && SameBits(a.bearing, b.bearing) &&
           a.failed == b.failed;
}

void ExpectAllZero(const GeodesicResult& r, int failed)
{
    EXPECT_EQ(r.distance, 0);
    EXPECT_EQ(r.azimuth, 0);
    EXPECT_EQ(r.bearing, 0);
    EXPECT_EQ(r.failed, failed);
}

}  // namespace

TEST(SolveInverse, MatchesTheWorkedCasesToTheirPrecision)
{
    struct Row {
        double lat1, lon1, lat2, lon2;
        double distance;  // to 1 mm
        double azimuth;   // radians to 1e-6, degrees to 1e-4
        double azimuthDegrees;
        double bearing;
        double bearingDegrees;
        int failed;
    };
    const Row rows[] = {
        {52.0, 13.0, 52.0, 13.0, 0, 0, 0, 0, 0, 0},
        {45.0, 10.0, 45.01, 10.0, 1111.319, 0, 0, 3.141593, 180, 0},
        {0.0, 0.0, 0.0, 1.0, 111319.491, 1.570796, 90, 4.712389, 270, 0},
        {0.0, 0.0, 0.0, -1.0, 111319.491, -1.570796, -90, 1.570796, 90, 0},
        {0.0, -179.5, 0.0, 179.5, 111319.491, -1.570796, -90, 1.570796, 90, 0},
        {47.0, 8.0, 47.001, 8.001, 134.697, 0.599989, 34.3768, 3.741594, 214.3776, 0},
        {-33.9, 18.4, -33.91, 18.43, 2988.124, 1.951249, 111.7983, 5.092549, 291.7816, 0},
        {-90.0, 0.0, 90.0, 0.0, 20003931.459, 0, 0, 3.141593, 180, 0},
        {90.0, 0.0, 89.99, 0.0, 1116.940, 3.141593, 180, 6.283185, 360, 0},
        {0.0, 0.0, 0.5, 179.5, 0, 0, 0, 0, 0, 1},
        {30.0, 0.0, -30.0, 180.0, 0, 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "(" << row.lat1 << ", " << row.lon1 << ") to (" << row.lat2 << ", "
                                        << row.lon2 << ")");
        const GeodesicResult r = Solve(row.lat1, row.lon1, row.lat2, row.lon2);
        EXPECT_NEAR(r.distance, row.distance, 0.0005);
        EXPECT_NEAR(r.azimuth, row.azimuth, 5e-7);
        EXPECT_NEAR(Degrees(r.azimuth), row.azimuthDegrees, 5e-5);
        EXPECT_NEAR(r.bearing, row.bearing, 5e-7);
        EXPECT_NEAR(Degrees(r.bearing), row.bearingDegrees, 5e-5);
        EXPECT_EQ(r.failed, row.failed);
    }
}

TEST(SolveInverse, CoincidentPointsGiveExactZerosAndNoFailure)
{
    const double points[][2] = {{52.0, 13.0}, {0.0, 0.0}, {90.0, 0.0}, {-90.0, 180.0}, {-33.9, -179.99}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "(" << p[0] << ", " << p[1] << ")");
        ExpectAllZero(Solve(p[0], p[1], p[0], p[1]), 0);
    }
}

TEST(SolveInverse, MeridianTakesOnePassWithExactDirections)
{
    // Northward: leaves at 0, the way back is due south.
    const GeodesicResult north = Solve(45.0, 10.0, 46.0, 10.0);
    EXPECT_EQ(north.azimuth, 0);
    EXPECT_EQ(north.bearing, kPi);
    // Southward: leaves at pi and arrives heading south, so bearing is 2 pi.
    const GeodesicResult south = Solve(45.0, 10.0, 44.0, 10.0);
    EXPECT_EQ(south.azimuth, kPi);
    EXPECT_EQ(south.bearing, 2 * kPi);
    EXPECT_EQ(Solve(90.0, 0.0, 89.99, 0.0).bearing, 2 * kPi);
    // The same arc either way round.
    EXPECT_NEAR(Solve(46.0, 10.0, 45.0, 10.0).distance, north.distance, 1e-9);
    EXPECT_EQ(TraceOf(45.0, 10.0, 46.0, 10.0).passes, 1);
    EXPECT_EQ(TraceOf(-90.0, 0.0, 90.0, 0.0).passes, 1);

    // The quarter meridian of WGS-84 is 10 001 965.7293 m.
    EXPECT_NEAR(Solve(0.0, 0.0, 90.0, 0.0).distance, 10001965.7293, 1e-4);
}

TEST(SolveInverse, EquatorConvergesQuicklyToSemiMajorAxisTimesLongitude)
{
    for (double dlon : {0.001, 1.0, 10.0, 45.0, 90.0, 120.0, 150.0, 179.0}) {
        SCOPED_TRACE(testing::Message() << "longitude difference " << dlon);
        const GeodesicResult east = Solve(0.0, 0.0, 0.0, dlon);
        // b = 6356752.3142 is a(1 - f) rounded to 0.1 mm, which shortens
        // every distance by 7.1e-12 of itself; and stopping at a change of
        // 1e-12 rad leaves a few micrometres.
        const double expected = kSemiMajorAxis * (dlon * kPi / 180);
        EXPECT_NEAR(east.distance, expected, expected * 1e-11 + 1e-5);
        EXPECT_NEAR(east.azimuth, kPi / 2, 1e-12);
        EXPECT_NEAR(east.bearing, 3 * kPi / 2, 1e-12);
        EXPECT_EQ(east.failed, 0);
        // Five passes up to about 120 degrees, six beyond.
        EXPECT_LE(TraceOf(0.0, 0.0, 0.0, dlon).passes, dlon <= 120 ? 5 : 6);
    }
}

TEST(SolveInverse, LongitudeDifferenceIsNotReduced)
{
    // 359 degrees east is 1 degree west, at any latitude.
    for (double lat : {0.0, 45.0, -60.0, 89.0}) {
        SCOPED_TRACE(testing::Message() << "latitude " << lat);
        const GeodesicResult wrapped = Solve(lat, -179.5, lat, 179.5);
        const GeodesicResult direct = Solve(lat, 0.0, lat, -1.0);
        EXPECT_NEAR(wrapped.distance, direct.distance, 1e-6);
        EXPECT_NEAR(wrapped.azimuth, direct.azimuth, 1e-12);
        EXPECT_NEAR(wrapped.bearing, direct.bearing, 1e-12);
        const GeodesicResult westward = Solve(lat, 179.5, lat, -179.5);
        EXPECT_NEAR(westward.distance, Solve(lat, 0.0, lat, 1.0).distance, 1e-6);
    }
    // A full turn is not taken for the same point: the first pass runs, as
    // sin(2 pi) is not exactly 0, and the distance is all but 0.
    for (double lat : {0.0, 45.0, -30.0}) {
        SCOPED_TRACE(testing::Message() << "latitude " << lat);
        const GeodesicResult fullTurn = Solve(lat, 10.0, lat, 370.0);
        EXPECT_GT(fullTurn.distance, 0);
        EXPECT_LT(fullTurn.distance, 1e-6);
        EXPECT_EQ(fullTurn.failed, 0);
    }
}

TEST(SolveInverse, LatitudeBeyondNinetyIsUsedUnchanged)
{
    // tan has period pi, so 100 degrees acts as -80: nothing is clamped.
    const GeodesicResult beyond = Solve(100.0, 0.0, 10.0, 10.0);
    const GeodesicResult mirrored = Solve(-80.0, 0.0, 10.0, 10.0);
    EXPECT_NEAR(beyond.distance, mirrored.distance, 1e-6);
    EXPECT_NEAR(beyond.azimuth, mirrored.azimuth, 1e-12);
    EXPECT_NEAR(beyond.bearing, mirrored.bearing, 1e-12);
    EXPECT_GT(std::fabs(beyond.distance - Solve(90.0, 0.0, 10.0, 10.0).distance), 1000);
}

TEST(SolveInverse, NonFiniteInputGivesNotANumberAfterOnePass)
{
    for (double bad : {kNaN, kInf, -kInf}) {
        for (int argument = 0; argument < 4; ++argument) {
            double in[4] = {45.0, 10.0, 45.01, 10.02};
            in[argument] = bad;
            SCOPED_TRACE(testing::Message() << "argument " << argument + 1 << " = " << bad);
            const GeodesicResult r = Solve(in[0], in[1], in[2], in[3]);
            EXPECT_TRUE(std::isnan(r.distance)) << r.distance;
            EXPECT_TRUE(std::isnan(r.azimuth)) << r.azimuth;
            EXPECT_TRUE(std::isnan(r.bearing)) << r.bearing;
            EXPECT_EQ(r.failed, 0);
            EXPECT_EQ(TraceOf(in[0], in[1], in[2], in[3]).passes, 1);
        }
    }
}

TEST(SolveInverse, ConvergingOnlyInTheTwentiethPassIsAFailure)
{
    // Near the antipode the change of lambda shrinks by about 3.3 a pass.
    // These two pairs meet the threshold in the 19th and in the 20th pass,
    // each with a wide margin either side of 1e-12.
    const IterationTrace in19 = TraceOf(0.0, 0.0, -1.9, 179.3);
    ASSERT_EQ(in19.passes, 19);
    EXPECT_GT(in19.lambdaChange[17], 1.2e-12);
    EXPECT_LT(in19.lambdaChange[18], 0.5e-12);
    const GeodesicResult success = Solve(0.0, 0.0, -1.9, 179.3);
    EXPECT_EQ(success.failed, 0);
    EXPECT_GT(success.distance, 19.7e6);

    const IterationTrace in20 = TraceOf(0.0, 0.0, -1.8, 179.5);
    ASSERT_EQ(in20.passes, 20);
    EXPECT_GT(in20.lambdaChange[18], 2e-12);
    EXPECT_LT(in20.lambdaChange[19], 0.7e-12);
    ExpectAllZero(Solve(0.0, 0.0, -1.8, 179.5), 1);

    // And one that is still far from settled when the passes run out.
    const IterationTrace unsettled = TraceOf(0.0, 0.0, 0.5, 179.5);
    ASSERT_EQ(unsettled.passes, 20);
    EXPECT_GT(unsettled.lambdaChange[19], 1e-12);
}

TEST(SolveInverse, SameBitsAsTheStepByStepTranscription)
{
    std::vector<PointPair> pairs = GlobalPairs(100000, 20240601);
    const std::vector<PointPair> nearby = NearbyPairs(100000, 20240602, 0.1);
    pairs.insert(pairs.end(), nearby.begin(), nearby.end());
    const PointPair special[] = {
        {0, 0, 0, 0},
        {0, 0, 0, 179},
        {0, 0, 0, 180},
        {0, 0, 0, 360},
        {0, 0, 0.5, 179.5},
        {-90, 0, 90, 0},
        {90, 0, 90, 45},
        {45, 10, 46, 10},
        {30, 0, -30, 180},
        {0, 0, -1.8, 179.5},
        {0, 0, -1.9, 179.3},
        {100, 0, 10, 10},
        {kNaN, 0, 0, 0},
        {0, kInf, 0, 0},
        {1e-300, 0, -1e-300, 1e-300},
        {45, 10, 45, 10 + 1e-12},
    };
    pairs.insert(pairs.end(), std::begin(special), std::end(special));

    int mismatches = 0;
    int outOfRange = 0;
    for (const PointPair& p : pairs) {
        const GeodesicResult r = Solve(p.lat1, p.lon1, p.lat2, p.lon2);
        const GeodesicResult fromStart = SolveFromStart(p.lat1, p.lon1, p.lat2, p.lon2);
        const GeodesicResult ref = ReferenceInverse(p.lat1, p.lon1, p.lat2, p.lon2, nullptr);
        for (const GeodesicResult& solved : {r, fromStart}) {
            if (!SameResult(solved, ref) && ++mismatches <= 5) {
                ADD_FAILURE() << (&solved == &r ? "SolveInverse " : "SolveInverseFrom ") << "(" << p.lat1 << ", "
                              << p.lon1 << ") to (" << p.lat2 << ", " << p.lon2 << "): " << solved.distance << " "
                              << solved.azimuth << " " << solved.bearing << " " << int(solved.failed) << " against "
                              << ref.distance << " " << ref.azimuth << " " << ref.bearing << " " << int(ref.failed);
            }
        }
        if (!std::isnan(r.distance) &&
            !(r.distance >= 0 && r.azimuth >= -kPi && r.azimuth <= kPi && r.bearing >= 0 && r.bearing <= 2 * kPi &&
              (r.failed == 0 || r.failed == 1)) &&
            ++outOfRange <= 5) {
            ADD_FAILURE() << "out of range for (" << p.lat1 << ", " << p.lon1 << ") to (" << p.lat2 << ", " << p.lon2
                          << ")";
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << pairs.size() << " pairs";
    EXPECT_EQ(outOfRange, 0);
}

// As the guidance screen solves: one prepared destination, a walk of fixes
// around it, each solution the bits of the plain call and of the
// transcription.
TEST(SolveInverseFrom, OnePreparedStartServesEveryFix)
{
    const std::vector<PointPair> destinations = GlobalPairs(200, 20240603);
    std::mt19937_64 random(20240604);
    int mismatches = 0;
    for (const PointPair& d : destinations) {
        GeodesicStart start;
        PrepareGeodesicStart(start, d.lat1, d.lon1);
        const GeodesicStart prepared = start;
        for (int fix = 0; fix < 200; ++fix) {
            const double lat2 = d.lat1 + Uniform(random, -0.1, 0.1);
            const double lon2 = d.lon1 + Uniform(random, -0.1, 0.1);
            GeodesicResult r = Scribbled();
            SolveInverseFrom(r, start, lat2, lon2);
            const GeodesicResult plain = Solve(d.lat1, d.lon1, lat2, lon2);
            const GeodesicResult ref = ReferenceInverse(d.lat1, d.lon1, lat2, lon2, nullptr);
            if ((!SameResult(r, plain) || !SameResult(r, ref)) && ++mismatches <= 5) {
                ADD_FAILURE() << "(" << d.lat1 << ", " << d.lon1 << ") to (" << lat2 << ", " << lon2
                              << "): " << r.distance << " against " << plain.distance << " and " << ref.distance;
            }
        }
        EXPECT_EQ(std::memcmp(&start, &prepared, sizeof start), 0) << "the start is only read";
    }
    EXPECT_EQ(mismatches, 0);
}
