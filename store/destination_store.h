// The destination record in the registry: one key, eight values.
#pragma once

#include <windows.h>

#include "platform/gpsid/gpsapi.h"
#include "store/record_values.h"

// Key of the record under HKEY_LOCAL_MACHINE, or under HKEY_CURRENT_USER
// where the machine's key may not be written; the desktop's registry calls
// refuse a subkey path that starts with a backslash.
inline constexpr wchar_t DESTINATION_KEY[] = L"Software\\Orm Instruments\\kivLODE";

// Named mutex that every process of the program holds around each read
// and each write of the record. A reader of the key's values who is not
// LoadDestination takes it too, or may see part of a store.
inline constexpr wchar_t DESTINATION_LOCK_NAME[] = L"kivLODE: Destination Record Lock";

// Records the UTC time, latitude and longitude of fix, and its uncertainty
// (FixUncertaintyCm), replacing all eight values as one: no process sees,
// and no kill in the middle leaves, part of two records. The whole record it
// replaces is kept beside it, in the same step, for UndoDestination. Stores
// under HKEY_LOCAL_MACHINE, or, when that is
// refused, under HKEY_CURRENT_USER, then puts the record on disk
// (kivlode::ce::PutRegistryOnDisk). TRUE only once every value is on disk
// under one of the two. FALSE with the last error ERROR_CANTWRITE when the
// registry refused it under both or the record's lock could not be had
// (DestinationLockProblem then says why); with the disk's error when it
// could not be put on disk, and the key then holds again what it held
// before, unless a later store has replaced it.
BOOL StoreDestination(const GPS_POSITION& fix);

// Brings back the record that the last store replaced, once: it becomes
// the record the program goes by, on disk as StoreDestination puts one,
// and there is nothing more to undo until the next store. restored gets
// it. FALSE with the last error ERROR_FILE_NOT_FOUND when there is nothing
// to undo (no store kept one, it was undone, or a version of the program
// that keeps none has stored since; a damaged one is reported);
// ERROR_CANTWRITE when the registry refused it or the lock could not be had
// (DestinationLockProblem then says why); the disk's error when it could
// not be put on disk, and nothing has changed.
BOOL UndoDestination(DestinationFix* restored);

// The record the program goes by, value by value, with a record under both
// roots the whole one, or of two whole ones the one stored last (its order
// of store, record_values.h). Nothing found: no record under either root.
// FALSE, with nothing found, when the record's lock could not be had
// (DestinationLockProblem says why).
BOOL ReadDestination(RecordReading* reading);

// Fills AppState.destination from the record ReadDestination goes by. A
// missing key or value, a value that is not in the record's form, or one
// outside its range, leaves its field as it was; a record that is not
// whole is reported, with what is wrong with it, and so is a lock that
// could not be had.
void LoadDestination();
