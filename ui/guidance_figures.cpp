#include "ui/guidance_figures.h"

#include <cmath>
#include <algorithm>
#include <cstdarg>
#include <cwchar>

namespace {

// Holds any of the texts with any values: a %f of a double is at most 317
// characters, a %d of 32 bits 11, and no format has more than four.
constexpr size_t kScratchCapacity = 2048;

// Formats by the C rules, then cuts to capacity - 1 characters: formatted
// in full first, so the cut is the same on every C library.
void FormatBounded(wchar_t* text, size_t capacity, const wchar_t* format, ...)
{
    wchar_t scratch[kScratchCapacity];
    va_list values;
    va_start(values, format);
    const int length = std::vswprintf(scratch, kScratchCapacity, format, values);
    va_end(values);
    const size_t kept = length < 0 ? 0 : std::min(static_cast<size_t>(length), capacity - 1);
    std::wmemcpy(text, scratch, kept);
    text[kept] = L'\0';
}

// Truncated toward zero. An angle that is not a number (from a position
// that is not one) leaves the point at the centre.
int32_t Offset(double value)
{
    return std::isfinite(value) ? static_cast<int32_t>(value) : 0;
}

// Clockwise from straight up; each offset is truncated on its own.
CompassPoint PointAt(double angle, int32_t radius)
{
    return CompassPoint{kCompassCentre.x + Offset(std::sin(angle) * radius),
                        kCompassCentre.y - Offset(std::cos(angle) * radius)};
}

}  // namespace

void ComputeGuidanceFigures(GuidanceFigures& figures, const DestinationFix& destination,
                            const GeodesicStart& fromDestination, const GuidanceFix& fix)
{
    FormatBounded(figures.destinationText, kFixTextCapacity, L"Destination Data:\nTime: %d:%d:%d UTC\nLat:%f\nLong:%f",
                  destination.hour, destination.minute, destination.second, destination.latitude,
                  destination.longitude);
    FormatBounded(figures.currentText, kFixTextCapacity, L"Current Location:\nTime: %d:%d:%d UTC\nLat:%f\nLong:%f",
                  fix.hour, fix.minute, fix.second, fix.latitude, fix.longitude);

    GeodesicResult geodesic;
    SolveInverseFrom(geodesic, fromDestination, fix.latitude, fix.longitude);
    const double azimuthDegrees = (geodesic.azimuth * 180.0) / kPi;
    const double bearingDegrees = (geodesic.bearing * 180.0) / kPi;
    FormatBounded(figures.distanceText, kDistanceTextCapacity,
                  L"Distance:\n %fm\nAzimuth: %f\nBearing: %f\nHeading: %f", geodesic.distance, azimuthDegrees,
                  bearingDegrees, static_cast<double>(fix.heading));

    // Heading up: true north turns against the heading, in single precision
    // for the subtraction as the receiver reports it.
    const double northAngle = static_cast<double>(360.0f - fix.heading) * kPi / 180.0;
    figures.car = PointAt(geodesic.bearing + northAngle, kCompassRadius);
    figures.north = PointAt(northAngle, kNorthRadius);
}
