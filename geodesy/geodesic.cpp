// Vincenty's inverse method, in his symbols:
//
//   a, b, f      the ellipsoid's semi-major axis, semi-minor axis, flattening
//   phi1, phi2   latitudes of the two points
//   U1, U2       their reduced latitudes on the auxiliary sphere,
//                tan U = (1 - f) tan phi
//   L            longitude difference on the ellipsoid
//   lambda       longitude difference on the auxiliary sphere, refined pass
//                by pass from L
//   sigma        angular distance between the points on the sphere
//   alpha        azimuth of the geodesic at the equator
//   sigma_m      angular distance from the equator to the middle of the
//                line; cos2SigmaM is cos(2 sigma_m)
//   C            the flattening's term in each pass's new lambda
//   u^2, A, B    the series in u^2 = cos^2 alpha (a^2 - b^2) / b^2 that turn
//                sigma into a length on the ellipsoid
//   deltaSigma   their correction of sigma
#include "geodesy/geodesic.h"

#include <cmath>

namespace {

constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kSemiMinorAxis = 6356752.3142;
// A constant of its own, not derived from the two axes.
constexpr double kFlattening = 0.0033528106647474805;
constexpr double kConvergenceThreshold = 1e-12;
constexpr int kPassLimit = 20;

double Radians(double degrees)
{
    return (degrees * kPi) / 180;
}

double ReducedLatitude(double tanPhi)
{
    return std::atan((1 - kFlattening) * tanPhi);
}

void WriteResult(GeodesicResult& result, double distance, double azimuth, double bearing, uint8_t failed)
{
    result.distance = distance;
    result.azimuth = azimuth;
    result.bearing = bearing;
    result.failed = failed;
}

// The iteration and the result, from L and the two reduced latitudes.
void SolveOnTheSphere(GeodesicResult& result, double L, double sinU1, double cosU1, double sinU2, double cosU2)
{
    const double sinU1sinU2 = sinU1 * sinU2;
    const double cosU1sinU2 = cosU1 * sinU2;
    const double sinU1cosU2 = sinU1 * cosU2;
    const double cosU1cosU2 = cosU1 * cosU2;

    double lambda = L;
    double previousLambda;
    int passesLeft = kPassLimit;
    double sinSigma, cosSigma, sigma, cosSqAlpha, cos2SigmaM;
    do {
        double sinLambda, cosLambda;
        sincos(lambda, &sinLambda, &cosLambda);
        const double x = cosU2 * sinLambda;
        const double y = cosU1sinU2 - sinU1cosU2 * cosLambda;
        sinSigma = std::sqrt(x * x + y * y);
        if (sinSigma == 0) {
            // The points coincide.
            WriteResult(result, 0, 0, 0, 0);
            return;
        }
        cosSigma = sinU1sinU2 + cosU1cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1cosU2 * sinLambda / sinSigma;
        // Through asin and cos: on the equator this leaves a tiny positive
        // value where 1 - sin^2 would give 0 and a division by zero below.
        const double cosAlpha = std::cos(std::asin(sinAlpha));
        cosSqAlpha = cosAlpha * cosAlpha;
        cos2SigmaM = cosSigma - 2 * sinU1sinU2 / cosSqAlpha;
        if (std::isnan(cos2SigmaM)) {
            cos2SigmaM = 0;
        }
        const double C = (kFlattening / 16) * cosSqAlpha * (4 + kFlattening * (4 - 3 * cosSqAlpha));
        previousLambda = lambda;
        lambda = L + (1 - C) * kFlattening * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * (cos2SigmaM * cos2SigmaM))));
        --passesLeft;
    } while (std::fabs(lambda - previousLambda) > kConvergenceThreshold && passesLeft > 0);

    // Reaching the pass limit is a failure even when the last pass met the
    // threshold.
    const bool didNotConverge = passesLeft == 0;
    if (didNotConverge) {
        WriteResult(result, 0, 0, 0, 1);
        return;
    }

    const double uSq = cosSqAlpha * (kSemiMajorAxis * kSemiMajorAxis - kSemiMinorAxis * kSemiMinorAxis) /
                       (kSemiMinorAxis * kSemiMinorAxis);
    const double A = 1 + (uSq / 16384) * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = (uSq / 1024) * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double cos2SigmaMSq = cos2SigmaM * cos2SigmaM;
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + (B / 4) * (cosSigma * (-1 + 2 * cos2SigmaMSq) -
                                 (B / 6) * cos2SigmaM * (-3 + 4 * (sinSigma * sinSigma)) * (-3 + 4 * cos2SigmaMSq)));

    double sinLambda, cosLambda;
    sincos(lambda, &sinLambda, &cosLambda);
    WriteResult(result, kSemiMinorAxis * A * (sigma - deltaSigma),
                std::atan2(cosU2 * sinLambda, cosU1sinU2 - sinU1cosU2 * cosLambda),
                std::atan2(cosU1 * sinLambda, -sinU1cosU2 + cosU1sinU2 * cosLambda) + kPi, 0);
}

}  // namespace

void SolveInverse(GeodesicResult& result, double lat1, double lon1, double lat2, double lon2)
{
    const double L = Radians(lon2 - lon1);
    // Both tangents before either arctangent: the two chains are independent
    // and the processor overlaps them.
    const double tanPhi1 = std::tan(Radians(lat1));
    const double tanPhi2 = std::tan(Radians(lat2));
    const double U1 = ReducedLatitude(tanPhi1);
    const double U2 = ReducedLatitude(tanPhi2);
    // sincos shares one argument reduction between sin and cos, and on
    // glibc and MinGW-w64 gives the very bits of the two called apart (the
    // tests compare with a transcription that calls them apart).
    double sinU1, cosU1, sinU2, cosU2;
    sincos(U1, &sinU1, &cosU1);
    sincos(U2, &sinU2, &cosU2);
    SolveOnTheSphere(result, L, sinU1, cosU1, sinU2, cosU2);
}

void PrepareGeodesicStart(GeodesicStart& start, double lat1, double lon1)
{
    start.longitude = lon1;
    sincos(ReducedLatitude(std::tan(Radians(lat1))), &start.sinU1, &start.cosU1);
}

void SolveInverseFrom(GeodesicResult& result, const GeodesicStart& start, double lat2, double lon2)
{
    const double L = Radians(lon2 - start.longitude);
    double sinU2, cosU2;
    sincos(ReducedLatitude(std::tan(Radians(lat2))), &sinU2, &cosU2);
    SolveOnTheSphere(result, L, start.sinU1, start.cosU1, sinU2, cosU2);
}
