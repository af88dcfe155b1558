#include <windows.h>

#include "app/resource.h"
#include "app/start_up.h"
#include "platform/ce/wine.h"
#include "saverun/bubble_output.h"
#include "saverun/save_location_run.h"

namespace {

// The whole command line decides: exactly "-GETLOC", in any case, records
// the position and ends; anything else opens the guidance window.
int RunProgram(HINSTANCE instance, PWSTR commandLine, int showCommand)
{
    if (_wcsicmp(commandLine, L"-GETLOC") == 0) {
        SaveLocationRun();
        WriteBubbleToStandardOutput();
        return 1;
    }
    if (!InitMainWindow(instance, showCommand)) {
        // Bringing the open window to the front is a successful start.
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS)
            return 0;
        ReportNoWindow(error);
        return EXIT_NO_WINDOW;
    }
    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    return RunMessageLoop(accelerators);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand)
{
    kivlode::ce::EndProcess(RunProgram(instance, commandLine, showCommand));
}
