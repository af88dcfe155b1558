#include "gps/gps_worker.h"

#include <cstring>

#include "gps/app_state.h"
#include "platform/ce/ce.h"

HANDLE CreateKillEvent()
{
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

// Set by the worker once GPSOpenDevice has returned. Each start makes a new
// one and none is ever closed: a worker slower than the wait below still
// sets it.
static HANDLE deviceOpened;

void StartGpsWorker(LPCWSTR fixEventName)
{
    AppState.fixEvent = CreateEventCE(nullptr, FALSE, FALSE, fixEventName);
    AppState.killEvent = CreateKillEvent();
    deviceOpened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    AppState.workerThread = CreateThread(nullptr, 0, GpsWorker, nullptr, 0, nullptr);
    // Until the device is open, GPSGetSourceState judges the setting afresh,
    // which for a serial port opens it, and would take it from the source
    // thread that is opening it too.
    if (AppState.workerThread && deviceOpened)
        WaitForSingleObject(deviceOpened, GPS_OPEN_WAIT_MS);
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
    HANDLE refreshEvent = CreateEventCE(nullptr, TRUE, FALSE, GPS_REFRESH_EVENT_NAME);
    HANDLE device = GPSOpenDevice(refreshEvent, nullptr, nullptr, 0);
    if (deviceOpened)
        SetEvent(deviceOpened);
    // The stop first: a wake reports the lowest signalled entry, so a
    // refresh that keeps coming never hides it. Without a refresh event (its
    // name taken by an object of another kind) the worker waits for the stop
    // alone and goes by its device's count.
    const HANDLE waitList[2] = {AppState.killEvent, refreshEvent};
    const DWORD waitCount = refreshEvent ? 2 : 1;
    ULONGLONG polledCount = 0;
    for (;;) {
        const DWORD wait = WaitForMultipleObjects(waitCount, waitList, FALSE, GPS_WAIT_TIMEOUT_MS);
        if (wait == WAIT_OBJECT_0)
            break;
        if (wait == WAIT_OBJECT_0 + 1) {
            // The worker resets the refresh signal itself, before polling:
            // data that comes during the poll signals again, and a driver (of
            // this process or another) that leaves it set cannot make this
            // loop spin.
            ResetEvent(refreshEvent);
        } else {
            // A wait that fails (no stop event could be made) must not spin.
            if (wait == WAIT_FAILED)
                Sleep(GPS_WAIT_TIMEOUT_MS);
            if (NewDataCount(device) == polledCount)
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
    if (refreshEvent)
        CloseHandle(refreshEvent);
    GPSCloseDevice(device);
    return 0;
}
