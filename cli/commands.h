// The words of kivlode-cli.exe. Each returns the process's exit code.
#pragma once

#include "cli/exit_codes.h"

#include <windows.h>

// kivlode where [--json | --gpx]: the recorded place, as text, as JSON or
// as a GPX document.
enum class PlaceForm { Text, Json, Gpx };
int RunWhere(PlaceForm form);

// kivlode status [--json] [--watch [--arrive [METRES]]] [--timeout S]: a fix
// from the source and the way to the recorded place. timeoutMs bounds the
// wait for a fix, or with watch the whole watch (0: until interrupted).
// arriveMetres, with watch: the watch ends with 0 once it has arrived
// (cli/arrival.h), or with EXIT_NOTHING when its time is up first; 0: none.
int RunStatus(bool json, bool watch, DWORD timeoutMs, double arriveMetres);

// kivlode record: the save-location run, bubble and all.
int RunRecord();

// kivlode undo: brings back the record the last store replaced, once.
int RunUndo();

// kivlode-cli source: the GPS source setting in force and where it came
// from, a line each; when it cannot be used, a third line says why, and the
// exit code is 2.
int RunSourceCommand();
