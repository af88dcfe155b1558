#include "platform/ce/ce.h"

HICON LoadIconCE(HINSTANCE instance, LPCWSTR name)
{
    // Size 0, 0 without LR_DEFAULTSIZE: the resource's own size.
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}
