// A plain, literal transcription of the inverse solution, kept apart from
// the solver so that any rearrangement made there for speed can be checked
// bit for bit. It also reports how the iteration went.
#pragma once

#include "geodesy/geodesic.h"

namespace kivlode_test {

struct IterationTrace {
    int passes;               // passes run
    double lambdaChange[20];  // |lambda - previous lambda| after each pass
};

GeodesicResult ReferenceInverse(double lat1, double lon1, double lat2, double lon2, IterationTrace* trace);

}  // namespace kivlode_test
