// How the position source fares, so that a caller can tell a person why no
// fix comes: an addition to the driver's interface, shaped like its device
// state query. It needs no device handle: the state is the driver's, for
// this process.
#pragma once

#include <windows.h>

enum GPS_SOURCE_CONDITION : DWORD {
    GPS_SOURCE_UNUSABLE = 1,    // the setting can never work: no device opens
    GPS_SOURCE_WAITING = 2,     // the source may still come: not there, refused, silent
    GPS_SOURCE_DELIVERING = 3,  // data comes in
};

constexpr DWORD GPS_SOURCE_TEXT_CAPACITY = 256;

struct GPS_SOURCE_STATE {
    DWORD dwSize;  // set by the caller to sizeof(GPS_SOURCE_STATE)
    DWORD dwCondition;
    // What to tell a person while no fix comes, in words: why the setting
    // cannot be used, the last outage, or what the source delivers
    // ("no position fix from gpsd at 127.0.0.1:2947"). Cut to fit.
    WCHAR szCause[GPS_SOURCE_TEXT_CAPACITY];
    // Where the setting came from: "KIVLODE_GPS", the registry value, or
    // "the default".
    WCHAR szOrigin[GPS_SOURCE_TEXT_CAPACITY];
};

// While a device of this process is open, the state noted last: the
// process keeps one note, which each open and each device's outage or
// delivery overwrites, so with two devices open it is whichever spoke last.
// Otherwise the setting in force, judged as GPSOpenDevice would judge
// it: GPSOpenDevice fails with ERROR_BAD_CONFIGURATION exactly when this
// then says GPS_SOURCE_UNUSABLE.
// ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a null record or a wrong size.
DWORD GPSGetSourceState(GPS_SOURCE_STATE* state);
