/*
 * Draws the reference picture of the guidance screen with direct GDI calls and returns its pixels,
 * so a captured window can be compared with it. The texts and marker points come from the caller;
 * the compass geometry is fixed here.
 */
#include "tests/ui/expected_screen.h"

#include <cwchar>
#include <map>

#include "app/resource.h"
#include "geodesy/geodesic.h"
#include "platform/ce/ce.h"

namespace kivlode_test {

namespace {

void DrawIconAt(HDC dc, int id, int left, int top)
{
    // With sizes of 0 and no DI_DEFAULTSIZE, DrawIconEx uses the icon's own size.
    HICON icon = LoadIconCE(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
    DrawIconEx(dc, left, top, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIconCE(icon);
}

void DrawBlock(HDC dc, const std::wstring& text, RECT rect)
{
    // Without DT_WORDBREAK, lines break just at the newlines in the text, and what overruns rect
    // is clipped.
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CENTER);
}

}  // namespace

std::wstring DistanceTextFromSolver(const DestinationFix& destination, double latitude, double longitude, float heading)
{
    GeodesicResult result;
    SolveInverse(result, destination.latitude, destination.longitude, latitude, longitude);
    wchar_t text[150];
    swprintf(text, 150, L"Distance:\n %fm\nAzimuth: %f\nBearing: %f\nHeading: %f", result.distance,
             result.azimuth * 180.0 / kPi, result.bearing * 180.0 / kPi, static_cast<double>(heading));
    return text;
}

LONG ExpectedFontHeight(int dpiY)
{
    // A negative height asks GDI for character height, points * dpi / 72: 8 * 96 / 72 is 10.67, so
    // -11. A dpi not listed gives 0.
    static const std::map<int, LONG> heights{{96, -11}, {128, -14}, {192, -21}};
    const auto found = heights.find(dpiY);
    return found != heights.end() ? found->second : 0;
}

Frame DrawExpected(const ExpectedScreen& screen, int w, int h, LONG fontHeight)
{
    Canvas canvas(w, h);
    HDC dc = canvas.dc;
    PatBlt(dc, 0, 0, w, h, WHITENESS);

    LOGFONTW description;
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof description, &description);
    description.lfWeight = FW_NORMAL;
    description.lfHeight = fontHeight;
    HFONT font = CreateFontIndirectCE(&description);
    HGDIOBJ keptFont = SelectObject(dc, font);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ keptPen = SelectObject(dc, pen);
    SetTextColor(dc, RGB(0, 0, 0));

    DrawBlock(dc, screen.destinationText, kDestinationRect);
    DrawBlock(dc, screen.currentText, kCurrentRect);
    DrawBlock(dc, screen.distanceText, kDistanceRect);

    // The box has its centre at (65, 80) and a radius of 40, so the line from there ends on the
    // circle at the car point.
    Ellipse(dc, 25, 40, 105, 120);
    MoveToEx(dc, 65, 80, nullptr);
    LineTo(dc, screen.car.x, screen.car.y);
    // Order counts where icons overlap: north goes over car, as when both point up at (65, 40) and
    // (65, 30).
    DrawIconAt(dc, IDI_CAR, screen.car.x - 12, screen.car.y - 12);
    DrawIconAt(dc, IDI_PERSON, 57, 72);
    DrawIconAt(dc, IDI_NORTH, screen.north.x - 8, screen.north.y - 8);

    // GDI objects must leave the DC before they are deleted.
    SelectObject(dc, keptFont);
    SelectObject(dc, keptPen);
    DeleteObject(font);
    DeleteObject(pen);
    return canvas.Read();
}

}  // namespace kivlode_test
