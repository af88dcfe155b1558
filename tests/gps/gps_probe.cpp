// A process of its own that runs the GPS worker as the program's starters
// do, for tests across processes and against gpsd:
//   gps_probe watch SECONDS   print each new valid fix of its worker, for
//                             SECONDS or until standard input ends, then
//                             the source's state
//   gps_probe ask SECONDS     the same, asking GPSGetSourceState as fast as
//                             it can until the first fix, as paints may
//   gps_probe stop-own        wait for a fix, stop this process's worker;
//                             exit 0 when it ended within two seconds
//   gps_probe open            open the device twice (messages on stderr)
//   gps_probe leave           wait for a fix, end the process with the
//                             worker still running, as the program does
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gps/app_state.h"
#include "gps/gps_worker.h"
#include "platform/ce/wine.h"
#include "platform/gpsid/gpsid_source_state.h"

namespace {

void StartWorker()
{
    StartGpsWorker(GPS_FIX_EVENT_NAME);
}

bool StopWorker()
{
    StopGpsWorker();
    return WaitForSingleObject(AppState.workerThread, 2000) == WAIT_OBJECT_0;
}

// Set when standard input reaches its end: the caller is done.
HANDLE inputEnded;

DWORD WINAPI ReadInput(LPVOID)
{
    char buffer[256];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    SetEvent(inputEnded);
    return 0;
}

void AskSourceState()
{
    GPS_SOURCE_STATE state{};
    state.dwSize = sizeof state;
    GPSGetSourceState(&state);
}

int Watch(int seconds, bool asking)
{
    inputEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, ReadInput, nullptr, 0, nullptr));
    StartWorker();
    std::printf("STARTED\n");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    bool fixSeen = false;
    bool published = false;
    GPS_POSITION printed{};
    while (GetTickCount64() < end && WaitForSingleObject(inputEnded, 0) == WAIT_TIMEOUT) {
        if (asking && !fixSeen)
            AskSourceState();
        // The event is shared with other processes, whose waits may take
        // this worker's signal: each slice looks at this process's own fix.
        WaitForSingleObject(AppState.fixEvent, asking && !fixSeen ? 0 : 200);
        GPS_POSITION fix;
        CopyCurrentFix(&fix);
        // Once, so a test can wait for the first poll however slow it came.
        if (fix.dwVersion != 0 && !published) {
            published = true;
            std::printf("PUBLISHED fixtype=%d\n", static_cast<int>(fix.FixType));
            std::fflush(stdout);
        }
        if (!IsValidFix(ERROR_SUCCESS, fix) || std::memcmp(&fix, &printed, sizeof fix) == 0)
            continue;
        printed = fix;
        fixSeen = true;
        const SYSTEMTIME& t = fix.stUTCTime;
        std::printf("FIX %04u-%02u-%02uT%02u:%02u:%02u.%03uZ %.9f %.9f\n", t.wYear, t.wMonth, t.wDay, t.wHour,
                    t.wMinute, t.wSecond, t.wMilliseconds, fix.dblLatitude, fix.dblLongitude);
        // What the uncertainty is made from, on a line of its own so that
        // the FIX line stays as its readers take it.
        if (fix.dwValidFields & GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION)
            std::printf("HDOP %.6f %s\n", fix.flHorizontalDilutionOfPrecision,
                        fix.FixQuality == GPS_FIX_QUALITY_DGPS ? "dgps" : "gps");
        std::fflush(stdout);
    }
    GPS_POSITION last;
    CopyCurrentFix(&last);
    std::printf("END version=%lu size=%lu fixtype=%d\n", static_cast<unsigned long>(last.dwVersion),
                static_cast<unsigned long>(last.dwSize), static_cast<int>(last.FixType));
    GPS_SOURCE_STATE state{};
    state.dwSize = sizeof state;
    GPSGetSourceState(&state);
    std::printf("STATE %lu %ls\n", static_cast<unsigned long>(state.dwCondition), state.szCause);
    std::printf(StopWorker() ? "STOPPED\n" : "STILL RUNNING\n");
    std::fflush(stdout);
    return 0;
}

int StopOwn()
{
    StartWorker();
    const ULONGLONG end = GetTickCount64() + 20000;
    bool fix = false;
    while (!fix && GetTickCount64() < end) {
        if (WaitForSingleObject(AppState.fixEvent, 200) != WAIT_OBJECT_0)
            continue;
        GPS_POSITION copy;
        CopyCurrentFix(&copy);
        fix = IsValidFix(ERROR_SUCCESS, copy);
    }
    if (!fix)
        return 3;
    return StopWorker() ? 0 : 2;
}

int Leave()
{
    StartWorker();
    return WaitForSingleObject(AppState.fixEvent, 20000) == WAIT_OBJECT_0 ? 0 : 3;
}

int Open()
{
    HANDLE first = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    HANDLE second = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    std::printf("OPENED %d %d\n", first != nullptr, second != nullptr);
    return 0;
}

int RunCommand(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "watch") == 0)
        return Watch(std::atoi(argv[2]), false);
    if (argc == 3 && std::strcmp(argv[1], "ask") == 0)
        return Watch(std::atoi(argv[2]), true);
    if (argc == 2 && std::strcmp(argv[1], "stop-own") == 0)
        return StopOwn();
    if (argc == 2 && std::strcmp(argv[1], "open") == 0)
        return Open();
    if (argc == 2 && std::strcmp(argv[1], "leave") == 0)
        return Leave();
    std::fprintf(stderr, "usage: gps_probe watch SECONDS | ask SECONDS | stop-own | open | leave\n");
    return 64;
}

}  // namespace

// Its scripts read the code and the end of its output from Wine's Unix side:
// it ends on the spot, with no library's detach left to wait on a lock that
// a worker still running held.
int main(int argc, char** argv)
{
    kivlode::ce::EndProcess(static_cast<unsigned>(RunCommand(argc, argv)));
}
