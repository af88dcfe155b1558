// Time per PaintGuidance with the whole frame composed and blitted to the
// window: each round publishes a new fix, invalidates the window and
// updates it, as the GPS worker does after a valid fix. Prints the median
// and the 95th percentile against the goal of 2 ms.
// Usage: paint_bench [ROUNDS]; the screen profile comes from KIVLODE_SCREEN
// and the dpi from the Wine prefix.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/shell/shell.h"
#include "tests/ui/guidance_harness.h"

using namespace kivlode_test;

int wmain(int argc, wchar_t** argv)
{
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 2000;
    if (rounds < 10) {
        fwprintf(stderr, L"usage: paint_bench [ROUNDS >= 10]\n");
        return 2;
    }
    AppState.destination = DestinationFix{2024, 6, 1, 14, 5, 9, 47.376887, 8.541694};
    PublishFix(47.377, 8.5417, 10.0f, 14, 30, 0);
    HWND window = CreateGuidanceWindow();
    if (window == nullptr) {
        fwprintf(stderr, L"paint_bench: no window\n");
        return 1;
    }
    RECT client;
    GetClientRect(window, &client);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> milliseconds;
    milliseconds.reserve(static_cast<size_t>(rounds));
    const int warmUp = rounds / 10;
    for (int round = 0; round < warmUp + rounds; ++round) {
        // A walk: every fix differs, so every paint formats and solves anew.
        PublishFix(47.377 + round * 1e-6, 8.5417 - round * 1e-6, static_cast<float>(round % 360), 14, 30,
                   static_cast<WORD>(round % 60));
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&start);
        InvalidateRgn(window, nullptr, TRUE);
        UpdateWindow(window);
        GdiFlush();
        QueryPerformanceCounter(&end);
        if (round >= warmUp) {
            milliseconds.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                                   static_cast<double>(frequency.QuadPart));
        }
        // The display's own messages, untimed, as between two fixes.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    const double p95 = milliseconds[milliseconds.size() * 95 / 100];
    constexpr double goal = 2.0;
    wprintf(L"PaintGuidance %ls (client %ldx%ld, %d dpi), %d paints: median %.3f ms, p95 %.3f ms; "
            L"goal under %.1f ms: median/goal %.3f (%ls)\n",
            DeviceScreen().name, client.right, client.bottom, dpi, rounds, median, p95, goal, median / goal,
            median < goal ? L"met" : L"NOT met");
    DestroyWindow(window);
    return median < goal ? 0 : 1;
}
