// How far from its position a fix may be: the uncertainty a geo: URI gives
// (RFC 5870's u) and the store keeps beside the place.
#pragma once

#include <windows.h>

#include "platform/gpsid/gpsapi.h"

// The fix's horizontal uncertainty (95%) in whole centimetres: its HDOP
// times the nominal range error of its kind of fix; 0 when the fix has no
// HDOP, or one of 0 (a receiver's "not known").
DWORD FixUncertaintyCm(const GPS_POSITION& fix);
