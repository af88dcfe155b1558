/*
 * Replays sequences of signals into the departure counter and checks how many departures it
 * reports. Departures turns each step of a sequence into one call, in order, and adds up what the
 * calls that end a wait return. The table pairs sequences with their expected totals, and the
 * parameterised test runs one row per case.
 */
#include "car/departure.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using kivlode::car::Departure;

// The default adapter of a step, so a row names an adapter only when the signal comes from the
// other one.
constexpr const char* kHci0 = "/org/bluez/hci0";
constexpr const char* kHci1 = "/org/bluez/hci1";

// One signal, or the wait's end ('W'), which counts a departure when it
// finds the car gone.
struct Step {
    char kind;  // D disconnected, C connected, R removed, P powered, O powered off, X adapter removed,
                // S asleep, A awake, T settled after waking, W the wait ended
    const char* adapter = kHci0;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    int departures;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

int Departures(const std::vector<Step>& steps)
{
    // A new object for every sequence, so no powered-off adapter or sleep carries over into the
    // next row.
    Departure departure;
    int departures = 0;
    for (const Step& step : steps) {
        switch (step.kind) {
        case 'D':
            departure.Disconnected(step.adapter);
            break;
        case 'C':
            departure.Connected();
            break;
        case 'R':
            departure.Removed();
            break;
        case 'P':
            departure.AdapterPowered(step.adapter, true);
            break;
        case 'O':
            departure.AdapterPowered(step.adapter, false);
            break;
        case 'X':
            departure.AdapterRemoved(step.adapter);
            break;
        case 'S':
            departure.Sleeping(true);
            break;
        case 'A':
            departure.Sleeping(false);
            break;
        case 'T':
            departure.Settled();
            break;
        case 'W':
            // The result counts as 1 or 0: D, W, W adds 1 and then 0, while D, W, C, D, W adds 1
            // twice.
            departures += departure.WaitEnded();
            break;
        }
    }
    return departures;
}

const Case kCases[] = {
    {"a disconnect that lasts", {{'D'}, {'W'}}, 1},
    {"the wait ends once for one disconnect", {{'D'}, {'W'}, {'W'}}, 1},
    {"a reconnect within the wait", {{'D'}, {'C'}, {'W'}}, 0},
    {"a reconnect, then a disconnect that lasts", {{'D'}, {'C'}, {'D'}, {'W'}}, 1},
    {"its adapter powered off after the disconnect", {{'D'}, {'O'}, {'W'}}, 0},
    {"its adapter powered off before the disconnect", {{'O'}, {'D'}, {'W'}}, 0},
    {"its adapter powered on again", {{'O'}, {'P'}, {'D'}, {'W'}}, 1},
    {"another adapter powered off", {{'D'}, {'O', kHci1}, {'W'}}, 1},
    {"a disconnect on an adapter that is on, beside one that is off", {{'O', kHci1}, {'D'}, {'W'}}, 1},
    {"its adapter removed", {{'D'}, {'X'}, {'W'}}, 0},
    {"an adapter removed and put back", {{'O'}, {'X'}, {'D'}, {'W'}}, 1},
    {"a suspend after the disconnect", {{'D'}, {'S'}, {'W'}}, 0},
    {"a disconnect while the machine sleeps", {{'S'}, {'D'}, {'W'}}, 0},
    {"a disconnect just after the machine woke", {{'S'}, {'A'}, {'D'}, {'W'}}, 0},
    {"a disconnect once the machine has settled", {{'S'}, {'A'}, {'T'}, {'D'}, {'W'}}, 1},
    {"an awake signal without a sleep before it", {{'A'}, {'D'}, {'W'}}, 1},
    {"the device removed", {{'D'}, {'R'}, {'W'}}, 0},
    {"a wait with no disconnect", {{'W'}}, 0},
    {"two departures", {{'D'}, {'W'}, {'C'}, {'D'}, {'W'}}, 2},
};

class DepartureTest : public testing::TestWithParam<Case> {};

TEST_P(DepartureTest, CountsTheCarLeavingOnly)
{
    // The suite has no name generator, so the test names end in an index; the streamed name tells
    // which row failed.
    EXPECT_EQ(Departures(GetParam().steps), GetParam().departures) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Signals, DepartureTest, testing::ValuesIn(kCases));

}  // namespace
