#include "store/record_snapshot.h"

static void TakeValue(HKEY key, LPCWSTR name, RecordSnapshot::Value* value)
{
    *value = RecordSnapshot::Value{};
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &value->type, nullptr, &size) != ERROR_SUCCESS)
        return;
    value->data.resize(size);
    value->present = RegQueryValueExW(key, name, nullptr, &value->type, value->data.data(), &size) == ERROR_SUCCESS;
    value->data.resize(size);
}

void TakeRecordSnapshot(HKEY key, RecordSnapshot* snapshot)
{
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i)
        TakeValue(key, RECORD_VALUES[i].name, &snapshot->values[i]);
}

BOOL PutBackRecordSnapshot(HKEY key, const RecordSnapshot& snapshot)
{
    BOOL putBack = TRUE;
    for (size_t i = 0; i < RECORD_VALUE_COUNT; ++i) {
        const RecordSnapshot::Value& value = snapshot.values[i];
        LONG result;
        if (value.present) {
            result = RegSetValueExW(key, RECORD_VALUES[i].name, 0, value.type, value.data.data(),
                                    static_cast<DWORD>(value.data.size()));
        } else {
            result = RegDeleteValueW(key, RECORD_VALUES[i].name);
            if (result == ERROR_FILE_NOT_FOUND)
                result = ERROR_SUCCESS;
        }
        putBack &= result == ERROR_SUCCESS;
    }
    return putBack;
}
