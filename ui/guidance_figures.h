// What the guidance screen shows, apart from the drawing: its three texts
// and the two compass points, from the destination and one fix. Pure code
// (no platform call), built by both presets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geodesy/geodesic.h"
#include "gps/destination_fix.h"
#include "ui/guidance_layout.h"

// The fields of a GPS_POSITION that the screen reads.
struct GuidanceFix {
    uint16_t hour;  // stUTCTime
    uint16_t minute;
    uint16_t second;
    double latitude;   // dblLatitude, degrees
    double longitude;  // dblLongitude, degrees
    float heading;     // flHeading, degrees clockwise from true north
};

constexpr size_t kFixTextCapacity = 100;  // characters, terminator included
constexpr size_t kDistanceTextCapacity = 150;

struct GuidanceFigures {
    wchar_t destinationText[kFixTextCapacity];
    wchar_t currentText[kFixTextCapacity];
    wchar_t distanceText[kDistanceTextCapacity];
    CompassPoint car;    // on the circle at the bearing turned by the heading
    CompassPoint north;  // at the north radius, true north turned by the heading
};

// Fills every field of figures. fromDestination is destination's position
// prepared with PrepareGeodesicStart; the distance, azimuth and bearing are
// SolveInverse's from the destination to the fix. A text that does not fit
// its capacity is cut and stays terminated.
void ComputeGuidanceFigures(GuidanceFigures& figures, const DestinationFix& destination,
                            const GeodesicStart& fromDestination, const GuidanceFix& fix);
