#include <windows.h>

#include <algorithm>
#include <cstring>

#include "app/resource.h"
#include "geodesy/geodesic.h"
#include "gps/app_state.h"
#include "platform/ce/ce.h"
#include "ui/guidance_figures.h"
#include "ui/guidance_layout.h"
#include "ui/guidance_window.h"

namespace {

// The destination's half of the solution, made again only when the
// destination is another: it is read once at start-up and then stays.
const GeodesicStart& StartFrom(const DestinationFix& destination)
{
    static GeodesicStart start;
    static double preparedFor[2];
    static bool prepared = false;
    const double position[2] = {destination.latitude, destination.longitude};
    if (!prepared || std::memcmp(position, preparedFor, sizeof position) != 0) {
        PrepareGeodesicStart(start, destination.latitude, destination.longitude);
        std::memcpy(preparedFor, position, sizeof position);
        prepared = true;
    }
    return start;
}

void DrawMarker(HDC dc, int iconId, CompassPoint centre, int half)
{
    HICON icon = LoadIconCE(AppState.instance, MAKEINTRESOURCEW(iconId));
    if (icon == nullptr) {
        return;
    }
    DrawIconEx(dc, centre.x - half, centre.y - half, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIconCE(icon);
}

void DrawTextBlock(HDC dc, const wchar_t* text, ScreenRect place)
{
    RECT rect{place.left, place.top, place.right, place.bottom};
    DrawTextW(dc, text, -1, &rect, DT_CENTER);
}

HFONT CreateGuidanceFont(HDC dc)
{
    LOGFONTW font{};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font);
    font.lfWeight = FW_NORMAL;
    // 8 points at the device's vertical resolution, rounded to the nearest pixel.
    const double dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    font.lfHeight = -static_cast<LONG>(8.0 * dpiY / 72.0 + 0.5);
    return CreateFontIndirectCE(&font);
}

void DrawCompass(HDC dc, CompassPoint car, CompassPoint north)
{
    Ellipse(dc, kCompassCentre.x + kCompassRadius, kCompassCentre.y + kCompassRadius, kCompassCentre.x - kCompassRadius,
            kCompassCentre.y - kCompassRadius);
    MoveToEx(dc, kCompassCentre.x, kCompassCentre.y, nullptr);
    LineTo(dc, car.x, car.y);
    DrawMarker(dc, IDI_CAR, car, kCarMarkerHalf);
    DrawMarker(dc, IDI_PERSON, kCompassCentre, kPersonMarkerHalf);
    DrawMarker(dc, IDI_NORTH, north, kNorthMarkerHalf);
}

// Composes the whole frame of w x h pixels into dc.
void ComposeFrame(HDC dc, int w, int h)
{
    PatBlt(dc, 0, 0, w + 1, h + 1, WHITENESS);

    // One copy serves the texts, the solver and the compass alike. Fixed
    // buffers: nothing to allocate, so nothing can fail to allocate.
    GPS_POSITION position;
    CopyCurrentFix(&position);
    const GuidanceFix fix{position.stUTCTime.wHour, position.stUTCTime.wMinute, position.stUTCTime.wSecond,
                          position.dblLatitude,     position.dblLongitude,      position.flHeading};
    GuidanceFigures figures;
    ComputeGuidanceFigures(figures, AppState.destination, StartFrom(AppState.destination), fix);

    HFONT font = CreateGuidanceFont(dc);
    HGDIOBJ keptFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ keptPen = pen != nullptr ? SelectObject(dc, pen) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));

    DrawTextBlock(dc, figures.destinationText, kDestinationTextRect);
    DrawTextBlock(dc, figures.currentText, kCurrentTextRect);
    DrawTextBlock(dc, figures.distanceText, kDistanceTextRect);
    DrawCompass(dc, figures.car, figures.north);

    if (keptFont != nullptr) {
        SelectObject(dc, keptFont);
    }
    if (keptPen != nullptr) {
        SelectObject(dc, keptPen);
    }
    if (font != nullptr) {
        DeleteObject(font);
    }
    if (pen != nullptr) {
        DeleteObject(pen);
    }
}

// Shows the composed frame; a client area larger than the back buffer
// (after a rotation, say: the buffer is never re-created) shows white
// where the buffer does not reach.
void ShowFrame(HDC paintDC, const RECT& client, HDC memoryDC, HBITMAP buffer)
{
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    BITMAP bits{};
    GetObjectW(buffer, sizeof bits, &bits);
    const int coveredWidth = std::min(w, static_cast<int>(bits.bmWidth));
    const int coveredHeight = std::min(h, static_cast<int>(bits.bmHeight));
    BitBlt(paintDC, client.left, client.top, coveredWidth, coveredHeight, memoryDC, 0, 0, SRCCOPY);
    if (coveredWidth < w) {
        PatBlt(paintDC, client.left + coveredWidth, client.top, w - coveredWidth, h, WHITENESS);
    }
    if (coveredHeight < h) {
        PatBlt(paintDC, client.left, client.top + coveredHeight, coveredWidth, h - coveredHeight, WHITENESS);
    }
}

}  // namespace

void PaintGuidance(HWND window)
{
    PAINTSTRUCT paint;
    HDC paintDC = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;

    HBITMAP buffer = AppState.backBuffer;
    HDC memoryDC = buffer != nullptr ? CreateCompatibleDC(paintDC) : nullptr;
    HGDIOBJ keptBitmap = memoryDC != nullptr ? SelectObject(memoryDC, buffer) : nullptr;
    if (keptBitmap != nullptr) {
        ComposeFrame(memoryDC, w, h);
        ShowFrame(paintDC, client, memoryDC, buffer);
        SelectObject(memoryDC, keptBitmap);
    } else {
        // No usable back buffer (its creation failed): the same frame,
        // drawn straight onto the screen rather than not at all.
        ComposeFrame(paintDC, w, h);
    }
    if (memoryDC != nullptr) {
        DeleteDC(memoryDC);
    }
    EndPaint(window, &paint);
}
