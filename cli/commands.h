// The words of kivlode-cli.exe. Each returns the process's exit code.
#pragma once

#include <windows.h>

// Exit codes shared by the words.
inline constexpr int EXIT_UNUSABLE_SETTING = 2;
inline constexpr int EXIT_NOTHING = 3;  // no record, no fix in time
inline constexpr int EXIT_STORE_REFUSED = 4;
inline constexpr int EXIT_DAMAGED_RECORD = 5;
inline constexpr int EXIT_USAGE = 64;

// kivlode where [--json]: the recorded place.
int RunWhere(bool json);

// kivlode status [--json] [--watch] [--timeout S]: a fix from the source and
// the way to the recorded place. timeoutMs bounds the wait for a fix, or with
// watch the whole watch (0: until interrupted).
int RunStatus(bool json, bool watch, DWORD timeoutMs);

// kivlode record: the save-location run, bubble and all.
int RunRecord();
