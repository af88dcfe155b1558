// City-scale pairs, placed exactly with GeographicLib's direct solution.
#pragma once

#include <GeographicLib/Geodesic.hpp>

#include "tests/geodesy/point_pairs.h"

namespace kivlode_test {

// Point 1 uniform on the sphere; point 2 at a distance uniform in
// (0, maxDistance] metres from it, in a direction uniform in azimuth.
inline std::vector<PointPair> CityPairs(std::size_t count, std::uint64_t seed, double maxDistance)
{
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    std::mt19937_64 random(seed);
    std::vector<PointPair> pairs(count);
    for (PointPair& p : pairs) {
        p.lat1 = SphereLatitude(random);
        p.lon1 = Uniform(random, -180, 180);
        const double azimuth = Uniform(random, -180, 180);
        const double distance = maxDistance * (1 - UnitUniform(random));
        wgs84.Direct(p.lat1, p.lon1, azimuth, distance, p.lat2, p.lon2);
    }
    return pairs;
}

// The guidance screen's workload: for each of `destinations` points uniform
// on the sphere, a walk of `fixes` fixes a second apart at walking pace
// (1.4 m a step, the heading drifting by up to 10 degrees a step) that
// starts anywhere within maxDistance metres of it. Point 1 of every pair is
// its walk's destination; the walks follow each other.
inline std::vector<PointPair> GuidanceWalks(std::size_t destinations, std::size_t fixes, std::uint64_t seed,
                                            double maxDistance)
{
    const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
    std::mt19937_64 random(seed);
    std::vector<PointPair> pairs;
    pairs.reserve(destinations * fixes);
    for (std::size_t d = 0; d < destinations; ++d) {
        PointPair p;
        p.lat1 = SphereLatitude(random);
        p.lon1 = Uniform(random, -180, 180);
        wgs84.Direct(p.lat1, p.lon1, Uniform(random, -180, 180), maxDistance * (1 - UnitUniform(random)), p.lat2,
                     p.lon2);
        double heading = Uniform(random, -180, 180);
        for (std::size_t f = 0; f < fixes; ++f) {
            pairs.push_back(p);
            double nextHeading;
            wgs84.Direct(p.lat2, p.lon2, heading, 1.4, p.lat2, p.lon2, nextHeading);
            heading = nextHeading + Uniform(random, -10, 10);
        }
    }
    return pairs;
}

}  // namespace kivlode_test
