// City-scale pairs, placed exactly with GeographicLib's direct solution.
#pragma once

#include <GeographicLib/Geodesic.hpp>

#include "tests/geodesy/point_pairs.h"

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
