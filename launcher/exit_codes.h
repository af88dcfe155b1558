#pragma once
// The launcher's exit codes: the programs' own, which it passes on, and
// those of a run that did not get as far.
#include "cli/exit_codes.h"

namespace kivlode::launcher {
inline constexpr int kExitUnusableSetting = EXIT_UNUSABLE_SETTING;
inline constexpr int kExitUsage = EXIT_USAGE;
inline constexpr int kExitWineFailed = 69;
// A run ended by a signal ends as a shell reports it: 128 + the signal.
inline constexpr int kExitBySignal = 128;
}  // namespace kivlode::launcher
