// The eight values of one key, its order of store, its uncertainty and its
// ReplacedBy exactly as they stand, whatever their form, so that a record
// that could not be kept on disk is replaced by the one it replaced, damaged
// or not, and no value of it is lost or invented.
#pragma once

#include <windows.h>

#include <vector>

#include "store/record_values.h"

struct RecordSnapshot {
    struct Value {
        bool present;
        DWORD type;
        std::vector<BYTE> data;
    };
    // RECORD_VALUES' names, then STORE_ORDER_VALUE, UNCERTAINTY_VALUE and
    // REPLACED_BY_VALUE.
    Value values[RECORD_VALUE_COUNT + 3];
};

inline constexpr size_t SNAPSHOT_REPLACED_BY = RECORD_VALUE_COUNT + 2;

// What the key holds under each of the eleven names. Needs KEY_QUERY_VALUE.
void TakeRecordSnapshot(HKEY key, RecordSnapshot* snapshot);

// Sets each value the snapshot holds and deletes each it does not; TRUE
// when every one was put back. Needs KEY_SET_VALUE.
BOOL PutBackRecordSnapshot(HKEY key, const RecordSnapshot& snapshot);
