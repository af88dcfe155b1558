#include "store/journaled_record.h"

#include <string>
#include <vector>

#include "platform/ce/report.h"
#include "store/destination_store.h"
#include "store/record_check.h"
#include "store/record_values.h"

static constexpr wchar_t JOURNAL_SUBKEY[] = L"Journal";
static constexpr wchar_t PENDING_VALUE[] = L"Pending";
static constexpr wchar_t PREVIOUS_SUBKEY[] = L"Previous";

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

// "Pending" follows a whole record, so a marked journal without one was
// edited by hand or damaged on disk: it is never rolled forward, since that
// would replace the key's record with it.
static void ReportDamagedJournal(HKEY root, const RecordReading& journaled)
{
    const std::wstring rootName = root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
    kivlode::ce::ReportProblem(L"store", L"the journal " + rootName + L"\\" + DESTINATION_KEY + L"\\" + JOURNAL_SUBKEY +
                                             L" holds no whole record (" + RecordProblems(journaled) +
                                             L"); it was dropped, not rolled forward over the record");
}

// The subkey "Previous" of parent, made when it is not there. Needs
// KEY_CREATE_SUB_KEY on parent.
static HKEY OpenPrevious(HKEY parent, REGSAM access)
{
    HKEY previous = nullptr;
    if (RegCreateKeyExW(parent, PREVIOUS_SUBKEY, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &previous,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return previous;
}

static void TakePreviousSnapshot(HKEY parent, RecordSnapshot* snapshot)
{
    *snapshot = RecordSnapshot{};
    HKEY previous = nullptr;
    if (RegOpenKeyExW(parent, PREVIOUS_SUBKEY, 0, KEY_QUERY_VALUE, &previous) != ERROR_SUCCESS)
        return;
    TakeRecordSnapshot(previous, snapshot);
    RegCloseKey(previous);
}

static BOOL PutPrevious(HKEY parent, const RecordSnapshot& snapshot)
{
    HKEY previous = OpenPrevious(parent, KEY_SET_VALUE);
    if (previous == nullptr)
        return FALSE;
    const BOOL put = PutBackRecordSnapshot(previous, snapshot);
    RegCloseKey(previous);
    return put;
}

// The journal's "Previous" belongs to its record only when it names that
// record's store: one left by an earlier store, under a journal that a
// version of the program without it rewrote, keeps nothing for undo.
static RecordSnapshot JournaledPrevious(HKEY journal, ULONGLONG storeOrder)
{
    RecordSnapshot previous;
    TakePreviousSnapshot(journal, &previous);
    const RecordSnapshot::Value& replacedBy = previous.values[SNAPSHOT_REPLACED_BY];
    const BYTE* order = reinterpret_cast<const BYTE*>(&storeOrder);
    const bool ours = replacedBy.present && replacedBy.type == REG_QWORD &&
                      replacedBy.data == std::vector<BYTE>(order, order + sizeof(storeOrder));
    return ours ? previous : RecordSnapshot{};
}

// Rolls a store that was cut short after its journal was whole forward.
// key and journal need KEY_QUERY_VALUE, KEY_SET_VALUE and KEY_CREATE_SUB_KEY.
static BOOL FinishCutShortStore(HKEY root, HKEY key, HKEY journal)
{
    if (!IsPending(journal))
        return TRUE;
    RecordReading journaled;
    ReadRecordValues(journal, &journaled);
    if (IsWholeRecord(journaled)) {
        const RecordSnapshot previous = JournaledPrevious(journal, journaled.storeOrder);
        if (!WriteRecordValues(key, journaled.record) || !WriteStoreOrder(key, journaled.storeOrder) ||
            !WriteUncertainty(key, journaled.uncertaintyCm) || !PutPrevious(key, previous))
            return FALSE;
        RegFlushKey(key);
    } else {
        ReportDamagedJournal(root, journaled);
    }
    return RegDeleteValueW(journal, PENDING_VALUE) == ERROR_SUCCESS;
}

// Windows puts a key on disk at RegFlushKey, so the flushes keep the order
// of the steps across a power loss; Wine's server saves the whole registry
// at once, on its own schedule, and treats them as no-ops.
// What "Previous" holds after the store of storeOrder: the key's record
// when it is whole and kept, nothing otherwise; and the store's order.
static RecordSnapshot PreviousToKeep(HKEY key, const RecordSnapshot& replaced, ReplacedRecord rule,
                                     ULONGLONG storeOrder)
{
    RecordSnapshot previous{};
    RecordReading now;
    ReadRecordValues(key, &now);
    if (rule == ReplacedRecord::KeptForUndo && IsWholeRecord(now))
        previous = replaced;
    const BYTE* order = reinterpret_cast<const BYTE*>(&storeOrder);
    previous.values[SNAPSHOT_REPLACED_BY] = {true, REG_QWORD, {order, order + sizeof(storeOrder)}};
    return previous;
}

static BOOL WriteThroughJournal(HKEY root, HKEY key, HKEY journal, const DestinationFix& record, ULONGLONG storeOrder,
                                DWORD uncertaintyCm, ReplacedRecord replaced, RecordsBefore* before)
{
    if (!FinishCutShortStore(root, key, journal))
        return FALSE;
    TakeRecordSnapshot(key, &before->record);
    TakePreviousSnapshot(key, &before->previous);
    const RecordSnapshot previous = PreviousToKeep(key, before->record, replaced, storeOrder);
    if (!WriteRecordValues(journal, record) || !WriteStoreOrder(journal, storeOrder) ||
        !WriteUncertainty(journal, uncertaintyCm) || !PutPrevious(journal, previous))
        return FALSE;
    RegFlushKey(journal);
    if (!SetPending(journal))
        return FALSE;
    RegFlushKey(journal);
    if (!WriteRecordValues(key, record) || !WriteStoreOrder(key, storeOrder) || !WriteUncertainty(key, uncertaintyCm) ||
        !PutPrevious(key, previous))
        return FALSE;
    RegFlushKey(key);
    RegDeleteValueW(journal, PENDING_VALUE);
    return TRUE;
}

BOOL StoreRecordUnder(HKEY root, const DestinationFix& record, ULONGLONG storeOrder, DWORD uncertaintyCm,
                      ReplacedRecord replaced, RecordsBefore* before)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, DESTINATION_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    HKEY journal = nullptr;
    BOOL stored = FALSE;
    if (RegCreateKeyExW(key, JOURNAL_SUBKEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &journal,
                        nullptr) == ERROR_SUCCESS) {
        stored = WriteThroughJournal(root, key, journal, record, storeOrder, uncertaintyCm, replaced, before);
        RegCloseKey(journal);
    }
    RegCloseKey(key);
    return stored;
}

BOOL PutBackRecordUnder(HKEY root, const DestinationFix& record, const RecordsBefore& before)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return FALSE;
    RecordReading now;
    ReadRecordValues(key, &now);
    const bool stillThisRecord = IsWholeRecord(now) && now.record == record;
    const BOOL putBack =
        !stillThisRecord || (PutBackRecordSnapshot(key, before.record) && PutPrevious(key, before.previous));
    RegCloseKey(key);
    return putBack;
}

// A load asks for write rights only when there is a store to finish, and
// gets on without them: a whole journal then holds the record. TRUE when
// it had the rights, and so has judged the journal.
static BOOL TryToFinishCutShortStore(HKEY root)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    HKEY journal = nullptr;
    const BOOL mayWrite =
        RegOpenKeyExW(key, JOURNAL_SUBKEY, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &journal) == ERROR_SUCCESS;
    if (mayWrite) {
        FinishCutShortStore(root, key, journal);
        RegCloseKey(journal);
    }
    RegCloseKey(key);
    return mayWrite;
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
    const BOOL judged = journal != nullptr && IsPending(journal) && TryToFinishCutShortStore(root);

    // Still pending: the key may hold part of a whole journal's record, and
    // the journal holds all of it.
    RecordReading journaled{};
    if (journal != nullptr && IsPending(journal)) {
        ReadRecordValues(journal, &journaled);
        if (!IsWholeRecord(journaled) && !judged)
            ReportDamagedJournal(root, journaled);
    }
    if (IsWholeRecord(journaled))
        *reading = journaled;
    else
        ReadRecordValues(key, reading);

    if (journal != nullptr)
        RegCloseKey(journal);
    RegCloseKey(key);
}

void LoadPreviousFrom(HKEY root, RecordReading* previous, ULONGLONG* replacedBy)
{
    *previous = RecordReading{};
    *replacedBy = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, DESTINATION_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    HKEY kept = nullptr;
    if (RegOpenKeyExW(key, PREVIOUS_SUBKEY, 0, KEY_QUERY_VALUE, &kept) == ERROR_SUCCESS) {
        ReadRecordValues(kept, previous);
        *replacedBy = ReadReplacedBy(kept);
        RegCloseKey(kept);
    }
    RegCloseKey(key);
}
