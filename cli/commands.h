// The words of kivlode-cli.exe. Each returns the process's exit code.
#pragma once

#include <windows.h>

// Exit codes shared by the words.
inline constexpr int EXIT_UNUSABLE_SETTING = 2;
inline constexpr int EXIT_NOTHING = 3;  // no record, no fix in time
inline constexpr int EXIT_STORE_REFUSED = 4;
inline constexpr int EXIT_DAMAGED_RECORD = 5;
inline constexpr int EXIT_RECORD_BUSY = 6;  // another process holds the record's lock
inline constexpr int EXIT_USAGE = 64;
// What a shell reports for a program ended by SIGPIPE: the reader of
// status --watch has gone.
inline constexpr int EXIT_READER_GONE = 141;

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

// kivlode undo: brings back the record the last store replaced, once.
int RunUndo();

// kivlode-cli source: the GPS source setting in force and where it came
// from, a line each; when it cannot be used, a third line says why, and the
// exit code is 2.
int RunSourceCommand();
