// The guidance screen as it should look, drawn from the expected texts and
// marker points with plain GDI calls: the picture a paint must reproduce.
#pragma once

#include <windows.h>

#include <string>

#include "gps/app_state.h"
#include "tests/ui/guidance_harness.h"

namespace kivlode_test {

struct ExpectedScreen {
    std::wstring destinationText;
    std::wstring currentText;
    std::wstring distanceText;
    POINT car;    // the car point, radius 40
    POINT north;  // the north point, radius 50
};

// The distance block for figures a test cannot know exactly: those that the
// solver gives from destination to the fix, in the block's format.
std::wstring DistanceTextFromSolver(const DestinationFix& destination, double latitude, double longitude,
                                    float heading);

// The font height that 8 points give at each dpi the tests run at.
LONG ExpectedFontHeight(int dpiY);

// The screen drawn on a white w x h frame with the given font height.
Frame DrawExpected(const ExpectedScreen& screen, int w, int h, LONG fontHeight);

// Where the three text blocks and the compass with its markers may draw.
constexpr RECT kDestinationRect{5, 200, 115, 250};
constexpr RECT kCurrentRect{125, 200, 235, 250};
constexpr RECT kDistanceRect{125, 80, 235, 150};
constexpr RECT kCompassArea{0, 0, 125, 200};

}  // namespace kivlode_test
