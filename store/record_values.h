// The eight values of one destination record in one open registry key.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "gps/destination_fix.h"

// One stored value: its name, its registry type and the field it holds. A
// REG_DWORD holds a time field, a REG_BINARY the 8 bytes of a double in
// degrees. lowest and highest bound the value of a record a fix made.
struct RecordValue {
    const wchar_t* name;
    DWORD type;
    uint32_t DestinationFix::*time;   // REG_DWORD only
    double DestinationFix::*degrees;  // REG_BINARY only
    double lowest;
    double highest;
};

// In the order a store writes them. The years are those SYSTEMTIME holds.
inline constexpr RecordValue RECORD_VALUES[] = {
    {L"TimeYear", REG_DWORD, &DestinationFix::year, nullptr, 1601, 30827},
    {L"TimeMonth", REG_DWORD, &DestinationFix::month, nullptr, 1, 12},
    {L"TimeDay", REG_DWORD, &DestinationFix::day, nullptr, 1, 31},
    {L"TimeHour", REG_DWORD, &DestinationFix::hour, nullptr, 0, 23},
    {L"TimeMin", REG_DWORD, &DestinationFix::minute, nullptr, 0, 59},
    {L"TimeSec", REG_DWORD, &DestinationFix::second, nullptr, 0, 59},
    {L"lat", REG_BINARY, nullptr, &DestinationFix::latitude, -90, 90},
    {L"long", REG_BINARY, nullptr, &DestinationFix::longitude, -180, 180},
};

inline constexpr size_t RECORD_VALUE_COUNT = std::size(RECORD_VALUES);

// Beside the eight values, a REG_QWORD: the record's place in the order of
// stores, one more than any record under either root held when it was
// stored. Of two records the one stored last wins, whatever its fix's date.
// A record stored by an older version of the program has none.
inline constexpr wchar_t STORE_ORDER_VALUE[] = L"StoreOrder";

// Beside them too, a REG_DWORD: the fix's horizontal uncertainty in whole
// centimetres (FixUncertaintyCm), which the place's geo: URI gives. None when
// the fix gave no HDOP, and in a record of an older version, which ignores it.
inline constexpr wchar_t UNCERTAINTY_VALUE[] = L"UncertaintyCm";

// In the subkey that keeps a replaced record for undo, a REG_QWORD: the
// order of the store that replaced it. A store by a version of the program
// that keeps no replaced record gives the key another order, and so leaves
// nothing to undo.
inline constexpr wchar_t REPLACED_BY_VALUE[] = L"ReplacedBy";

// Writes all eight values in their stored form; TRUE when every one was
// written. Needs KEY_SET_VALUE.
BOOL WriteRecordValues(HKEY key, const DestinationFix& record);

// Writes the record's order of store; 0 deletes the value, so that a record
// without one never takes over the order of the record it replaces.
BOOL WriteStoreOrder(HKEY key, ULONGLONG storeOrder);

// Writes the fix's uncertainty; 0 deletes the value, so that a record without
// one never shows the uncertainty of the record it replaces.
BOOL WriteUncertainty(HKEY key, DWORD uncertaintyCm);

// What one key holds of the record, value by value: found[i] tells whether
// RECORD_VALUES[i] is there in its form, and record holds the values found
// (zero where none was).
struct RecordReading {
    DestinationFix record;
    bool found[RECORD_VALUE_COUNT];
    ULONGLONG storeOrder;  // 0: none there, or not an 8-byte REG_QWORD
    DWORD uncertaintyCm;   // 0: none there, or not a REG_DWORD
};

// Reads each of the eight values that is in the record's form, the order
// of store and the uncertainty. Needs KEY_QUERY_VALUE.
void ReadRecordValues(HKEY key, RecordReading* reading);

// The key's ReplacedBy; 0 when there is none, or not an 8-byte REG_QWORD.
ULONGLONG ReadReplacedBy(HKEY key);

size_t FoundCount(const RecordReading& reading);

// The values found, into record; its other fields stay as they were.
void TakeFoundValues(const RecordReading& reading, DestinationFix* record);
