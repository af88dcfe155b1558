#include "store/record_values.h"

#include <cstring>

#include "platform/shell/shell.h"

// The record's size is that of the fields the values hold: a field added
// to DestinationFix without its value here changes it.
static constexpr size_t FieldBytes()
{
    size_t bytes = 0;
    for (const RecordValue& value : RECORD_VALUES)
        bytes += value.type == REG_DWORD ? sizeof(uint32_t) : sizeof(double);
    return bytes;
}

// Each value holds one field, of the kind its type says, and no two hold
// the same one.
static constexpr bool EachFieldOnce()
{
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        const bool time = value.type == REG_DWORD;
        if (time != (value.time != nullptr) || time == (value.degrees != nullptr))
            return false;
        for (size_t j = i + 1; j < RECORD_VALUE_COUNT; ++j) {
            const RecordValue& other = RECORD_VALUES[j];
            if ((time && value.time == other.time) || (!time && value.degrees == other.degrees))
                return false;
        }
    }
    return true;
}

// A field added to the record is stored only once it has its value here.
static_assert(sizeof(DestinationFix) == FieldBytes(), "every field of DestinationFix needs its RECORD_VALUES entry");
static_assert(EachFieldOnce(), "each RECORD_VALUES entry holds one field of DestinationFix, of its type");

static BOOL SetTimeValue(HKEY key, LPCWSTR name, uint32_t field)
{
    const DWORD value = field;
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

static BOOL SetDegrees(HKEY key, LPCWSTR name, double degrees)
{
    return RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&degrees), sizeof(degrees)) ==
           ERROR_SUCCESS;
}

// The field keeps its value unless the shell reads a REG_DWORD.
static bool LoadTimeValue(HKEY key, LPCWSTR name, uint32_t* field)
{
    DWORD value = *field;
    if (FAILED(RegistryGetDWORD(key, nullptr, name, &value)))
        return false;
    *field = value;
    return true;
}

// Only a value of exactly a double's 8 bytes, stored as binary, is a
// position: anything shorter, longer or of another type leaves the field
// as it was rather than filling it with part of a number.
static bool LoadDegrees(HKEY key, LPCWSTR name, double* field)
{
    BYTE bytes[sizeof(double)];
    DWORD type = REG_NONE;
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_BINARY || size != sizeof(bytes))
        return false;
    std::memcpy(field, bytes, sizeof(bytes));
    return true;
}

BOOL WriteRecordValues(HKEY key, const DestinationFix& record)
{
    BOOL written = TRUE;
    for (const RecordValue& value : RECORD_VALUES) {
        if (value.type == REG_DWORD)
            written &= SetTimeValue(key, value.name, record.*value.time);
        else
            written &= SetDegrees(key, value.name, record.*value.degrees);
    }
    return written;
}

BOOL WriteStoreOrder(HKEY key, ULONGLONG storeOrder)
{
    if (storeOrder == 0) {
        const LSTATUS deleted = RegDeleteValueW(key, STORE_ORDER_VALUE);
        return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
    return RegSetValueExW(key, STORE_ORDER_VALUE, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&storeOrder),
                          sizeof(storeOrder)) == ERROR_SUCCESS;
}

BOOL WriteUncertainty(HKEY key, DWORD uncertaintyCm)
{
    if (uncertaintyCm == 0) {
        const LSTATUS deleted = RegDeleteValueW(key, UNCERTAINTY_VALUE);
        return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
    }
    return SetTimeValue(key, UNCERTAINTY_VALUE, uncertaintyCm);
}

static ULONGLONG LoadOrder(HKEY key, LPCWSTR name)
{
    ULONGLONG order = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(order);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&order), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof(order))
        return 0;
    return order;
}

void ReadRecordValues(HKEY key, RecordReading* reading)
{
    *reading = RecordReading{};
    DestinationFix& record = reading->record;
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        if (value.type == REG_DWORD)
            reading->found[i] = LoadTimeValue(key, value.name, &(record.*value.time));
        else
            reading->found[i] = LoadDegrees(key, value.name, &(record.*value.degrees));
    }
    reading->storeOrder = LoadOrder(key, STORE_ORDER_VALUE);
    uint32_t uncertaintyCm = 0;
    if (LoadTimeValue(key, UNCERTAINTY_VALUE, &uncertaintyCm))
        reading->uncertaintyCm = uncertaintyCm;
}

ULONGLONG ReadReplacedBy(HKEY key)
{
    return LoadOrder(key, REPLACED_BY_VALUE);
}

size_t FoundCount(const RecordReading& reading)
{
    size_t found = 0;
    for (bool one : reading.found)
        found += one ? 1 : 0;
    return found;
}

void TakeFoundValues(const RecordReading& reading, DestinationFix* record)
{
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        if (!reading.found[i])
            continue;
        if (value.type == REG_DWORD)
            record->*value.time = reading.record.*value.time;
        else
            record->*value.degrees = reading.record.*value.degrees;
    }
}
