// The guidance screen as the display shows it, against the picture that the
// expected texts and marker points make.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gps/gps_worker.h"
#include "tests/support/test_files.h"
#include "tests/ui/expected_screen.h"
#include "tests/ui/guidance_harness.h"
#include "ui/guidance_window.h"

using namespace kivlode_test;

namespace {

struct Fix {
    double latitude;
    double longitude;
    float heading;
    WORD hour, minute, second;
};

struct PaintCase {
    const char* name;
    DestinationFix destination;
    std::optional<Fix> current;  // none: currentFix all zero
    const wchar_t* destinationText;
    const wchar_t* currentText;
    const wchar_t* distanceText;  // null: the solver's own figures
    POINT car;
    POINT north;
    // KIVLODE_GPS while it is shown; null: unset.
    const wchar_t* setting = nullptr;
};

void PrintTo(const PaintCase& paintCase, std::ostream* out)
{
    *out << paintCase.name;
}

DestinationFix Destination(uint32_t hour, uint32_t minute, uint32_t second, double latitude, double longitude)
{
    return DestinationFix{2024, 6, 1, hour, minute, second, latitude, longitude};
}

int ExpectedDpi()
{
    const char* setting = std::getenv("KIVLODE_EXPECT_DPI");
    return setting != nullptr ? std::atoi(setting) : 96;
}

std::wstring Widen(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

std::wstring CaseFileName(const char* suffix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = Widen(info->test_suite_name()) + L"." + Widen(info->name()) + Widen(suffix);
    for (wchar_t& c : name) {
        if (c == L'/') {
            c = L'_';
        }
    }
    return name;
}

// The display may show a paint a moment after it ran: look until it matches
// or two seconds have passed, and keep both pictures of a mismatch.
Difference ShownAgainst(HWND window, const Frame& expected, RECT region)
{
    Frame shown;
    Difference difference;
    PumpUntil(
        [&] {
            shown = CaptureClient(window);
            difference = Compare(shown, expected, region);
            return difference.count == 0;
        },
        2000);
    if (difference.count != 0) {
        SaveBitmap(shown, CaseFileName(".shown.bmp"));
        SaveBitmap(expected, CaseFileName(".expected.bmp"));
    }
    return difference;
}

std::string Describe(const Difference& difference)
{
    char text[160];
    std::snprintf(text, sizeof text, "%d pixels differ within (%ld,%ld)-(%ld,%ld)", difference.count,
                  difference.bounds.left, difference.bounds.top, difference.bounds.right, difference.bounds.bottom);
    return text;
}

class GuidanceScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpi_ = ExpectedDpi();
        HDC screen = GetDC(nullptr);
        ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi_) << "the prefix's LogPixels";
        ReleaseDC(nullptr, screen);
        fontHeight_ = ExpectedFontHeight(dpi_);
        ASSERT_NE(fontHeight_, 0);
    }

    // The state in AppState, painted: in a new window the first time.
    void ShowState(const DestinationFix& destination, const std::optional<Fix>& current)
    {
        AppState.destination = destination;
        if (current) {
            PublishFix(current->latitude, current->longitude, current->heading, current->hour, current->minute,
                       current->second);
        }
        if (window_ == nullptr) {
            window_ = CreateGuidanceWindow();
            ASSERT_NE(window_, nullptr);
        } else {
            RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
    }

    void Show(const PaintCase& paintCase)
    {
        SetEnvironmentVariableW(L"KIVLODE_GPS", paintCase.setting);
        ShowState(paintCase.destination, paintCase.current);
        expected_ = ExpectedScreen{
            paintCase.destinationText, paintCase.currentText,
            paintCase.distanceText != nullptr
                ? paintCase.distanceText
                : DistanceTextFromSolver(paintCase.destination, paintCase.current ? paintCase.current->latitude : 0.0,
                                         paintCase.current ? paintCase.current->longitude : 0.0,
                                         paintCase.current ? paintCase.current->heading : 0.0f),
            paintCase.car, paintCase.north};
    }

    Frame Expected(const ExpectedScreen& screen, LONG fontHeight) const
    {
        RECT client;
        GetClientRect(window_, &client);
        return DrawExpected(screen, client.right, client.bottom, fontHeight);
    }

    Frame Expected() const { return Expected(expected_, fontHeight_); }

    RECT Client() const
    {
        RECT client;
        GetClientRect(window_, &client);
        return client;
    }

    int dpi_ = 0;
    LONG fontHeight_ = 0;
    HWND window_ = nullptr;
    ExpectedScreen expected_;
};

// The Part's example destination, before the worker's first poll.
const PaintCase kBeforeFirstFix{"before_first_fix", Destination(14, 5, 9, 45.123456, -73.5), std::nullopt,
                                L"Destination Data:\nTime: 14:5:9 UTC\nLat:45.123456\nLong:-73.500000",
                                L"Current Location:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000", nullptr,
                                // Bearing back to the destination 316.2 degrees.
                                POINT{38, 52}, POINT{65, 30}};

const PaintCase kCases[] = {
    kBeforeFirstFix,
    {"nothing_stored_no_fix", DestinationFix{}, std::nullopt,
     L"Destination Data:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000",
     L"Current Location:\nTime: 0:0:0 UTC\nLat:0.000000\nLong:0.000000",
     L"Distance:\n 0.000000m\nAzimuth: 0.000000\nBearing: 0.000000\nHeading: 0.000000", POINT{65, 40}, POINT{65, 30}},
    // Along the equator, destination due east.
    {"heading_0_bearing_90", Destination(9, 30, 0, 0.0, 10.001), Fix{0.0, 10.0, 0.0f, 9, 5, 3},
     L"Destination Data:\nTime: 9:30:0 UTC\nLat:0.000000\nLong:10.001000",
     L"Current Location:\nTime: 9:5:3 UTC\nLat:0.000000\nLong:10.000000", nullptr, POINT{105, 80}, POINT{65, 30}},
    {"heading_90_destination_due_north", Destination(23, 59, 59, 0.001, 10.0), Fix{0.0, 10.0, 90.0f, 0, 0, 1},
     L"Destination Data:\nTime: 23:59:59 UTC\nLat:0.001000\nLong:10.000000",
     L"Current Location:\nTime: 0:0:1 UTC\nLat:0.000000\nLong:10.000000", nullptr, POINT{25, 80}, POINT{15, 80}},
    // Destinations 1 km from the fix at 45 and 200 degrees (GeographicLib's
    // direct solution), so the bearing back is that angle.
    {"heading_45_bearing_45", Destination(12, 0, 0, 10.006392857976, 20.006449513928),
     Fix{10.0, 20.0, 45.0f, 12, 10, 0}, L"Destination Data:\nTime: 12:0:0 UTC\nLat:10.006393\nLong:20.006450",
     L"Current Location:\nTime: 12:10:0 UTC\nLat:10.000000\nLong:20.000000", nullptr, POINT{65, 40}, POINT{30, 45}},
    {"heading_30_bearing_200", Destination(12, 0, 0, 9.991504263055, 19.996880579665),
     Fix{10.0, 20.0, 30.0f, 12, 10, 0}, L"Destination Data:\nTime: 12:0:0 UTC\nLat:9.991504\nLong:19.996881",
     L"Current Location:\nTime: 12:10:0 UTC\nLat:10.000000\nLong:20.000000", nullptr, POINT{71, 119}, POINT{40, 37}},
    // Bearing 358.9972 degrees: sin(a) * 40 is -0.70, which moves the car
    // point by 0 (not -1); cos(a) * 40 is 39.99, which moves it by 39.
    {"offset_truncated_toward_zero", Destination(6, 7, 8, -33.895492958956, 18.399905398567),
     Fix{-33.9, 18.4, 0.0f, 6, 8, 9}, L"Destination Data:\nTime: 6:7:8 UTC\nLat:-33.895493\nLong:18.399905",
     L"Current Location:\nTime: 6:8:9 UTC\nLat:-33.900000\nLong:18.400000", nullptr, POINT{65, 41}, POINT{65, 30}},
    // At the destination: the solver gives 0 everywhere and the car points
    // the way north does.
    {"coincident_heading_123_4", Destination(12, 34, 56, 47.5, 8.5), Fix{47.5, 8.5, 123.4f, 12, 35, 0},
     L"Destination Data:\nTime: 12:34:56 UTC\nLat:47.500000\nLong:8.500000",
     L"Current Location:\nTime: 12:35:0 UTC\nLat:47.500000\nLong:8.500000",
     L"Distance:\n 0.000000m\nAzimuth: 0.000000\nBearing: 0.000000\nHeading: 123.400002", POINT{32, 102},
     POINT{24, 107}},
    // A GPS setting that can never work, or one that nothing answers, shows
    // what no fix shows.
    {"unusable_file_setting", kBeforeFirstFix.destination, std::nullopt, kBeforeFirstFix.destinationText,
     kBeforeFirstFix.currentText, nullptr, kBeforeFirstFix.car, kBeforeFirstFix.north, L"file:/home/user/no/such/walk.nmea"},
    {"unusable_serial_setting", kBeforeFirstFix.destination, std::nullopt, kBeforeFirstFix.destinationText,
     kBeforeFirstFix.currentText, nullptr, kBeforeFirstFix.car, kBeforeFirstFix.north, L"serial:COM77"},
    {"setting_nothing_answers", kBeforeFirstFix.destination, std::nullopt, kBeforeFirstFix.destinationText,
     kBeforeFirstFix.currentText, nullptr, kBeforeFirstFix.car, kBeforeFirstFix.north, L"gpsd://127.0.0.1:1"},
};

class GuidanceScreenCase : public GuidanceScreen, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(GuidanceScreenCase, ShowsTheTextsAndTheCompassOfTheCase)
{
    Show(GetParam());
    const Frame expected = Expected();
    EXPECT_EQ(ShownAgainst(window_, expected, kDestinationRect).count, 0) << "destination text";
    EXPECT_EQ(ShownAgainst(window_, expected, kCurrentRect).count, 0) << "current-location text";
    EXPECT_EQ(ShownAgainst(window_, expected, kDistanceRect).count, 0) << "distance text";
    EXPECT_EQ(ShownAgainst(window_, expected, kCompassArea).count, 0) << "compass and markers";
    const Difference whole = ShownAgainst(window_, expected, Client());
    EXPECT_EQ(whole.count, 0) << Describe(whole);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, GuidanceScreenCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaintCase>& info) { return info.param.name; });

// The worker of a window whose GPS setting can never work: the screen keeps
// the zeros, and the log (and standard error) says why.
TEST_F(GuidanceScreen, UnusableSettingKeepsTheZerosAndTheCauseGoesToTheLog)
{
    kivlode_test::LogFolder folder(L"kivlode_paint_unusable");
    PaintCase unusable = kBeforeFirstFix;
    unusable.setting = L"serial:COM79";
    Show(unusable);
    StartGpsWorker(nullptr);
    ASSERT_NE(AppState.workerThread, nullptr);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const Difference difference = ShownAgainst(window_, Expected(), Client());
    StopGpsWorker();
    EXPECT_EQ(WaitForSingleObject(AppState.workerThread, 5000), WAIT_OBJECT_0) << "the worker still runs";
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(difference.count, 0) << Describe(difference);

    const std::string logged = kivlode_test::FileText(folder.Log());
    EXPECT_NE(logged.find("] kivLODE GPS: the GPS source set by KIVLODE_GPS is not usable: there is no serial port "
                          "COM79\r\n"),
              std::string::npos)
        << "the log:\n"
        << logged;
}

// Eight points at the screen's dpi; one pixel more or less is another picture.
TEST_F(GuidanceScreen, FontHeightFollowsTheScreenDpi)
{
    Show(kBeforeFirstFix);
    for (RECT block : {kDestinationRect, kCurrentRect, kDistanceRect}) {
        EXPECT_EQ(ShownAgainst(window_, Expected(), block).count, 0)
            << "at " << dpi_ << " dpi the text is " << -fontHeight_ << " pixels high";
    }
    for (LONG other : {fontHeight_ - 1, fontHeight_ + 1}) {
        EXPECT_GT(Compare(CaptureClient(window_), Expected(expected_, other), kDestinationRect).count, 0)
            << "font height " << other;
    }
}

// sin(a) * 40 = -0.70 moves the car point by 0; flooring would move it by -1.
TEST_F(GuidanceScreen, OffsetsAreTruncatedTowardZeroNotFloored)
{
    Show(kCases[6]);
    ASSERT_EQ(expected_.car.x, 65);
    EXPECT_EQ(ShownAgainst(window_, Expected(), kCompassArea).count, 0);

    ExpectedScreen floored = expected_;
    floored.car.x = 64;
    EXPECT_GT(Compare(CaptureClient(window_), Expected(floored, fontHeight_), kCompassArea).count, 0);
}

// Long values at any dpi: each block is clipped to its own rectangle.
TEST_F(GuidanceScreen, TextsStayInsideTheirRectangles)
{
    ShowState(Destination(23, 59, 59, -89.123456789, -179.987654321), Fix{-0.5, 179.5, 359.99f, 23, 59, 59});
    const Frame shown = CaptureClient(window_);
    const RECT client = Client();
    const RECT outside[] = {
        {0, 250, client.right, client.bottom},  // below the lowest blocks
        {115, 200, 125, 250},                   // between the two fix blocks
        {125, 150, client.right, 200},          // below the distance block
        {125, 0, client.right, 80},             // above it
        {235, 0, client.right, client.bottom},  // right of everything
        {0, 140, 125, 200},                     // below the compass and its markers
    };
    const Frame white{shown.width, shown.height,
                      std::vector<uint32_t>(static_cast<size_t>(shown.width) * shown.height, kWhite)};
    for (const RECT& region : outside) {
        const Difference spill = Compare(shown, white, region);
        EXPECT_EQ(spill.count, 0) << Describe(spill);
    }
    for (RECT block : {kDestinationRect, kCurrentRect, kDistanceRect}) {
        EXPECT_GT(Compare(shown, white, block).count, 0) << "the block shows text";
    }
}

// A fix whose heading and position are not numbers (the worker publishes
// every poll result): the markers that depend on them sit at the centre.
TEST_F(GuidanceScreen, NotANumberFixPutsItsMarkersAtTheCentre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ShowState(Destination(1, 2, 3, 45.0, 7.0), Fix{nan, nan, std::numeric_limits<float>::quiet_NaN(), 1, 2, 4});
    const ExpectedScreen centred{L"", L"", L"", POINT{65, 80}, POINT{65, 80}};
    const Difference difference = ShownAgainst(window_, Expected(centred, fontHeight_), kCompassArea);
    EXPECT_EQ(difference.count, 0) << Describe(difference);
}

TEST_F(GuidanceScreen, EraseRequestLeavesThePictureOnScreen)
{
    Show(kBeforeFirstFix);
    const Frame expected = Expected();
    ASSERT_EQ(ShownAgainst(window_, expected, Client()).count, 0);

    // Erase now, paint later: between the two the screen keeps the picture.
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
    GdiFlush();
    const Difference afterErase = Compare(CaptureClient(window_), expected, Client());
    EXPECT_EQ(afterErase.count, 0) << Describe(afterErase);
    UpdateWindow(window_);
    EXPECT_EQ(ShownAgainst(window_, expected, Client()).count, 0);
}

TEST_F(GuidanceScreen, EraseMessagePaintsNothingOnTheGivenDC)
{
    Show(kBeforeFirstFix);
    Canvas canvas(50, 50);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, 50, 50};
    FillRect(canvas.dc, &all, red);
    DeleteObject(red);
    const Frame before = canvas.Read();

    EXPECT_EQ(SendMessageW(window_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc), 0), 0);
    EXPECT_EQ(Compare(canvas.Read(), before).count, 0);
    EXPECT_EQ(canvas.Read().At(25, 25), 0xFF0000u);
}

// Grown past the back buffer (made for the first, larger client area), the
// window shows the buffer's part and white beyond it.
TEST_F(GuidanceScreen, ClientAreaBeyondTheBackBufferShowsWhite)
{
    Show(kBeforeFirstFix);
    BITMAP buffer{};
    ASSERT_TRUE(GetObjectW(AppState.backBuffer, sizeof buffer, &buffer))
        << "back buffer " << AppState.backBuffer << ", last error " << GetLastError();
    RECT frame;
    GetWindowRect(window_, &frame);
    MoveWindow(window_, frame.left, frame.top, buffer.bmWidth + 60, buffer.bmHeight + 40, TRUE);
    UpdateWindow(window_);
    const RECT client = Client();
    ASSERT_GT(client.right, buffer.bmWidth);
    ASSERT_GT(client.bottom, buffer.bmHeight);

    const Difference difference = ShownAgainst(window_, Expected(), client);
    EXPECT_EQ(difference.count, 0) << Describe(difference);
}

// Without a back buffer (its creation failed) the window still shows the
// whole picture, drawn straight onto the screen.
TEST_F(GuidanceScreen, WithoutBackBufferThePictureIsDrawnDirectly)
{
    Show(kBeforeFirstFix);
    DeleteObject(AppState.backBuffer);
    AppState.backBuffer = nullptr;
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    const Difference difference = ShownAgainst(window_, Expected(), Client());
    EXPECT_EQ(difference.count, 0) << Describe(difference);
}

// Every paint starts from the state of the moment: a new fix replaces the
// whole picture.
TEST_F(GuidanceScreen, NextFixRepaintsEverything)
{
    Show(kCases[4]);
    ASSERT_EQ(ShownAgainst(window_, Expected(), Client()).count, 0);
    Show(kCases[5]);
    const Difference difference = ShownAgainst(window_, Expected(), Client());
    EXPECT_EQ(difference.count, 0) << Describe(difference);
}

}  // namespace
