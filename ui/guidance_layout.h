// Where the guidance screen's parts lie: fixed device pixels in client
// coordinates, the same at every dpi (only the font follows it). The paint
// draws on it and the figures place the compass points on it. Pure code.
#pragma once

#include <cstdint>

struct ScreenRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct CompassPoint {
    int32_t x;
    int32_t y;
};

// The three text blocks, each centred in its rectangle.
constexpr ScreenRect kDestinationTextRect{5, 200, 115, 250};
constexpr ScreenRect kCurrentTextRect{125, 200, 235, 250};
constexpr ScreenRect kDistanceTextRect{125, 80, 235, 150};

// The compass: the person at its centre, the car on its circle, north just
// outside it. A marker is drawn centred on its point.
constexpr CompassPoint kCompassCentre{65, 80};
constexpr int32_t kCompassRadius = 40;
constexpr int32_t kNorthRadius = kCompassRadius + 10;
constexpr int32_t kCarMarkerHalf = 12;    // icon 131 is 24 x 24
constexpr int32_t kPersonMarkerHalf = 8;  // icon 132 is 16 x 16
constexpr int32_t kNorthMarkerHalf = 8;   // icon 133 is 16 x 16
