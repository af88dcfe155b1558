// The one process-wide state record shared by the user-interface thread
// and the GPS worker.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "gps/destination_fix.h"
#include "platform/gpsid/gpsapi.h"
#include "platform/shell/shell.h"

struct AppStateRecord {
    HINSTANCE instance;
    // Written once by the user-interface thread while the worker may read it.
    std::atomic<HWND> mainWindow;
    HWND menuBar;
    SHACTIVATEINFO activateInfo;
    HBITMAP backBuffer;
    HANDLE fixEvent;
    HANDLE killEvent;
    HANDLE workerThread;
    // Only through PublishCurrentFix and CopyCurrentFix.
    GPS_POSITION currentFix;
    SRWLOCK currentFixGuard;
    DestinationFix destination;
};

// Static storage: all zero at process start (SRWLOCK_INIT is zero too).
extern AppStateRecord AppState;

// Replaces currentFix by the whole of fix.
void PublishCurrentFix(const GPS_POSITION& fix);
// A consistent copy of the most recently published record.
void CopyCurrentFix(GPS_POSITION* copy);
