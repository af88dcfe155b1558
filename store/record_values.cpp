#include "store/record_values.h"

#include <cstring>

#include "platform/shell/shell.h"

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
static int LoadTimeValue(HKEY key, LPCWSTR name, uint32_t* field)
{
    DWORD value = *field;
    if (FAILED(RegistryGetDWORD(key, nullptr, name, &value)))
        return 0;
    *field = value;
    return 1;
}

// Only a value of exactly a double's 8 bytes, stored as binary, is a
// position: anything shorter, longer or of another type leaves the field
// as it was rather than filling it with part of a number.
static int LoadDegrees(HKEY key, LPCWSTR name, double* field)
{
    BYTE bytes[sizeof(double)];
    DWORD type = REG_NONE;
    DWORD size = sizeof(bytes);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
        return 0;
    if (type != REG_BINARY || size != sizeof(bytes))
        return 0;
    std::memcpy(field, bytes, sizeof(bytes));
    return 1;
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

size_t ReadRecordValues(HKEY key, DestinationFix* record)
{
    size_t read = 0;
    for (const RecordValue& value : RECORD_VALUES) {
        if (value.type == REG_DWORD)
            read += LoadTimeValue(key, value.name, &(record->*value.time));
        else
            read += LoadDegrees(key, value.name, &(record->*value.degrees));
    }
    return read;
}
