// When status --watch --arrive has arrived: the first time the way to the
// recorded place is metres or less after it has been more than twice that,
// so that a watch started at the place, or a fix that strays across the
// line and back, does not end it.
#pragma once

struct ArrivalWatch {
    double metres;
    bool beenFar;  // the way has been more than twice metres
};

ArrivalWatch StartArrivalWatch(double metres);

// Takes the way of the next fix; true the first time it has arrived.
bool Arrived(ArrivalWatch* watch, double wayMetres);
