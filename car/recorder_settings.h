#pragma once
// What the recorder is told: the car's address on its command line, the
// rest from the environment.
#include <optional>
#include <string>
#include <string_view>

namespace kivlode::car {

inline constexpr int kDefaultAwayS = 20;
inline constexpr int kMostAwayS = 3600;
// After a resume: longer than BlueZ takes to see a link lost in the sleep
// (its supervision time-out, up to 40 s).
inline constexpr int kWakeSettlesS = 60;

// KIVLODE_CAR_AWAY: whole seconds, 1 to 3600, the default when unset;
// nothing when it is something else.
std::optional<int> AwaySeconds(std::string_view text);

// The kivlode whose record and undo it runs: KIVLODE_COMMAND, else the
// launcher installed beside it or built beside it, else kivlode on the PATH.
std::string KivlodeCommand();

}  // namespace kivlode::car
