// Drives the destination record from a shell script:
//   destination_probe store N       records fix number N, exit 0 if stored
//   destination_probe hold-store N  waits to be killed, then would store N
//   destination_probe check N       exit 0 if the record is fix number N, whole
//   destination_probe show          prints the record as LoadDestination reads it
// Fix N is 2026-12-31 23:30:N UTC at latitude 48 + N/1000, longitude
// -11 - N/1000, so the script can tell one store from another.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gps/app_state.h"
#include "store/destination_store.h"

static GPS_POSITION FixNumber(int n)
{
    GPS_POSITION fix{};
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = sizeof(fix);
    fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    fix.stUTCTime = {2026, 12, 4, 31, 23, 30, static_cast<WORD>(n % 60), 0};
    fix.dblLatitude = 48.0 + n / 1000.0;
    fix.dblLongitude = -11.0 - n / 1000.0;
    return fix;
}

static void PrintDestination()
{
    const DestinationFix& d = AppState.destination;
    std::printf("%u-%u-%u %u:%u:%u %.17g %.17g\n", d.year, d.month, d.day, d.hour, d.minute,
                d.second, d.latitude, d.longitude);
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "store") == 0)
        return StoreDestination(FixNumber(std::atoi(argv[2]))) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "hold-store") == 0) {
        std::puts("holding");
        std::fflush(stdout);
        Sleep(600000);
        return StoreDestination(FixNumber(std::atoi(argv[2]))) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        LoadDestination();
        const GPS_POSITION fix = FixNumber(std::atoi(argv[2]));
        const SYSTEMTIME& t = fix.stUTCTime;
        const DestinationFix expected = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                         t.wSecond, fix.dblLatitude, fix.dblLongitude};
        if (std::memcmp(&AppState.destination, &expected, sizeof(expected)) == 0)
            return 0;
        PrintDestination();
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "show") == 0) {
        LoadDestination();
        PrintDestination();
        return 0;
    }
    std::fputs("usage: destination_probe store N | hold-store N | check N | show\n", stderr);
    return 2;
}
