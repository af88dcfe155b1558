/*
 * Gives the shell tests window geometry, pictures of windows and of the display, and a blank
 * notification with an icon for it. Both kinds of picture pass through one routine that draws into
 * a memory bitmap and copies the pixels out, so they share one format and can be compared. The
 * icon is built from the same pixel list that is handed out on its own, which keeps the two in
 * step.
 */
#include "test_support.h"

#include "tests/support/dib.h"

namespace kivlode_test {

POINT CenterOf(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT RectOnScreen(HWND window)
{
    RECT rect = WindowRect(window);
    OffsetRect(&rect, -DeviceScreen().screen.left, -DeviceScreen().screen.top);
    return rect;
}

namespace {

// Draws into a top-down 32-bit picture of the given size.
Picture Draw(int width, int height, const std::function<void(HDC)>& draw)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    uint32_t* pixels = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateTopDownBitmap(memory, picture.width, picture.height, &pixels);
    HGDIOBJ old = SelectObject(memory, bitmap);
    draw(memory);
    // GDI may hold back drawing calls in a batch, so they are flushed before the bitmap's memory
    // is read directly.
    GdiFlush();
    picture.pixels.assign(pixels, pixels + static_cast<size_t>(picture.width) * picture.height);
    // GDI drawing does not keep the top byte meaningful, so it is cleared and only colour is left
    // to compare.
    for (uint32_t& pixel : picture.pixels)
        pixel &= 0x00FFFFFF;
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return picture;
}

}  // namespace

Picture PrintClient(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return Draw(client.right, client.bottom, [&](HDC memory) {
        // SendMessageW returns after the window has handled the message, so the drawing is done
        // when Draw reads the pixels.
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    });
}

Picture ScreenPicture(const RECT& rect)
{
    return Draw(rect.right - rect.left, rect.bottom - rect.top, [&](HDC memory) {
        HDC screen = GetDC(nullptr);
        BitBlt(memory, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left, rect.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

SHNOTIFICATIONDATA BlankNotification(DWORD id)
{
    SHNOTIFICATIONDATA data{};
    data.cbStruct = SHNOTIFICATIONDATA_DEVICE_SIZE;
    data.dwID = id;
    data.clsid = kTestClsid;
    return data;
}

std::vector<uint32_t> ToolIconPixels()
{
    // Opaque red and blue quarters around a transparent centre square.
    std::vector<uint32_t> pixels(kToolIconSide * kToolIconSide);
    for (int y = 0; y < kToolIconSide; ++y) {
        for (int x = 0; x < kToolIconSide; ++x) {
            bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
            // Equal halves give red: the corners 0, 0 and 15, 15 are red, while 15, 0 and 0, 15
            // are blue.
            uint32_t color = ((x < 8) == (y < 8)) ? 0xFFFF0000 : 0xFF0000FF;
            pixels[y * kToolIconSide + x] = centre ? 0 : color;
        }
    }
    return pixels;
}

HICON CreateToolIcon()
{
    std::vector<uint32_t> pixels = ToolIconPixels();
    uint32_t* bits = nullptr;
    HBITMAP color = CreateTopDownBitmap(nullptr, kToolIconSide, kToolIconSide, &bits);
    memcpy(bits, pixels.data(), pixels.size() * 4);
    // One bit per pixel makes 16 / 8 = 2 bytes a row, which already meets CreateBitmap's word
    // alignment.
    std::vector<BYTE> maskBits(2 * kToolIconSide, 0);
    // A set mask bit means transparent, and the highest bit is the leftmost pixel: x = 9 sets 0x80
    // >> 1 = 0x40 in the row's second byte.
    for (int y = 0; y < kToolIconSide; ++y)
        for (int x = 0; x < kToolIconSide; ++x)
            if (pixels[y * kToolIconSide + x] == 0)
                maskBits[y * 2 + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    HBITMAP mask = CreateBitmap(kToolIconSide, kToolIconSide, 1, 1, maskBits.data());
    ICONINFO iconInfo{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&iconInfo);
    // CreateIconIndirect copies both bitmaps, so they are deleted here; the icon itself is the
    // caller's to destroy.
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace kivlode_test
