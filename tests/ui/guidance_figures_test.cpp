// The guidance screen's texts and compass points, computed without a
// display, for the screen's worked cases and edge cases.
#include "ui/guidance_figures.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <limits>
#include <ostream>
#include <string>

namespace kivlode_test {
namespace {

DestinationFix Destination(uint32_t hour, uint32_t minute, uint32_t second, double latitude, double longitude)
{
    return DestinationFix{2024, 6, 1, hour, minute, second, latitude, longitude};
}

GuidanceFigures Compute(const DestinationFix& destination, const GuidanceFix& fix)
{
    GeodesicStart start;
    PrepareGeodesicStart(start, destination.latitude, destination.longitude);
    GuidanceFigures figures;
    // Whatever was there before must not show through.
    std::wmemset(figures.destinationText, L'#', kFixTextCapacity);
    std::wmemset(figures.currentText, L'#', kFixTextCapacity);
    std::wmemset(figures.distanceText, L'#', kDistanceTextCapacity);
    figures.car = figures.north = CompassPoint{-1, -1};
    ComputeGuidanceFigures(figures, destination, start, fix);
    return figures;
}

struct FiguresCase {
    const char* name;
    DestinationFix destination;
    GuidanceFix fix;
    const wchar_t* destinationText;
    const wchar_t* currentText;
    const wchar_t* distanceText;  // null: checked against the solver elsewhere
    CompassPoint car;
    CompassPoint north;
};

void PrintTo(const FiguresCase& figuresCase, std::ostream* out)
{
    *out << figuresCase.name;
}

const FiguresCase kCases[] = {
    // Before the worker's first poll the fix is all zero.
    {"before_first_fix", Destination(14, 5, 9, 45.123456, -73.5), GuidanceFix{},
     L"Destination Data:\nTime: 14:5:9 UTC\nLat:45.123456\nLong:-73.500000",
     L"Current Location:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000", nullptr, CompassPoint{38, 52},
     CompassPoint{65, 30}},
    {"nothing_stored_no_fix", DestinationFix{}, GuidanceFix{},
     L"Destination Data:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000",
     L"Current Location:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000",
     L"Distance:\n 0.000000m\nAzimuth: 0.000000\nBearing: 0.000000\nHeading: 0.000000", CompassPoint{65, 40},
     CompassPoint{65, 30}},
    // Along the equator, destination due east.
    {"heading_0_bearing_90", Destination(9, 30, 0, 0.0, 10.001), GuidanceFix{9, 5, 3, 0.0, 10.0, 0.0f},
     L"Destination Data:\nTime: 9:30:0 UTC\nLat:0.000000\nLong:10.001000",
     L"Current Location:\nTime: 9:5:3 UTC\nLat:0.000000\nLong:10.000000", nullptr, CompassPoint{105, 80},
     CompassPoint{65, 30}},
    {"heading_90_destination_due_north", Destination(23, 59, 59, 0.001, 10.0), GuidanceFix{0, 0, 1, 0.0, 10.0, 90.0f},
     L"Destination Data:\nTime: 23:59:59 UTC\nLat:0.001000\nLong:10.000000",
     L"Current Location:\nTime: 0:0:1 UTC\nLat:0.000000\nLong:10.000000", nullptr, CompassPoint{25, 80},
     CompassPoint{15, 80}},
    // Destinations 1 km from the fix at 45 and 200 degrees.
    {"heading_45_bearing_45", Destination(12, 0, 0, 10.006392857976, 20.006449513928),
     GuidanceFix{12, 10, 0, 10.0, 20.0, 45.0f}, L"Destination Data:\nTime: 12:0:0 UTC\nLat:10.006393\nLong:20.006450",
     L"Current Location:\nTime: 12:10:0 UTC\nLat:10.000000\nLong:20.000000", nullptr, CompassPoint{65, 40},
     CompassPoint{30, 45}},
    {"heading_30_bearing_200", Destination(12, 0, 0, 9.991504263055, 19.996880579665),
     GuidanceFix{12, 10, 0, 10.0, 20.0, 30.0f}, L"Destination Data:\nTime: 12:0:0 UTC\nLat:9.991504\nLong:19.996881",
     L"Current Location:\nTime: 12:10:0 UTC\nLat:10.000000\nLong:20.000000", nullptr, CompassPoint{71, 119},
     CompassPoint{40, 37}},
    // Bearing 358.9972 degrees: sin(a) * 40 is -0.70, which moves the car
    // point by 0, not -1.
    {"offset_truncated_toward_zero", Destination(6, 7, 8, -33.895492958956, 18.399905398567),
     GuidanceFix{6, 8, 9, -33.9, 18.4, 0.0f}, L"Destination Data:\nTime: 6:7:8 UTC\nLat:-33.895493\nLong:18.399905",
     L"Current Location:\nTime: 6:8:9 UTC\nLat:-33.900000\nLong:18.400000", nullptr, CompassPoint{65, 41},
     CompassPoint{65, 30}},
    // At the destination the solver gives 0 everywhere and the car points
    // the way north does; the heading is the single-precision value widened.
    {"coincident_heading_123_4", Destination(12, 34, 56, 47.5, 8.5), GuidanceFix{12, 35, 0, 47.5, 8.5, 123.4f},
     L"Destination Data:\nTime: 12:34:56 UTC\nLat:47.500000\nLong:8.500000",
     L"Current Location:\nTime: 12:35:0 UTC\nLat:47.500000\nLong:8.500000",
     L"Distance:\n 0.000000m\nAzimuth: 0.000000\nBearing: 0.000000\nHeading: 123.400002", CompassPoint{32, 102},
     CompassPoint{24, 107}},
    // Nearly antipodal: the solver fails and leaves 0, as for coincident points.
    {"solver_failure", Destination(1, 2, 3, 0.0, 0.0), GuidanceFix{4, 5, 6, 0.5, 179.5, 0.0f},
     L"Destination Data:\nTime: 1:2:3 UTC\nLat:0.000000\nLong:0.000000",
     L"Current Location:\nTime: 4:5:6 UTC\nLat:0.500000\nLong:179.500000",
     L"Distance:\n 0.000000m\nAzimuth: 0.000000\nBearing: 0.000000\nHeading: 0.000000", CompassPoint{65, 40},
     CompassPoint{65, 30}},
};

class GuidanceFiguresCase : public ::testing::TestWithParam<FiguresCase> {};

TEST_P(GuidanceFiguresCase, TextsAndCompassPointsOfTheCase)
{
    const FiguresCase& c = GetParam();
    const GuidanceFigures figures = Compute(c.destination, c.fix);
    EXPECT_EQ(std::wstring(figures.destinationText), c.destinationText);
    EXPECT_EQ(std::wstring(figures.currentText), c.currentText);
    if (c.distanceText != nullptr) {
        EXPECT_EQ(std::wstring(figures.distanceText), c.distanceText);
    }
    EXPECT_EQ(figures.car.x, c.car.x);
    EXPECT_EQ(figures.car.y, c.car.y);
    EXPECT_EQ(figures.north.x, c.north.x);
    EXPECT_EQ(figures.north.y, c.north.y);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, GuidanceFiguresCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FiguresCase>& info) { return info.param.name; });

// The distance block reads the solver's figures, the angles in degrees:
// the solver's worked pairs, to the precision they are known to.
TEST(GuidanceFigures, DistanceTextShowsTheSolversFiguresInDegrees)
{
    const struct {
        double lat1, lon1, lat2, lon2;
        double distance, azimuth, bearing;
    } rows[] = {
        {45.0, 10.0, 45.01, 10.0, 1111.319, 0, 180},
        {0.0, 0.0, 0.0, -1.0, 111319.491, -90, 90},
        {47.0, 8.0, 47.001, 8.001, 134.697, 34.3768, 214.3776},
        {-33.9, 18.4, -33.91, 18.43, 2988.124, 111.7983, 291.7816},
        {90.0, 0.0, 89.99, 0.0, 1116.940, 180, 360},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lat1 << ", " << row.lon1 << " to " << row.lat2 << ", " << row.lon2);
        const GuidanceFigures figures =
            Compute(Destination(1, 2, 3, row.lat1, row.lon1), GuidanceFix{4, 5, 6, row.lat2, row.lon2, 10.5f});
        double distance = -1, azimuth = -1, bearing = -1, heading = -1;
        ASSERT_EQ(std::swscanf(figures.distanceText, L"Distance:\n %lfm\nAzimuth: %lf\nBearing: %lf\nHeading: %lf",
                               &distance, &azimuth, &bearing, &heading),
                  4)
            << "the block's four lines";
        EXPECT_NEAR(distance, row.distance, 1e-3);
        EXPECT_NEAR(azimuth, row.azimuth, 1e-4);
        EXPECT_NEAR(bearing, row.bearing, 1e-4);
        EXPECT_EQ(heading, 10.5);
        // Six decimals, as C's %f gives them.
        const wchar_t* point = std::wcschr(figures.distanceText, L'.');
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(std::wcsspn(point + 1, L"0123456789"), 6u);
    }
}

// A value too long for its block is cut to the capacity less one, and the
// text stays terminated; what is kept is the start of the whole text.
TEST(GuidanceFigures, TextBeyondItsCapacityIsCutAndTerminated)
{
    const GuidanceFigures figures = Compute(Destination(1, 2, 3, 1e300, -1e300), GuidanceFix{});
    const std::wstring text = figures.destinationText;
    ASSERT_EQ(text.size(), kFixTextCapacity - 1);
    const std::wstring head = L"Destination Data:\nTime: 1:2:3 UTC\nLat:1";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << "the text begins as formatted";
    for (size_t i = head.size(); i < text.size(); ++i) {
        EXPECT_TRUE(std::iswdigit(text[i])) << "character " << i << " of the latitude's digits";
    }
}

// The worker publishes every poll result: a fix whose position and heading
// are not numbers leaves both markers at the centre.
TEST(GuidanceFigures, NotANumberFixPutsTheMarkersAtTheCentre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GuidanceFigures figures = Compute(Destination(1, 2, 3, 45.0, 7.0),
                                            GuidanceFix{1, 2, 4, nan, nan, std::numeric_limits<float>::quiet_NaN()});
    EXPECT_EQ(figures.car.x, kCompassCentre.x);
    EXPECT_EQ(figures.car.y, kCompassCentre.y);
    EXPECT_EQ(figures.north.x, kCompassCentre.x);
    EXPECT_EQ(figures.north.y, kCompassCentre.y);
}

}  // namespace
}  // namespace kivlode_test
