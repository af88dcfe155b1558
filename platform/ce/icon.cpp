#include "platform/ce/ce.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return SIZE{0, 0};
    }
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    DeleteObject(info.hbmMask);
    const bool monochrome = info.hbmColor == nullptr;
    if (!monochrome) {
        DeleteObject(info.hbmColor);
    }
    // A monochrome icon's mask holds both of its halves, one above the other.
    return SIZE{mask.bmWidth, monochrome ? mask.bmHeight / 2 : mask.bmHeight};
}

// The pixels of a bitmap as 32-bit 0xAARRGGBB, rows top-down; a monochrome
// one reads as black (0) and white (0xFFFFFF).
bool ReadPixels(HBITMAP bitmap, int w, int h, std::vector<uint32_t>& pixels)
{
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = w;
    format.bmiHeader.biHeight = -h;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = dc != nullptr ? GetDIBits(dc, bitmap, 0, h, pixels.data(), &format, DIB_RGB_COLORS) : 0;
    if (dc != nullptr) {
        DeleteDC(dc);
    }
    return rows == h;
}

// An icon of colour and mask without alpha, as the same picture with alpha
// 255 where the mask shows the colour and 0 where it leaves the screen;
// null when the icon has alpha already, or when a clear pixel is not black
// (its AND and XOR then invert the screen there, which alpha cannot say).
// Wine draws an icon without alpha through a colour bitmap of the screen's
// depth, and selecting that queries the display settings on every draw,
// costing more than the rest of a marker; one with alpha is blended from a
// DIB. The blend of alpha 255 and 0 gives the very pixels of the AND and XOR.
HICON WithAlpha(HICON icon)
{
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return nullptr;
    }
    HICON made = nullptr;
    BITMAP colour{};
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> mask;
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof colour, &colour) != 0 &&
        ReadPixels(info.hbmColor, colour.bmWidth, colour.bmHeight, pixels) &&
        ReadPixels(info.hbmMask, colour.bmWidth, colour.bmHeight, mask)) {
        bool convertible = true;
        for (size_t i = 0; i < pixels.size() && convertible; ++i) {
            const bool clear = (mask[i] & 0xFFFFFF) != 0;
            convertible = (pixels[i] >> 24) == 0 && (!clear || pixels[i] == 0);
            pixels[i] = clear ? 0 : pixels[i] | 0xFF000000u;
        }
        void* bits = nullptr;
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = colour.bmWidth;
        format.bmiHeader.biHeight = -colour.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        HBITMAP withAlpha =
            convertible ? CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (withAlpha != nullptr) {
            std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
            ICONINFO alphaInfo{TRUE, 0, 0, info.hbmMask, withAlpha};
            made = CreateIconIndirect(&alphaInfo);
            DeleteObject(withAlpha);
        }
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    return made;
}

// An icon of a module, by number or by name.
struct IconKey {
    HINSTANCE instance;
    std::wstring name;  // empty when the icon is asked for by number
    WORD number;

    bool operator==(const IconKey&) const = default;
};

IconKey KeyOf(HINSTANCE instance, LPCWSTR name)
{
    if (IS_INTRESOURCE(name)) {
        return IconKey{instance, std::wstring(), static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))};
    }
    return IconKey{instance, std::wstring(name), 0};
}

struct SharedIcon {
    IconKey key;
    HICON icon;
};

// Shared icons found at their own size, by what they were asked for as:
// the next load of one is a look-up here. Asking Wine's LoadImageW again,
// even for a shared icon, finds its resource anew and queries the screen's
// depth through the display settings, which costs more than drawing it.
// The modules are the program's own, loaded for the whole process, so an
// entry stays valid as long as the process runs.
std::mutex sharedGuard;
std::vector<SharedIcon> shared;

HICON FindShared(const IconKey& key)
{
    std::lock_guard lock(sharedGuard);
    for (const SharedIcon& known : shared) {
        if (known.key == key) {
            return known.icon;
        }
    }
    return nullptr;
}

bool IsShared(HICON icon)
{
    std::lock_guard lock(sharedGuard);
    for (const SharedIcon& known : shared) {
        if (known.icon == icon) {
            return true;
        }
    }
    return false;
}

}  // namespace

HICON LoadIconCE(HINSTANCE instance, LPCWSTR name)
{
    const IconKey key = KeyOf(instance, name);
    if (HICON known = FindShared(key)) {
        return known;
    }
    // Size 0, 0 without LR_DEFAULTSIZE: the resource's own size. Shared, as
    // LoadIconW's icons are, because making an icon costs more than the
    // rest of a paint; but sharing goes by module and name alone, so a
    // stretched copy loaded first (LoadIconW) must not be taken for it.
    HICON sharedIcon = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED));
    if (sharedIcon == nullptr) {
        return nullptr;
    }
    HICON own = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (own == nullptr) {
        return sharedIcon;
    }
    const SIZE ownSize = IconSize(own);
    const SIZE sharedSize = IconSize(sharedIcon);
    if (ownSize.cx != sharedSize.cx || ownSize.cy != sharedSize.cy) {
        return own;
    }
    DestroyIcon(own);
    HICON withAlpha = WithAlpha(sharedIcon);
    HICON kept = withAlpha != nullptr ? withAlpha : sharedIcon;
    std::lock_guard lock(sharedGuard);
    shared.push_back(SharedIcon{key, kept});
    return kept;
}

BOOL DestroyIconCE(HICON icon)
{
    // What DestroyIcon does with a shared icon, without asking: Wine's
    // DestroyIcon asks the server for the thread's cursor first.
    if (icon != nullptr && IsShared(icon)) {
        return TRUE;
    }
    return DestroyIcon(icon);
}
