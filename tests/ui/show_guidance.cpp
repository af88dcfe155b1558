// Shows the guidance window for a screenshot taken from outside, by the X
// server: a destination 1 km away, heading 30 degrees, the way back at 200. Usage: show_guidance DIR. Writes
// DIR/expected.bmp (the picture the window must show) and then DIR/ready
// with the client area's place on the screen, "x y w h"; ends when DIR/stop
// appears, or after a minute.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/ui/expected_screen.h"
#include "tests/ui/guidance_harness.h"

using namespace kivlode_test;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: show_guidance DIR\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    // 1 km from the destination, heading 30 degrees, the way back at 200.
    AppState.destination = DestinationFix{2024, 6, 1, 14, 5, 9, 9.991504263055, 19.996880579665};
    PublishFix(10.0, 20.0, 30.0f, 12, 10, 0);
    HWND window = CreateGuidanceWindow();
    if (window == nullptr) {
        return 1;
    }
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);

    HDC screen = GetDC(nullptr);
    const LONG fontHeight = ExpectedFontHeight(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    ExpectedScreen expected{L"Destination Data:\nTime: 14:5:9 UTC\nLat:9.991504\nLong:19.996881",
                            L"Current Location:\nTime: 12:10:0 UTC\nLat:10.000000\nLong:20.000000",
                            DistanceTextFromSolver(AppState.destination, 10.0, 20.0, 30.0f), POINT{71, 119},
                            POINT{40, 37}};
    SaveBitmap(DrawExpected(expected, client.right, client.bottom, fontHeight), dir + L"\\expected.bmp");

    FILE* ready = _wfopen((dir + L"\\ready").c_str(), L"w");
    if (ready == nullptr) {
        return 1;
    }
    fprintf(ready, "%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    fclose(ready);

    const std::wstring stop = dir + L"\\stop";
    PumpUntil([&] { return GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000);
    DestroyWindow(window);
    return 0;
}
