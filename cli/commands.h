// The words of kivlode-cli.exe. Each returns the process's exit code.
#pragma once

#include "cli/exit_codes.h"
#include "cli/record_limit.h"

#include <windows.h>

// kivlode where [--json | --gpx]: the recorded place, as text, as JSON or
// as a GPX document; run on its own, with the record's time limit.
enum class PlaceForm { Text, Json, Gpx };
int RunWhere(PlaceForm form);

// kivlode-cli where --clear-limit: ends the time limit and its reminder
// task; 0, or 1 when the registry or the Task Scheduler refused.
int RunClearLimit();

// kivlode-cli remind, the word of the limit's task: the bubble of the
// reminder, or of the limit once it is past, when the limit is still the
// recorded place's; EXIT_NOTHING when none holds.
int RunRemind();

// kivlode status [--json] [--watch [--arrive [METRES]]] [--timeout S]: a fix
// from the source and the way to the recorded place. timeoutMs bounds the
// wait for a fix, or with watch the whole watch (0: until interrupted).
// arriveMetres, with watch: the watch ends with 0 once it has arrived
// (cli/arrival.h), or with EXIT_NOTHING when its time is up first; 0: none.
int RunStatus(bool json, bool watch, DWORD timeoutMs, double arriveMetres);

// kivlode record [--for DURATION | --until HH:MM]: the save-location run,
// bubble and all, and the limit (cli/record_limit.h).
int RunRecord(const RecordLimit& limit);

// kivlode undo: brings back the record the last store replaced, once.
int RunUndo();

// kivlode-cli source: the GPS source setting in force and where it came
// from, a line each; when it cannot be used, a third line says why, and the
// exit code is 2.
int RunSourceCommand();
