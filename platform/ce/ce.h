// Windows CE behaviour that the desktop lacks, in the shape of the calls
// the program makes on CE.
#pragma once

#include <windows.h>

// SetForegroundWindow as CE has it. A handle with its lowest bit set means
// the window together with its owned pop-ups: the window comes to the front
// with them, restored if it was minimised, and the pop-up that was last
// active (an open dialog, say) gets the activation. A window that is owned
// itself brings the top of its chain of owners along, restored likewise.
// Any other handle is handed to SetForegroundWindow. Works on a window of
// another process.
// FALSE with ERROR_INVALID_WINDOW_HANDLE when the window is gone.
BOOL SetForegroundWindowCE(HWND window);

// LoadIconW as CE has it: the icon at its own size, not stretched to the
// system icon size. Release it with DestroyIconCE; like LoadIconW's, the
// icon is usually shared, loaded once for the process, and DestroyIconCE
// then leaves it alone. A shared icon without alpha comes as the same
// picture with alpha, which Wine draws faster; DestroyIcon would end it.
HICON LoadIconCE(HINSTANCE instance, LPCWSTR name);

// DestroyIcon for LoadIconCE's icons: a shared one stays, as DestroyIcon
// leaves it, and TRUE is returned; any other is destroyed.
BOOL DestroyIconCE(HICON icon);

// CreateFontIndirectW as CE has it: every face scales. Where the desktop
// would realise the request with a raster face (native Windows' "System"),
// the font is made with a scalable face instead, all else unchanged.
HFONT CreateFontIndirectCE(const LOGFONTW* font);

// CreateEventW and CreateMutexW as CE has them for a named object: one
// object for every process of the program, whichever made it, elevated or
// not (kivlode::ce::SharedObjectSecurity when attributes is null). A named
// object that cannot be made or opened is reported in words, naming it,
// and gives null with the system's last error.
HANDLE CreateEventCE(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateMutexCE(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
