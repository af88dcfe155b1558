/*
 * Solves the inverse geodesic problem on an ellipsoid by Vincenty's iteration, taking degrees and
 * giving both directions in radians. Reduced latitudes are computed once, then a loop refines the
 * longitude difference lambda until it settles. The last pass feeds the closing series for the
 * distance. Coincident points and an exhausted loop both return zeros, told apart by failed.
 */
#include "tests/geodesy/reference_inverse.h"

#include <cmath>

namespace kivlode_test {

GeodesicResult ReferenceInverse(double lat1, double lon1, double lat2, double lon2, IterationTrace* trace)
{
    const double a = 6378137.0;
    const double b = 6356752.3142;
    // Not derived from a and b: (a - b) / a differs from this in the ninth significant digit.
    const double f = 0.0033528106647474805;

    GeodesicResult r;
    double L = ((lon2 - lon1) * kPi) / 180;
    double phi1 = (lat1 * kPi) / 180;
    double phi2 = (lat2 * kPi) / 180;
    double U1 = std::atan((1 - f) * std::tan(phi1));
    double U2 = std::atan((1 - f) * std::tan(phi2));
    double sinU1 = std::sin(U1);
    double cosU1 = std::cos(U1);
    double sinU2 = std::sin(U2);
    double cosU2 = std::cos(U2);
    double sinU1sinU2 = sinU1 * sinU2;
    double cosU1sinU2 = cosU1 * sinU2;
    double sinU1cosU2 = sinU1 * cosU2;
    double cosU1cosU2 = cosU1 * cosU2;

    double lambda = L;
    double lambdaP;
    int counter = 20;
    double sinLambda, cosLambda, sinSigma, cosSigma, sigma, sinAlpha, cosSqAlpha, cos2SigmaM, C;
    if (trace) {
        trace->passes = 0;
    }
    do {
        sinLambda = std::sin(lambda);
        cosLambda = std::cos(lambda);
        sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda) +
                             (cosU1sinU2 - sinU1cosU2 * cosLambda) * (cosU1sinU2 - sinU1cosU2 * cosLambda));
        // Coincident points end here, before the division by sinSigma; on the first pass
        // trace->passes stays 0.
        if (sinSigma == 0) {
            r.distance = 0;
            r.azimuth = 0;
            r.bearing = 0;
            r.failed = 0;
            return r;
        }
        cosSigma = sinU1sinU2 + cosU1cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        sinAlpha = cosU1cosU2 * sinLambda / sinSigma;
        // Algebraically 1 - sinAlpha * sinAlpha, but that may round differently and break a
        // bit-for-bit comparison.
        cosSqAlpha = std::cos(std::asin(sinAlpha)) * std::cos(std::asin(sinAlpha));
        cos2SigmaM = cosSigma - 2 * sinU1sinU2 / cosSqAlpha;
        if (std::isnan(cos2SigmaM)) {
            cos2SigmaM = 0;
        }
        C = (f / 16) * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
        lambdaP = lambda;
        lambda = L + (1 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * (cos2SigmaM * cos2SigmaM))));
        counter = counter - 1;
        if (trace) {
            trace->lambdaChange[trace->passes++] = std::fabs(lambda - lambdaP);
        }
    } while (std::fabs(lambda - lambdaP) > 1e-12 && counter > 0);

    // Using all 20 passes counts as failure even if the last one met the tolerance, so a success
    // takes at most 19.
    if (counter == 0) {
        r.distance = 0;
        r.azimuth = 0;
        r.bearing = 0;
        r.failed = 1;
        return r;
    }

    double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
    double A = 1 + (uSq / 16384) * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    double B = (uSq / 1024) * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    double deltaSigma = B * sinSigma *
                        (cos2SigmaM + (B / 4) * (cosSigma * (-1 + 2 * (cos2SigmaM * cos2SigmaM)) -
                                                 (B / 6) * cos2SigmaM * (-3 + 4 * (sinSigma * sinSigma)) *
                                                     (-3 + 4 * (cos2SigmaM * cos2SigmaM))));
    r.distance = b * A * (sigma - deltaSigma);
    // lambda moved after the last pass took its sine and cosine, so the directions need fresh
    // ones.
    sinLambda = std::sin(lambda);
    cosLambda = std::cos(lambda);
    r.azimuth = std::atan2(cosU2 * sinLambda, cosU1sinU2 - sinU1cosU2 * cosLambda);
    // Adding kPi turns the direction back towards point 1 and shifts the range to 0 to 2 pi: due
    // north gives azimuth 0, bearing pi.
    r.bearing = std::atan2(cosU1 * sinLambda, -sinU1cosU2 + cosU1sinU2 * cosLambda) + kPi;
    r.failed = 0;
    return r;
}

}  // namespace kivlode_test
