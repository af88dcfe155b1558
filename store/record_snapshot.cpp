#include "store/record_snapshot.h"

#include <iterator>

static LPCWSTR SnapshotName(size_t i)
{
    if (i < RECORD_VALUE_COUNT)
        return RECORD_VALUES[i].name;
    constexpr LPCWSTR after[] = {STORE_ORDER_VALUE, UNCERTAINTY_VALUE, REPLACED_BY_VALUE};
    return after[i - RECORD_VALUE_COUNT];
}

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
    for (size_t i = 0; i < std::size(snapshot->values); ++i)
        TakeValue(key, SnapshotName(i), &snapshot->values[i]);
}

BOOL PutBackRecordSnapshot(HKEY key, const RecordSnapshot& snapshot)
{
    BOOL putBack = TRUE;
    for (size_t i = 0; i < std::size(snapshot.values); ++i) {
        const RecordSnapshot::Value& value = snapshot.values[i];
        LONG result;
        if (value.present) {
            result = RegSetValueExW(key, SnapshotName(i), 0, value.type, value.data.data(),
                                    static_cast<DWORD>(value.data.size()));
        } else {
            result = RegDeleteValueW(key, SnapshotName(i));
            if (result == ERROR_FILE_NOT_FOUND)
                result = ERROR_SUCCESS;
        }
        putBack &= result == ERROR_SUCCESS;
    }
    return putBack;
}
