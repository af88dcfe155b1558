// The GPS worker thread: polls the driver on each new-data signal, publishes
// every result in AppState.currentFix and announces the valid ones.
#pragma once

#include <windows.h>

#include "platform/gpsid/gpsapi.h"

// Shared by every process of the program: the driver's new-data event (the
// worker creates it, manual-reset) and the valid-fix event (the starters
// create it, auto-reset).
inline constexpr WCHAR GPS_REFRESH_EVENT_NAME[] = L"GPS: Location Refresh Event";
inline constexpr WCHAR GPS_FIX_EVENT_NAME[] = L"GPS: Got Location Event";

constexpr DWORD GPS_WAIT_TIMEOUT_MS = 1000;
constexpr DWORD GPS_MAXIMUM_AGE_MS = 3000;
// How long StartGpsWorker waits for the worker to open its device.
constexpr DWORD GPS_OPEN_WAIT_MS = 5000;

// The stop event of this process's worker, auto-reset, not signalled. It is
// unnamed, so no other process can open it: a stop given by one process
// never ends another process's worker.
HANDLE CreateKillEvent();

// Starts this process's worker, once: AppState.fixEvent (auto-reset, named
// fixEventName, or this process's own when null) and AppState.killEvent
// first, then the thread, whose handle goes to AppState.workerThread.
// Returns once the worker has opened its device (or failed to), so that
// GPSGetSourceState then tells that device's state.
void StartGpsWorker(LPCWSTR fixEventName);
// Tells the worker to stop. Nobody waits for it: the window's thread, which
// calls this, serves the worker's repaint requests.
void StopGpsWorker();

// A poll result is a valid fix when the driver call succeeded, the fix type
// is known, latitude, longitude and UTC time are valid, and neither
// coordinate is zero.
BOOL IsValidFix(DWORD pollResult, const GPS_POSITION& fix);

// Thread entry; the parameter is not used. Runs until AppState.killEvent,
// read once at start, is signalled.
DWORD WINAPI GpsWorker(LPVOID);
