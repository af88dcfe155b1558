// The destination record under one registry root, kept whole when a
// process is killed in the middle of a store.
//
// Eight values, and the order of store and uncertainty beside them, cannot be replaced in
// one registry call. So a store first writes the new record into the subkey
// "Journal", then sets the journal's value "Pending", then writes the key's
// values, and deletes "Pending" last. A store cut short before "Pending"
// was set has not touched the key, which still holds the previous record
// whole. One cut short after it has left the new record whole in the
// journal: the next store or load copies it into the key (rolls the store
// forward) before anything else, and a load that may not write reads it
// from the journal.
// The record a store replaces goes the same way, from the journal's subkey
// "Previous" into the key's "Previous", in the same step: a kill at any
// point leaves the record and the one it replaced each whole, and undo
// brings back the latter.
// A marked journal that is not a whole record (edited by hand, damaged on
// disk) is never copied: it is reported, and the key keeps its record.
// The journal stays between stores and only "Pending" is deleted, so a
// store needs no right beyond creating keys and setting values.
//
// Callers hold the record lock, which keeps live processes apart.
#pragma once

#include <windows.h>

#include "gps/destination_fix.h"
#include "store/record_snapshot.h"
#include "store/record_values.h"

// What a store does with the whole record it replaces: keeps it in
// "Previous" for undo, or, when the store is the undo, keeps nothing.
enum class ReplacedRecord { KeptForUndo, Dropped };

// The key's values and its "Previous" as a store found them.
struct RecordsBefore {
    RecordSnapshot record;
    RecordSnapshot previous;
};

// TRUE when the whole record, with its order of store and its uncertainty
// (record_values.h), reached the key under root. before gets what the store
// replaced (a store cut short finished first).
BOOL StoreRecordUnder(HKEY root, const DestinationFix& record, ULONGLONG storeOrder, DWORD uncertaintyCm,
                      ReplacedRecord replaced, RecordsBefore* before);

// Puts before back into the key under root and its "Previous" when the key
// still holds record, the record a store could not keep; a later store's
// record stays. TRUE when the key holds no part of record any more.
BOOL PutBackRecordUnder(HKEY root, const DestinationFix& record, const RecordsBefore& before);

// What the key under root holds of the record, finishing a store cut short
// first; nothing found when there is no key to read.
void LoadRecordFrom(HKEY root, RecordReading* reading);

// What the key's "Previous" under root holds, and the order of the store
// that replaced it there (0: none). Read after LoadRecordFrom, which
// finishes a store cut short.
void LoadPreviousFrom(HKEY root, RecordReading* previous, ULONGLONG* replacedBy);
