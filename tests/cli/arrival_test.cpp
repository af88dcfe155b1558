// The rule that ends status --watch --arrive, over the ways of a walk.
#include "cli/arrival.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Far is beyond twice the metres, near is at most the metres. With 5 metres and the ways 3, 11, 9,
// 4, the 11 passes 10 and makes it far, 9 is not yet near, and 4 arrives at index 3.
TEST(Arrival, ArrivesOnlyNearAfterHavingBeenFar)
{
    const struct {
        const char* what;
        double metres;
        std::vector<double> ways;
        int arrivesAt;  // the index of the way that arrives; -1: none
    } cases[] = {
        {"never far, then near", 20, {35, 40, 30, 10, 5}, -1},
        {"far, then near", 20, {100, 60, 30, 15}, 3},
        {"far, then near at exactly the metres", 20, {100, 20}, 1},
        {"far, then a hair beyond the metres", 20, {100, 20.000001}, -1},
        {"exactly twice is not far", 20, {40, 10}, -1},
        {"a hair beyond twice is far", 20, {40.000001, 10}, 1},
        {"starting near, then beyond twice, then near", 20, {5, 10, 45, 19}, 3},
        {"far, near at the start's place again later", 5, {3, 11, 9, 4, 2}, 3},
    };
    for (const auto& c : cases) {
        // Having been far is remembered in the watch between calls, so each case needs its own.
        ArrivalWatch watch = StartArrivalWatch(c.metres);
        int arrived = -1;
        // Stops at the first arrival; later ways are not fed in.
        for (size_t i = 0; i < c.ways.size() && arrived < 0; ++i) {
            if (Arrived(&watch, c.ways[i]))
                arrived = static_cast<int>(i);
        }
        EXPECT_EQ(arrived, c.arrivesAt) << c.what;
    }
}

}  // namespace
