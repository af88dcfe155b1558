// The words of kivlode-cli.exe. Each returns the process's exit code.
#pragma once

#include "cli/exit_codes.h"

#include <windows.h>

// kivlode where [--json | --gpx]: the recorded place, as text, as JSON or
// as a GPX document.
enum class PlaceForm { Text, Json, Gpx };
int RunWhere(PlaceForm form);

// kivlode status [--json] [--watch] [--timeout S]: a fix from the source and
// the way to the recorded place. timeoutMs bounds the wait for a fix, or with
// watch the whole watch (0: until interrupted).
int RunStatus(bool json, bool watch, DWORD timeoutMs);

// kivlode record: the save-location run, bubble and all.
int RunRecord();

// kivlode-cli source: the GPS source setting in force and where it came
// from, a line each; when it cannot be used, a third line says why, and the
// exit code is 2.
int RunSourceCommand();
