/*
 * Remembers between fixes whether the way has been long enough: with 20 metres, 41 sets beenFar,
 * 30 changes nothing and 20 arrives.
 */
#include "cli/arrival.h"

ArrivalWatch StartArrivalWatch(double metres)
{
    return {metres, false};
}

bool Arrived(ArrivalWatch* watch, double wayMetres)
{
    if (wayMetres > 2 * watch->metres) {
        watch->beenFar = true;
        return false;
    }
    return watch->beenFar && wayMetres <= watch->metres;
}
