// The texts the command-line words print about a place, a time and a way.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// "2026-12-24 03:40:12" of a time; the caller says which zone it is.
std::string DateTimeText(const SYSTEMTIME& time);

// ISO 8601: "2026-12-24T03:40:12Z" for UTC; with an offset from UTC in
// minutes, "2026-12-24T04:40:12+01:00".
std::string IsoUtcText(const SYSTEMTIME& utc);
std::string IsoLocalText(const SYSTEMTIME& local, int offsetMinutes);

// "+01:00", "-09:30", "+00:00".
std::string UtcOffsetText(int offsetMinutes);

// How long ago, in the two largest units: "3 d 4 h", "2 h 5 min",
// "4 min 10 s", "12 s"; a negative age reads "in the future".
std::string AgeText(int64_t seconds);

// Degrees with six decimals and the degree sign: "-33.856784°".
std::string DegreesText(double degrees);

// An uncertainty in metres, rounded up to the decimetre so that it never
// claims more than the fix did: 11.4, 4.7; as text, "11.4", "4.7".
double UncertaintyMetres(DWORD uncertaintyCm);
std::string UncertaintyText(DWORD uncertaintyCm);
// As a person reads it: "±11.4 m (95%)", "not given by the source".
std::string AccuracyText(DWORD uncertaintyCm);

// "geo:46.521380,6.632000;u=11.4" (RFC 5870), without ";u=" when the
// uncertainty is 0 (not known), and an OpenStreetMap link that puts a marker
// on the place.
std::string GeoUri(double latitude, double longitude, DWORD uncertaintyCm);
std::string MapLink(double latitude, double longitude);

// A GPX 1.1 document of one waypoint, named kivLODE, at the fix's UTC time,
// its latitude and longitude with seven decimals (about a centimetre).
std::string GpxDocument(const SYSTEMTIME& utc, double latitude, double longitude);

// An azimuth in radians (clockwise from north, -pi to pi) as degrees,
// 0 up to but not including 360.
double BearingDegrees(double azimuthRadians);

// The nearest of the eight compass points: "N", "NE", "E", "SE", "S",
// "SW", "W", "NW"; a bearing exactly between two takes the clockwise one.
const char* CompassWord(double bearingDegrees);

// "850 m" below a kilometre, "12.34 km" from there.
std::string DistanceText(double metres);
