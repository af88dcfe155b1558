#pragma once
// The launcher's own exit codes, beside the programs' (0, 1, 3, 4, 5, 6).
namespace kivlode::launcher {
inline constexpr int kExitUnusableSetting = 2;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitWineFailed = 69;
// A run ended by a signal ends as a shell reports it: 128 + the signal.
inline constexpr int kExitBySignal = 128;
}  // namespace kivlode::launcher
