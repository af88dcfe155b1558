#include "platform/ce/ce.h"

#include <mutex>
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

std::mutex checkedGuard;
std::vector<HICON> checked;  // shared icons found at their own size

bool IsChecked(HICON icon)
{
    std::lock_guard lock(checkedGuard);
    for (HICON known : checked) {
        if (known == icon) {
            return true;
        }
    }
    return false;
}

}  // namespace

HICON LoadIconCE(HINSTANCE instance, LPCWSTR name)
{
    // Size 0, 0 without LR_DEFAULTSIZE: the resource's own size. Shared, as
    // LoadIconW's icons are, because making an icon costs more than the
    // rest of a paint; but sharing goes by module and name alone, so a
    // stretched copy loaded first (LoadIconW) must not be taken for it.
    HICON shared = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED));
    if (shared == nullptr || IsChecked(shared)) {
        return shared;
    }
    HICON own = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    if (own == nullptr) {
        return shared;
    }
    const SIZE ownSize = IconSize(own);
    const SIZE sharedSize = IconSize(shared);
    if (ownSize.cx != sharedSize.cx || ownSize.cy != sharedSize.cy) {
        return own;
    }
    DestroyIcon(own);
    std::lock_guard lock(checkedGuard);
    checked.push_back(shared);
    return shared;
}
