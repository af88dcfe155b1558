// SolveInverse against GeographicLib's inverse solution on random pairs.
#include "geodesy/geodesic.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/geodesy/city_pairs.h"
#include "tests/geodesy/point_pairs.h"

using namespace kivlode_test;

namespace {

// Difference of two directions in degrees, folded into [-180, 180).
double AngleDifference(double x, double y)
{
    // fmod keeps the sign of its first argument and gives a value strictly between -360 and 360,
    // so one turn added or taken off is enough. For 179.9 and -179.9 it gives 359.8, which becomes
    // -0.2.
    double d = std::fmod(x - y, 360.0);
    if (d >= 180) {
        d -= 360;
    } else if (d < -180) {
        d += 360;
    }
    return d;
}

struct Comparison {
    long pairs = 0;
    long failed = 0;
    // Starts at infinity so that the first failure replaces it, and a run without failures still
    // passes a lower limit.
    double shortestFailed = INFINITY;  // GeographicLib's distance, metres
    double distance = 0;               // largest |difference|, metres
    double azimuth = 0;                // largest |difference|, degrees
    double bearing = 0;
    long withDirections = 0;  // pairs over 1 m apart
};

Comparison Compare(const std::vector<PointPair>& pairs)
{
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    Comparison c;
    for (const PointPair& p : pairs) {
        GeodesicResult r;
        SolveInverse(r, p.lat1, p.lon1, p.lat2, p.lon2);
        double s12, azi1, azi2;
        wgs84.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12, azi1, azi2);
        ++c.pairs;
        // A failed solution holds zeros, which would swamp the largest differences, so it is only
        // counted.
        if (r.failed) {
            ++c.failed;
            c.shortestFailed = std::min(c.shortestFailed, s12);
            continue;
        }
        c.distance = std::max(c.distance, std::fabs(r.distance - s12));
        // Over very short distances a tiny shift of position turns the direction a lot: at 1 m,
        // 1e-6 degrees is only about 17 nanometres sideways.
        if (s12 > 1) {
            ++c.withDirections;
            c.azimuth = std::max(c.azimuth, std::fabs(AngleDifference(r.azimuth * 180 / kPi, azi1)));
            // GeographicLib gives the forward direction at point 2.
            c.bearing = std::max(c.bearing, std::fabs(AngleDifference(r.bearing * 180 / kPi, azi2 + 180)));
        }
    }
    std::printf("%ld pairs, %ld not converged", c.pairs, c.failed);
    if (c.failed) {
        std::printf(" (the shortest %.0f m)", c.shortestFailed);
    }
    std::printf("; largest differences: distance %.3g mm, azimuth %.3g deg, bearing %.3g deg (%ld pairs over 1 m)\n",
                c.distance * 1000, c.azimuth, c.bearing, c.withDirections);
    return c;
}

}  // namespace

TEST(SolveInverseOracle, GlobalPairsAgreeToAFifthOfAMillimetre)
{
    const Comparison c = Compare(GlobalPairs(100000, 1975));
    EXPECT_LE(c.distance, 0.2e-3);
    EXPECT_LE(c.azimuth, 1e-6);
    EXPECT_LE(c.bearing, 1e-6);
    // Only nearly antipodal pairs may fail to converge.
    EXPECT_LT(c.failed, c.pairs / 1000);
    // Pole to pole is about 20 004 km, so failures are confined to pairs within roughly 500 km of
    // that length.
    EXPECT_GT(c.shortestFailed, 19.5e6);
}

TEST(SolveInverseOracle, CityScalePairsAgreeToAHundredthOfAMillimetre)
{
    const Comparison c = Compare(CityPairs(100000, 2013, 10000));
    EXPECT_EQ(c.failed, 0);
    EXPECT_LE(c.distance, 0.01e-3);
    EXPECT_LE(c.azimuth, 1e-6);
    EXPECT_LE(c.bearing, 1e-6);
    // Distances are uniform up to 10 km, so about 10 of the 100000 pairs should lie within 1 m.
    // Requiring more than 99000 keeps the direction limits from passing on too few comparisons.
    EXPECT_GT(c.withDirections, c.pairs * 99 / 100);
}
