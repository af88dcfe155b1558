// Random point pairs for the geodesy tests and benchmarks, the same on every
// run of one build (the latitudes go through the platform's asin).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "geodesy/geodesic.h"

namespace kivlode_test {

struct PointPair {
    double lat1, lon1, lat2, lon2;
};

// Uniform in [0, 1) from the top 53 bits: the same sequence on every
// standard library, unlike std::uniform_real_distribution.
inline double UnitUniform(std::mt19937_64& random)
{
    return static_cast<double>(random() >> 11) * 0x1.0p-53;
}

inline double Uniform(std::mt19937_64& random, double low, double high)
{
    return low + (high - low) * UnitUniform(random);
}

// Latitude of a point uniform on the sphere, in degrees.
inline double SphereLatitude(std::mt19937_64& random)
{
    return std::asin(Uniform(random, -1, 1)) * (180 / kPi);
}

// Both points uniform on the sphere, longitudes in [-180, 180).
inline std::vector<PointPair> GlobalPairs(std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<PointPair> pairs(count);
    for (PointPair& p : pairs) {
        p.lat1 = SphereLatitude(random);
        p.lon1 = Uniform(random, -180, 180);
        p.lat2 = SphereLatitude(random);
        p.lon2 = Uniform(random, -180, 180);
    }
    return pairs;
}

// Point 1 uniform on the sphere, point 2 offset from it by up to
// maxOffset degrees in latitude and in longitude. Nothing is reduced: near
// a pole or the antimeridian lat2 may pass +/-90 and lon2 leave +/-180.
inline std::vector<PointPair> NearbyPairs(std::size_t count, std::uint64_t seed, double maxOffset)
{
    std::mt19937_64 random(seed);
    std::vector<PointPair> pairs(count);
    for (PointPair& p : pairs) {
        p.lat1 = SphereLatitude(random);
        p.lon1 = Uniform(random, -180, 180);
        p.lat2 = p.lat1 + Uniform(random, -maxOffset, maxOffset);
        p.lon2 = p.lon1 + Uniform(random, -maxOffset, maxOffset);
    }
    return pairs;
}

}  // namespace kivlode_test
