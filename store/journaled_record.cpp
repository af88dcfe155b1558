#include "store/journaled_record.h"

#include "store/destination_store.h"
#include "store/record_values.h"

static constexpr wchar_t JOURNAL_SUBKEY[] = L"Journal";
static constexpr wchar_t PENDING_VALUE[] = L"Pending";

static BOOL IsPending(HKEY journal)
{
    return RegQueryValueExW(journal, PENDING_VALUE, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

static BOOL SetPending(HKEY journal)
{
    const DWORD pending = 1;
    return RegSetValueExW(journal, PENDING_VALUE, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pending),
                          sizeof(pending)) == ERROR_SUCCESS;
}

// Rolls a store that was cut short after its journal was whole forward.
// key needs KEY_SET_VALUE, journal KEY_QUERY_VALUE and KEY_SET_VALUE.
static BOOL FinishCutShortStore(HKEY key, HKEY journal)
{
    if (!IsPending(journal))
        return TRUE;
    // "Pending" follows all the values, so a journal with fewer was
    // edited by hand and holds no record to finish.
    RecordReading journaled;
    ReadRecordValues(journal, &journaled);
    if (FoundCount(journaled) == RECORD_VALUE_COUNT) {
        if (!WriteRecordValues(key, journaled.record))
            return FALSE;
        RegFlushKey(key);
    }
    return RegDeleteValueW(journal, PENDING_VALUE) == ERROR_SUCCESS;
}

// Windows puts a key on disk at RegFlushKey, so the flushes keep the order
// of the steps across a power loss; Wine's server saves the whole registry
// at once, on its own schedule, and treats them as no-ops.
static BOOL WriteThroughJournal(HKEY key, HKEY journal, const DestinationFix& record)
{
    if (!FinishCutShortStore(key, journal) || !WriteRecordValues(journal, record))
        return FALSE;
    RegFlushKey(journal);
    if (!SetPending(journal))
        return FALSE;
    RegFlushKey(journal);
    if (!WriteRecordValues(key, record))
        return FALSE;
    RegFlushKey(key);
    RegDeleteValueW(journal, PENDING_VALUE);
    return TRUE;
}

BOOL StoreRecordUnder(HKEY root, const DestinationFix& record)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, DESTINATION_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    HKEY journal = nullptr;
    BOOL stored = FALSE;
    if (RegCreateKeyExW(key, JOURNAL_SUBKEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &journal, nullptr) == ERROR_SUCCESS) {
        stored = WriteThroughJournal(key, journal, record);
        RegCloseKey(journal);
    }
    RegCloseKey(key);
    return stored;
}

// A load asks for write rights only when there is a store to finish, and
// gets on without them: the journal then holds the record.
static void TryToFinishCutShortStore(HKEY root)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    HKEY journal = nullptr;
    if (RegOpenKeyExW(key, JOURNAL_SUBKEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &journal) == ERROR_SUCCESS) {
        FinishCutShortStore(key, journal);
        RegCloseKey(journal);
    }
    RegCloseKey(key);
}

void LoadRecordFrom(HKEY root, RecordReading* reading)
{
    *reading = RecordReading{};
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    HKEY journal = nullptr;
    if (RegOpenKeyExW(key, JOURNAL_SUBKEY, 0, KEY_QUERY_VALUE, &journal) != ERROR_SUCCESS)
        journal = nullptr;
    if (journal != nullptr && IsPending(journal))
        TryToFinishCutShortStore(root);

    // Still pending: the key may hold part of the journal's record, and
    // the journal holds all of it.
    RecordReading journaled{};
    if (journal != nullptr && IsPending(journal))
        ReadRecordValues(journal, &journaled);
    if (FoundCount(journaled) == RECORD_VALUE_COUNT)
        *reading = journaled;
    else
        ReadRecordValues(key, reading);

    if (journal != nullptr)
        RegCloseKey(journal);
    RegCloseKey(key);
}
