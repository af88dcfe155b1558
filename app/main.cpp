#include <windows.h>

// Entry until the program's own start-up lands.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
