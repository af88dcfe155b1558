/*
 * Compares the two dpi values and, when they differ, composes a one-line message whose remedy
 * depends on underWine.
 */
#include "platform/shell/screen_dpi.h"

std::wstring kivlode::shell::ScreenDpiProblem(LPCWSTR screenName, int screenDpi, int displayDpi, bool underWine)
{
    if (screenDpi == displayDpi)
        return L"";
    // Both messages start with this: for L"vga" and 192 it reads "the vga screen is drawn at 192
    // dpi".
    const std::wstring drawn = std::wstring(L"the ") + screenName + L" screen is drawn at " +
                               std::to_wstring(screenDpi) + L" dpi";
    if (underWine)
        return drawn + L" but the display reports " + std::to_wstring(displayDpi) +
               L" (LOGPIXELSY); set LogPixels (REG_DWORD) under HKCU\\Control Panel\\Desktop to " +
               std::to_wstring(screenDpi) + L" before the program starts";
    return drawn + L", and Windows gives kivLODE " + std::to_wstring(displayDpi) +
           L" (it leaves display scaling to Windows); using qvga, which Windows magnifies by the display's "
           L"scale (Settings > Display > Scale: 200 % shows it at the size of vga)";
}
