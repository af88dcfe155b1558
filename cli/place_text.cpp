/*
 * Turns times, angles, distances and uncertainties into the strings the commands print, nearly all
 * through one bounded formatting helper. Times are printed as given, without zone conversion, so
 * the caller must pass UTC or local time to match the function it picks. An uncertainty of 0 means
 * unknown and is worded or left out accordingly.
 */
#include "cli/place_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "geodesy/geodesic.h"

namespace {

// Values go straight to snprintf, so each must match its conversion, and a std::string cannot be
// passed. A result over 255 characters is cut.
std::string Format(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string DateText(const SYSTEMTIME& time, char separator)
{
    return Format("%04u-%02u-%02u%c%02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, separator, time.wHour,
                  time.wMinute, time.wSecond);
}

}  // namespace

std::string DateTimeText(const SYSTEMTIME& time)
{
    return DateText(time, ' ');
}

std::string IsoUtcText(const SYSTEMTIME& utc)
{
    return DateText(utc, 'T') + "Z";
}

std::string UtcOffsetText(int offsetMinutes)
{
    const int size = std::abs(offsetMinutes);
    // The sign comes from the whole offset, because the hour part alone can lose it: -30 has hour
    // 0 and must read "-00:30". For -570, size is 570, giving 9 and 30, "-09:30".
    return Format("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', size / 60, size % 60);
}

std::string IsoLocalText(const SYSTEMTIME& local, int offsetMinutes)
{
    return DateText(local, 'T') + UtcOffsetText(offsetMinutes);
}

std::string AgeText(int64_t seconds)
{
    if (seconds < 0)
        return "in the future";
    const long long s = seconds;
    if (s < 60)
        return Format("%lld s", s);
    if (s < 3600)
        return Format("%lld min %lld s", s / 60, s % 60);
    // Smaller units are dropped, not rounded: 7559 s is 2 h with 359 s over, which gives "2 h 5
    // min".
    if (s < 86400)
        return Format("%lld h %lld min", s / 3600, s % 3600 / 60);
    return Format("%lld d %lld h", s / 86400, s % 86400 / 3600);
}

std::string DegreesText(double degrees)
{
    return Format("%.6f°", degrees);
}

double UncertaintyMetres(DWORD uncertaintyCm)
{
    // Centimetres become decimetres, are rounded up, then become metres: 1131 cm is 113.1 dm,
    // raised to 114, so 11.4 m.
    return std::ceil(uncertaintyCm / 10.0) / 10.0;
}

std::string UncertaintyText(DWORD uncertaintyCm)
{
    return Format("%.1f", UncertaintyMetres(uncertaintyCm));
}

std::string AccuracyText(DWORD uncertaintyCm)
{
    return uncertaintyCm == 0 ? "not given by the source" : "±" + UncertaintyText(uncertaintyCm) + " m (95%)";
}

std::string GeoUri(double latitude, double longitude, DWORD uncertaintyCm)
{
    const std::string uri = Format("geo:%.6f,%.6f", latitude, longitude);
    return uncertaintyCm == 0 ? uri : uri + ";u=" + UncertaintyText(uncertaintyCm);
}

std::string MapLink(double latitude, double longitude)
{
    return Format("https://www.openstreetmap.org/?mlat=%.6f&mlon=%.6f#map=17/%.6f/%.6f", latitude, longitude, latitude,
                  longitude);
}

double BearingDegrees(double azimuthRadians)
{
    double degrees = azimuthRadians * 180.0 / kPi;
    if (degrees < 0)
        degrees += 360.0;
    // -0.0000001 rad comes back as 360 after the addition.
    return degrees >= 360.0 ? 0.0 : degrees;
}

const char* CompassWord(double bearingDegrees)
{
    static const char* const POINTS[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Adding 0.5 centres each 45-degree sector on its point: 22.5 gives 1.0, so NE. 350 gives
    // 8.28, floored to 8, and the remainder brings it back to 0, N.
    const int sector = static_cast<int>(std::floor(bearingDegrees / 45.0 + 0.5)) % 8;
    // The remainder keeps the sign of a negative bearing: -45 gives -1, which becomes 7, NW.
    return POINTS[sector < 0 ? sector + 8 : sector];
}

std::string DistanceText(double metres)
{
    // The bound is 999.5 because %.0f would round 999.7 up to "1000 m"; it reads "1.00 km"
    // instead.
    if (metres < 999.5)
        return Format("%.0f m", metres);
    return Format("%.2f km", metres / 1000.0);
}

std::string GpxDocument(const SYSTEMTIME& utc, double latitude, double longitude)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"kivLODE\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n" +
           Format("  <wpt lat=\"%.7f\" lon=\"%.7f\">\n", latitude, longitude) + "    <time>" + IsoUtcText(utc) +
           "</time>\n    <name>kivLODE</name>\n  </wpt>\n</gpx>\n";
}
