// The guidance window as start-up builds it, on the device screen of a real
// X display, and the pixels that it shows there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "tests/support/window_input.h"

namespace kivlode_test {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

constexpr uint32_t kWhite = 0xFFFFFF;

// Start-up's steps around the window: the resources' module in
// AppState.instance, the device screen, the class (white brush, redraw on
// resize, MainWndProc), the window, its fit above the menu bar, the
// worker's stop event (no worker runs), shown and painted. The class and title are the test's own, so a
// running kivlode.exe never takes the test window for its own.
HWND CreateGuidanceWindow(HINSTANCE resources = GetModuleHandleW(nullptr));

// What the window shows in its client area, read back through its own DC,
// so that windows of other tests over it do not count. (The screenshot test
// reads the X server's own picture.)
Frame CaptureClient(HWND window);

// A bitmap of w x h pixels of a 32-bit DIB section, selected in a DC.
struct Canvas {
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    Frame Read() const;

    HDC dc = nullptr;
    int width;
    int height;
    uint32_t* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ kept = nullptr;
};

// Pixels of a and b that differ inside region (clipped to both frames).
struct Difference {
    int count = 0;
    RECT bounds{};  // of the differing pixels
};
Difference Compare(const Frame& a, const Frame& b, RECT region);
Difference Compare(const Frame& a, const Frame& b);

// Writes frame as a 24-bit BMP, for a person to look at after a failure.
void SaveBitmap(const Frame& frame, const std::wstring& path);

// The fix as the worker would publish it.
void PublishFix(double latitude, double longitude, float heading, WORD hour, WORD minute, WORD second);

}  // namespace kivlode_test
