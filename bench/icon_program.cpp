// The start-up benchmark's second anchor: the first thing a -GETLOC run
// must do, loading the program's icon for its bubble, and nothing else.
// Under Wine that alone brings in the window system and its display driver
// (and, with none running, starts the desktop process).
#include <windows.h>

#include "app/resource.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    return LoadIconW(instance, MAKEINTRESOURCEW(IDI_KIVLODE)) != nullptr ? 1 : 2;
}
