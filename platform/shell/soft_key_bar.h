// The strip of soft keys along the bottom of the device screen, shared by
// the menu bar, the dialogs' bars and the notification bubbles; as a caption
// bar it sits in the taskbar strip with a title.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kivlode::shell {

struct SoftKey {
    std::wstring label;
    UINT command = 0;
    bool enabled = true;
    HMENU popup = nullptr;  // opened by the key in place of its command
};

struct SoftKeyBarSetup {
    HWND owner = nullptr;   // the bar goes with it
    HWND target = nullptr;  // receives WM_COMMAND
    RECT rect{};            // screen coordinates
    std::vector<SoftKey> keys;
    HMENU menu = nullptr;  // destroyed with the bar
    bool caption = false;  // a caption bar: the title, keys packed on the right
    std::wstring title;
    bool topmost = false;
};

// The bar is shown at once. Null when the window cannot be made (the menu
// is then destroyed).
HWND CreateSoftKeyBar(SoftKeyBarSetup setup);

// The shell's face at the device screen's dpi.
HFONT CreateShellFont(int points, bool bold);

// The module this layer is linked into.
HINSTANCE LayerModule();

// A window class of this layer's module, with the arrow cursor.
bool RegisterLayerClass(LPCWSTR className, WNDPROC proc);

}  // namespace kivlode::shell
