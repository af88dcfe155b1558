// The 32-bit pictures the tests draw into and read back.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kivlode_test {

// A top-down 32-bit bitmap, width by height, made for dc (or the screen for
// null); *pixels is its first row's first pixel, 0x00RRGGBB.
inline HBITMAP CreateTopDownBitmap(HDC dc, int width, int height, uint32_t** pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<uint32_t*>(bits);
    return bitmap;
}

}  // namespace kivlode_test
