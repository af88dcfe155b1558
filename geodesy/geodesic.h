// Inverse geodesic problem on the WGS-84 ellipsoid by Vincenty's method.
#pragma once

#include <cstdint>

// pi as the program has it, for every conversion between degrees and
// radians: x * pi / 180 and back.
constexpr double kPi = 3.141592653589793;

// The outcome of one SolveInverse call; every field is written on every call.
struct GeodesicResult {
    double distance;  // metres
    double azimuth;   // at point 1 toward point 2, radians clockwise from north, [-pi, pi]
    double bearing;   // at point 2 back toward point 1, radians, [0, 2 pi]
    uint8_t failed;   // 1: did not converge within 20 passes (the three values are then 0)
};

// Solves the inverse geodesic problem: given two points, finds the length of
// the shortest geodesic between them and its direction at both ends.
//
// lat1, lon1, lat2, lon2: the two points in decimal degrees, north and east
// positive. They are used as given: a latitude beyond +/-90 degrees is not
// clamped, and the longitude difference is not reduced, so lon2 - lon1 of
// 359 and of -1 degrees name the same pair.
//
// Ellipsoid: a = 6378137 m, b = 6356752.3142 m, f = 1/298.257223563, with b
// and f taken as given rather than b derived as a(1 - f). The two differ by
// 0.045 mm in b, which scales every distance by 1 - 7.1e-12: at most 0.14 mm
// over the longest geodesics.
//
// Method: Vincenty (1975), iterating on the longitude difference on the
// auxiliary sphere until it changes by at most 1e-12 rad between passes.
// Compared with GeographicLib (Karney 2013) over random pairs, distances agree
// to 0.2 mm anywhere on the ellipsoid and to 0.01 mm below 10 km, and the
// two directions to 1e-6 degrees wherever the points are over 1 m apart.
// Double precision throughout; no state, no allocation, safe on any thread.
//
// azimuth is the direction in which the geodesic leaves point 1. bearing is
// the geodesic's own direction at point 2 plus pi, the way back to point 1;
// it reaches exactly 2 pi when the geodesic arrives heading due south.
//
// Special cases:
// - Coincident points give distance, azimuth and bearing 0 with failed 0.
// - A pair the iteration cannot settle within 20 passes gives 0, 0, 0 with
//   failed 1. Such pairs are nearly antipodal: point 2 lies within 2 degrees
//   of point 1's antipode near the equator, within half a degree beyond 60
//   degrees of latitude. The 20th pass counts as a failure even when it met
//   the threshold: a success has converged within 19 passes.
// - A non-finite input gives not-a-number distance, azimuth and bearing with
//   failed 0.
void SolveInverse(GeodesicResult& result, double lat1, double lon1, double lat2, double lon2);

// Point 1 of SolveInverse made ready for many solutions from it: what the
// solution derives from point 1 alone. The guidance screen solves from one
// destination on every paint.
struct GeodesicStart {
    double longitude;  // degrees, as given
    double sinU1;      // sine and cosine of the reduced latitude
    double cosU1;
};

void PrepareGeodesicStart(GeodesicStart& start, double lat1, double lon1);

// SolveInverse from a prepared point 1: the very bits that SolveInverse
// gives for the same four values.
void SolveInverseFrom(GeodesicResult& result, const GeodesicStart& start, double lat2, double lon2);
