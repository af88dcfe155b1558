/*
 * Sets up the guidance window for a test, feeds it fixes and turns what it paints into frames that
 * can be compared or saved. A capture copies the client area into a canvas, a memory bitmap whose
 * pixels are read directly, and comes out as a frame. Two frames are compared pixel by pixel
 * within a region. The window and the fixes go through the program's own functions and its shared
 * state, so the tests see the program's real painting.
 */
#include "tests/ui/guidance_harness.h"

#include <algorithm>
#include <cstdio>

#include "app/start_up.h"
#include "gps/gps_worker.h"
#include "platform/shell/shell.h"
#include "tests/support/dib.h"
#include "ui/guidance_window.h"

namespace kivlode_test {

namespace {

constexpr wchar_t kClassName[] = L"KivlodeGuidanceTest";

}  // namespace

HWND CreateGuidanceWindow(HINSTANCE resources)
{
    // Set before the window is created, so that code running during its creation already finds the
    // module to load resources from.
    AppState.instance = resources;
    SHInitExtraControls();

    RegisterMainClass(GetModuleHandleW(nullptr), kClassName);

    HWND window = CreateWindowExW(0, kClassName, L"kivLODE test", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    // The menu bar is looked for after creation and the window fitted before it is shown again and
    // painted, so captures have the final client size.
    if (AppState.menuBar != nullptr) {
        FitAboveMenuBar(window);
    }
    AppState.killEvent = CreateKillEvent();
    ShowWindow(window, SW_SHOWNORMAL);
    AppState.mainWindow = window;
    UpdateWindow(window);
    SetForegroundWindow(window);
    // Let the display's own events for the new window settle.
    PumpFor(200);
    return window;
}

Canvas::Canvas(int w, int h) : width(w), height(h)
{
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateTopDownBitmap(dc, w, h, &bits);
    // The bitmap selected before is remembered, because GDI does not delete one still selected
    // into a device context: the destructor puts it back first.
    kept = SelectObject(dc, bitmap);
}

Canvas::~Canvas()
{
    SelectObject(dc, kept);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

Frame Canvas::Read() const
{
    // GDI may batch its drawing, so it is flushed before the bitmap's memory is read without GDI.
    GdiFlush();
    Frame frame{width, height, std::vector<uint32_t>(bits, bits + static_cast<size_t>(width) * height)};
    for (uint32_t& pixel : frame.pixels) {
        // The top byte is no part of the colour and GDI may leave anything there; cleared, it
        // cannot make equal colours differ.
        pixel &= 0xFFFFFF;
    }
    return frame;
}

Frame CaptureClient(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    Canvas canvas(client.right, client.bottom);
    HDC windowDC = GetDC(window);
    // The copy is taken from the screen, so the window must be shown and uncovered for the frame
    // to hold its own painting.
    BitBlt(canvas.dc, 0, 0, client.right, client.bottom, windowDC, 0, 0, SRCCOPY);
    ReleaseDC(window, windowDC);
    return canvas.Read();
}

Difference Compare(const Frame& a, const Frame& b, RECT region)
{
    // The bounds start inside out so that the first differing pixel sets all four sides. Right and
    // bottom are exclusive: a single difference at (3, 4) gives {3, 4, 4, 5}. With no differing
    // pixel they stay inside out, so the count is to be looked at first.
    Difference difference{0, RECT{INT_MAX, INT_MAX, -1, -1}};
    const int right = std::min({static_cast<int>(region.right), a.width, b.width});
    const int bottom = std::min({static_cast<int>(region.bottom), a.height, b.height});
    for (int y = std::max(0, static_cast<int>(region.top)); y < bottom; ++y) {
        for (int x = std::max(0, static_cast<int>(region.left)); x < right; ++x) {
            if (a.At(x, y) != b.At(x, y)) {
                ++difference.count;
                difference.bounds.left = std::min<LONG>(difference.bounds.left, x);
                difference.bounds.top = std::min<LONG>(difference.bounds.top, y);
                difference.bounds.right = std::max<LONG>(difference.bounds.right, x + 1);
                difference.bounds.bottom = std::max<LONG>(difference.bounds.bottom, y + 1);
            }
        }
    }
    // Only the area common to both frames was compared; a difference in size counts as one more,
    // so such frames never pass as equal.
    if (a.width != b.width || a.height != b.height) {
        ++difference.count;
    }
    return difference;
}

Difference Compare(const Frame& a, const Frame& b)
{
    return Compare(a, b, RECT{0, 0, std::max(a.width, b.width), std::max(a.height, b.height)});
}

void SaveBitmap(const Frame& frame, const std::wstring& path)
{
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const int rowBytes = (frame.width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = frame.width;
    info.biHeight = frame.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(rowBytes * frame.height);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (out == nullptr) {
        return;
    }
    fwrite(&file, sizeof file, 1, out);
    fwrite(&info, sizeof info, 1, out);
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    // A positive height means the bottom row is stored first, so the frame's rows are written from
    // last to first.
    for (int y = frame.height - 1; y >= 0; --y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t pixel = frame.At(x, y);
            // The file wants blue, green, red: 0x112233 is written as 33, 22, 11.
            row[x * 3 + 0] = static_cast<unsigned char>(pixel);
            row[x * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(pixel >> 16);
        }
        fwrite(row.data(), row.size(), 1, out);
    }
    fclose(out);
}

void PublishFix(double latitude, double longitude, float heading, WORD hour, WORD minute, WORD second)
{
    GPS_POSITION fix{};
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = GPS_POSITION_SIZE;
    // Only time, position and heading are marked valid; the date is the same for every fix, and
    // fields not set here stay zero.
    fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_HEADING;
    fix.stUTCTime.wYear = 2024;
    fix.stUTCTime.wMonth = 6;
    fix.stUTCTime.wDay = 1;
    fix.stUTCTime.wHour = hour;
    fix.stUTCTime.wMinute = minute;
    fix.stUTCTime.wSecond = second;
    fix.dblLatitude = latitude;
    fix.dblLongitude = longitude;
    fix.flHeading = heading;
    fix.FixType = GPS_FIX_3D;
    PublishCurrentFix(fix);
}

}  // namespace kivlode_test
