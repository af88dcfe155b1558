// Helpers of the shell tests: real windows, real input, real processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "tests/support/process_run.h"
#include "tests/support/window_input.h"

namespace kivlode_test {

POINT CenterOf(const RECT& rect);

RECT WindowRect(HWND window);
// A window's rectangle from the device screen's top-left, which is the
// desktop's only where the desktop is the phone's screen.
RECT RectOnScreen(HWND window);

// The client area as the window paints it (WM_PRINTCLIENT), 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Picture PrintClient(HWND window);
// What the display shows in a screen rectangle.
Picture ScreenPicture(const RECT& rect);

// The icon that the test tool gives its notifications, as pixels.
std::vector<uint32_t> ToolIconPixels();
constexpr int kToolIconSide = 16;
HICON CreateToolIcon();

// The class id of the tests' notifications.
constexpr CLSID kTestClsid = {0x6b1f0c2a, 0x41d3, 0x4c0e, {0x9a, 0x57, 0x1e, 0x22, 0x73, 0x8c, 0x0d, 0x5f}};

// A notification of the tests' class with the id and nothing else set.
SHNOTIFICATIONDATA BlankNotification(DWORD id);

}  // namespace kivlode_test
