#include "platform/ce/ce.h"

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
    std::lock_guard lock(sharedGuard);
    shared.push_back(SharedIcon{key, sharedIcon});
    return sharedIcon;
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
