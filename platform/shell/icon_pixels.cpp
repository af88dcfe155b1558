/*
 * Converts between an icon handle and a plain array of 32-bit pixels by way of GDI bitmaps.
 * CaptureIcon reads the colour and mask bitmaps and merges them, so that transparency ends up in
 * the alpha byte alone; CreateIconFromPixels goes the other way and derives the mask from alpha.
 * Both refuse sides above kMaxIconSide.
 */
#include "platform/shell/icon_pixels.h"

namespace kivlode::shell {

namespace {

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes GDI store the top row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

bool ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height, std::vector<uint32_t>* pixels)
{
    BITMAPINFO info = TopDown32(width, height);
    pixels->assign(static_cast<size_t>(width) * height, 0);
    // GetDIBits returns the number of rows it copied, so a partial read counts as a failure.
    return GetDIBits(dc, bitmap, 0, height, pixels->data(), &info, DIB_RGB_COLORS) == height;
}

}  // namespace

IconPixels CaptureIcon(HICON icon)
{
    IconPixels result;
    ICONINFO info{};
    // GetIconInfo hands out copies of both bitmaps, which must be deleted on every path from here
    // on.
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return result;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    int width = mask.bmWidth;
    // A monochrome icon keeps its AND mask above its XOR image.
    int height = info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2;
    HDC dc = GetDC(nullptr);
    std::vector<uint32_t> color;
    std::vector<uint32_t> andMask;
    // The size is checked before any pixel buffer is allocated from it.
    bool read = width > 0 && height > 0 && width <= kMaxIconSide && height <= kMaxIconSide && dc != nullptr;
    if (read && info.hbmColor != nullptr) {
        read = ReadBitmap(dc, info.hbmColor, width, height, &color) &&
               ReadBitmap(dc, info.hbmMask, width, height, &andMask);
    } else if (read) {
        std::vector<uint32_t> both;
        read = ReadBitmap(dc, info.hbmMask, width, 2 * height, &both);
        if (read) {
            // For a 32 by 32 monochrome icon the bitmap is 32 by 64: the first 1024 pixels are the
            // mask, the next 1024 the image.
            andMask.assign(both.begin(), both.begin() + static_cast<ptrdiff_t>(width) * height);
            color.assign(both.begin() + static_cast<ptrdiff_t>(width) * height, both.end());
        }
    }
    if (dc != nullptr)
        ReleaseDC(nullptr, dc);
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    if (!read)
        return result;

    // Icons without an alpha channel read back with a top byte of 0 in each pixel. Taken literally
    // they would be invisible, so opacity then comes from the mask.
    bool hasAlpha = false;
    for (uint32_t pixel : color)
        hasAlpha = hasAlpha || (pixel >> 24) != 0;
    if (!hasAlpha) {
        for (size_t i = 0; i < color.size(); ++i) {
            // A set mask bit reads back as white, a clear one as black.
            bool transparent = (andMask[i] & 0x00FFFFFF) != 0;
            color[i] = transparent ? 0 : (color[i] | 0xFF000000);
        }
    }
    result.width = width;
    result.height = height;
    result.bgra = std::move(color);
    return result;
}

HICON CreateIconFromPixels(const IconPixels& pixels)
{
    // The copy below trusts the array to hold exactly width times height pixels.
    if (pixels.empty() || pixels.width <= 0 || pixels.height <= 0 || pixels.width > kMaxIconSide ||
        pixels.height > kMaxIconSide || pixels.bgra.size() != static_cast<size_t>(pixels.width) * pixels.height)
        return nullptr;
    BITMAPINFO info = TopDown32(pixels.width, pixels.height);
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr)
        return nullptr;
    memcpy(bits, pixels.bgra.data(), pixels.bgra.size() * sizeof(uint32_t));

    // Monochrome rows are padded to 16 bits.
    int stride = ((pixels.width + 15) / 16) * 2;
    std::vector<BYTE> maskBits(static_cast<size_t>(stride) * pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            if ((pixels.bgra[static_cast<size_t>(y) * pixels.width + x] >> 24) == 0)
                maskBits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    HBITMAP mask = CreateBitmap(pixels.width, pixels.height, 1, 1, maskBits.data());
    ICONINFO iconInfo{TRUE, 0, 0, mask, color};
    HICON icon = mask != nullptr ? CreateIconIndirect(&iconInfo) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
    if (mask != nullptr)
        DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace kivlode::shell
