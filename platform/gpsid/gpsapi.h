// The GPS Intermediate Driver's interface as the program sees it: the
// position record (version 1, 344 bytes) and the three device calls.
#pragma once

#include <windows.h>

#include <cstddef>

enum GPS_FIX_QUALITY { GPS_FIX_QUALITY_UNKNOWN = 0, GPS_FIX_QUALITY_GPS, GPS_FIX_QUALITY_DGPS };
enum GPS_FIX_TYPE { GPS_FIX_UNKNOWN = 0, GPS_FIX_2D, GPS_FIX_3D };
enum GPS_FIX_SELECTION { GPS_FIX_SELECTION_UNKNOWN = 0, GPS_FIX_SELECTION_AUTO, GPS_FIX_SELECTION_MANUAL };

constexpr DWORD GPS_VERSION_1 = 1;
constexpr int GPS_MAX_SATELLITES = 12;

// Bits of GPS_POSITION::dwValidFields.
constexpr DWORD GPS_VALID_UTC_TIME = 0x00000001;
constexpr DWORD GPS_VALID_LATITUDE = 0x00000002;
constexpr DWORD GPS_VALID_LONGITUDE = 0x00000004;
constexpr DWORD GPS_VALID_SPEED = 0x00000008;
constexpr DWORD GPS_VALID_HEADING = 0x00000010;
constexpr DWORD GPS_VALID_MAGNETIC_VARIATION = 0x00000020;
constexpr DWORD GPS_VALID_ALTITUDE_WRT_SEA_LEVEL = 0x00000040;
constexpr DWORD GPS_VALID_ALTITUDE_WRT_ELLIPSOID = 0x00000080;
constexpr DWORD GPS_VALID_POSITION_DILUTION_OF_PRECISION = 0x00000100;
constexpr DWORD GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION = 0x00000200;
constexpr DWORD GPS_VALID_VERTICAL_DILUTION_OF_PRECISION = 0x00000400;
constexpr DWORD GPS_VALID_SATELLITE_COUNT = 0x00000800;
constexpr DWORD GPS_VALID_SATELLITES_USED_PRNS = 0x00001000;
constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW = 0x00002000;
constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_PRNS = 0x00004000;
constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_ELEVATION = 0x00008000;
constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH = 0x00010000;
constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO = 0x00020000;

struct GPS_POSITION {
    DWORD dwVersion;
    DWORD dwSize;
    DWORD dwValidFields;
    DWORD dwFlags;
    SYSTEMTIME stUTCTime;
    double dblLatitude;   // degrees, north positive
    double dblLongitude;  // degrees, east positive
    float flSpeed;        // knots
    float flHeading;      // degrees clockwise from true north
    double dblMagneticVariation;
    float flAltitudeWRTSeaLevel;
    float flAltitudeWRTEllipsoid;
    GPS_FIX_QUALITY FixQuality;
    GPS_FIX_TYPE FixType;
    GPS_FIX_SELECTION SelectionType;
    float flPositionDilutionOfPrecision;
    float flHorizontalDilutionOfPrecision;
    float flVerticalDilutionOfPrecision;
    DWORD dwSatelliteCount;
    DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
    DWORD dwSatellitesInView;
    DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
    DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};

// The record is exchanged by size and version with the driver; its layout
// is fixed, whatever the compiler.
constexpr DWORD GPS_POSITION_SIZE = 344;
static_assert(sizeof(GPS_POSITION) == GPS_POSITION_SIZE);
static_assert(offsetof(GPS_POSITION, dwValidFields) == 8);
static_assert(offsetof(GPS_POSITION, stUTCTime) == 16);
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32);
static_assert(offsetof(GPS_POSITION, dblLongitude) == 40);
static_assert(offsetof(GPS_POSITION, flHeading) == 52);
static_assert(offsetof(GPS_POSITION, FixType) == 76);
static_assert(offsetof(GPS_POSITION, rgdwSatellitesInViewSignalToNoiseRatio) == 296);

// newDataEvent is signalled on an epoch of the receiver, at most every 40 ms
// (GPSGetNewDataCount counts every epoch); stateEvent is accepted and not
// signalled; name and flags must be null and 0.
HANDLE GPSOpenDevice(HANDLE newDataEvent, HANDLE stateEvent, const WCHAR* name, DWORD flags);
// Fills position (dwVersion 1 and dwSize 344 set by the caller). A field is
// marked valid only when its data is at most maximumAgeMs old.
DWORD GPSGetPosition(HANDLE device, GPS_POSITION* position, DWORD maximumAgeMs, DWORD flags);
DWORD GPSCloseDevice(HANDLE device);

// An addition to the driver's interface: how many epochs of new data the
// device has had. Its new-data event may be shared with other processes,
// which can reset it before this one looks; this count is the device's own.
DWORD GPSGetNewDataCount(HANDLE device, ULONGLONG* count);
