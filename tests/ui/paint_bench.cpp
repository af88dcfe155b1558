// Time per PaintGuidance with the whole frame composed and blitted to the
// window, against an anchor measured in the same run on the same window: a
// paint that only BitBlts a prepared copy of the frame, the least any
// double-buffered paint costs. Each round publishes a new fix, invalidates
// the window and updates it, as the GPS worker does after a valid fix; the
// paint's and the anchor's rounds alternate, so a busy moment of a shared
// machine lands on both. Prints both medians and their ratio against the
// goal of 2.5.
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

namespace {

constexpr double kGoalRatio = 2.5;

HDC preparedDC = nullptr;

LRESULT CALLBACK BlitOnlyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        return 1;
    }
    if (message != WM_PAINT) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    PAINTSTRUCT paint;
    HDC paintDC = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    BitBlt(paintDC, 0, 0, client.right, client.bottom, preparedDC, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
    return 0;
}

// One round as the worker drives it: new fix, invalidate, update.
double TimedRound(HWND window, int round, const LARGE_INTEGER& frequency)
{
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
    // The display's own messages, untimed, as between two fixes.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct Spread {
    double median;
    double p95;
};

Spread SpreadOf(std::vector<double>& milliseconds)
{
    std::sort(milliseconds.begin(), milliseconds.end());
    return Spread{milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 95 / 100]};
}

}  // namespace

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

    // The anchor's frame: a copy of what the paint showed, in a memory DC
    // made once.
    HDC windowDC = GetDC(window);
    preparedDC = CreateCompatibleDC(windowDC);
    HBITMAP prepared = CreateCompatibleBitmap(windowDC, client.right, client.bottom);
    HGDIOBJ keptBitmap = SelectObject(preparedDC, prepared);
    BitBlt(preparedDC, 0, 0, client.right, client.bottom, windowDC, 0, 0, SRCCOPY);
    ReleaseDC(window, windowDC);
    const LONG_PTR paintProc = GetWindowLongPtrW(window, GWLP_WNDPROC);
    const LONG_PTR blitOnlyProc = reinterpret_cast<LONG_PTR>(&BlitOnlyProc);

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> paintMs;
    std::vector<double> blitMs;
    paintMs.reserve(static_cast<size_t>(rounds));
    blitMs.reserve(static_cast<size_t>(rounds));
    const int warmUp = rounds / 10;
    for (int round = 0; round < warmUp + rounds; ++round) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, paintProc);
        const double paint = TimedRound(window, round, frequency);
        SetWindowLongPtrW(window, GWLP_WNDPROC, blitOnlyProc);
        const double blit = TimedRound(window, round, frequency);
        if (round >= warmUp) {
            paintMs.push_back(paint);
            blitMs.push_back(blit);
        }
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, paintProc);
    SelectObject(preparedDC, keptBitmap);
    DeleteObject(prepared);
    DeleteDC(preparedDC);

    const Spread paintSpread = SpreadOf(paintMs);
    const Spread blitSpread = SpreadOf(blitMs);
    const double ratio = paintSpread.median / blitSpread.median;
    wprintf(
        L"PaintGuidance %ls (client %ldx%ld, %d dpi), %d paints: median %.3f ms, p95 %.3f ms; "
        L"BitBlt-only paint: median %.3f ms, p95 %.3f ms; ratio %.2f, goal %.1f (%ls)\n",
        DeviceScreen().name, client.right, client.bottom, dpi, rounds, paintSpread.median, paintSpread.p95,
        blitSpread.median, blitSpread.p95, ratio, kGoalRatio, ratio <= kGoalRatio ? L"met" : L"NOT met");
    DestroyWindow(window);
    return ratio <= kGoalRatio ? 0 : 1;
}
