#pragma once
#include <windows.h>

#include <string>

namespace kivlode::shell {

// Why a screen drawn at screenDpi does not match the display's dpi, in
// words that fit where the program runs, or "" when it matches. Under Wine
// the prefix's LogPixels sets the display's dpi; Windows gives a program
// that leaves display scaling to it 96 dpi, whatever the display, so there
// a screen of another dpi is not shown (the qvga one is).
std::wstring ScreenDpiProblem(LPCWSTR screenName, int screenDpi, int displayDpi, bool underWine);

}  // namespace kivlode::shell
