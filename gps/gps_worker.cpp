#include "gps/gps_worker.h"

#include <cstring>

#include "gps/app_state.h"

HANDLE CreateKillEvent()
{
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void StartGpsWorker(LPCWSTR fixEventName)
{
    AppState.fixEvent = CreateEventW(nullptr, FALSE, FALSE, fixEventName);
    AppState.killEvent = CreateKillEvent();
    AppState.workerThread = CreateThread(nullptr, 0, GpsWorker, nullptr, 0, nullptr);
}

void StopGpsWorker()
{
    SetEvent(AppState.killEvent);
}

BOOL IsValidFix(DWORD pollResult, const GPS_POSITION& fix)
{
    if (pollResult != ERROR_SUCCESS)
        return FALSE;
    if (fix.FixType == GPS_FIX_UNKNOWN)
        return FALSE;
    if (!(fix.dwValidFields & GPS_VALID_LATITUDE))
        return FALSE;
    if (!(fix.dwValidFields & GPS_VALID_LONGITUDE))
        return FALSE;
    if (!(fix.dwValidFields & GPS_VALID_UTC_TIME))
        return FALSE;
    if (fix.dblLatitude == 0.0)
        return FALSE;
    if (fix.dblLongitude == 0.0)
        return FALSE;
    return TRUE;
}

static void PollOnce(HANDLE device)
{
    // Filled aside and published whole, so no reader sees it half done.
    GPS_POSITION fix;
    std::memset(&fix, 0, sizeof fix);
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = GPS_POSITION_SIZE;
    const DWORD result = GPSGetPosition(device, &fix, GPS_MAXIMUM_AGE_MS, 0);
    PublishCurrentFix(fix);
    if (!IsValidFix(result, fix))
        return;
    SetEvent(AppState.fixEvent);
    const HWND window = AppState.mainWindow.load();
    if (window) {
        InvalidateRgn(window, nullptr, TRUE);
        UpdateWindow(window);
    }
}

// Zero for a device that is not open: it never has new data.
static ULONGLONG NewDataCount(HANDLE device)
{
    ULONGLONG count = 0;
    GPSGetNewDataCount(device, &count);
    return count;
}

DWORD WINAPI GpsWorker(LPVOID)
{
    HANDLE refreshEvent = CreateEventW(nullptr, TRUE, FALSE, GPS_REFRESH_EVENT_NAME);
    HANDLE device = GPSOpenDevice(refreshEvent, nullptr, nullptr, 0);
    HANDLE waitList[2] = {refreshEvent, AppState.killEvent};
    ULONGLONG polledCount = 0;
    for (;;) {
        const DWORD wait = WaitForMultipleObjects(2, waitList, FALSE, GPS_WAIT_TIMEOUT_MS);
        if (wait == WAIT_OBJECT_0 + 1)
            break;
        if (wait == WAIT_OBJECT_0) {
            // The worker resets the refresh signal itself, before polling:
            // data that comes during the poll signals again, and a driver (of
            // this process or another) that leaves it set cannot make this
            // loop spin.
            ResetEvent(refreshEvent);
            // A wake reports the lowest signalled entry; look for the stop
            // too, so a refresh that keeps coming never hides it.
            if (WaitForSingleObject(waitList[1], 0) == WAIT_OBJECT_0)
                break;
        } else if (NewDataCount(device) == polledCount) {
            continue;
        }
        // The refresh event is shared by every process of the program, and
        // another process's worker may reset it while this one polls or
        // paints; the device's own count, looked at after each poll and on
        // each time-out, catches that.
        polledCount = NewDataCount(device);
        PollOnce(device);
        if (NewDataCount(device) != polledCount) {
            polledCount = NewDataCount(device);
            PollOnce(device);
        }
    }
    CloseHandle(refreshEvent);
    GPSCloseDevice(device);
    return 0;
}
