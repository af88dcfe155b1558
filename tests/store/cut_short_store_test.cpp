// A store cut short at each of its steps, the state arranged by hand, and
// the lock that keeps live processes apart.
#include <gtest/gtest.h>

#include <windows.h>

#include <limits>
#include <sstream>
#include <string>

#include "gps/app_state.h"
#include "store/destination_store.h"
#include "tests/store/lock_holder.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using CutShortStore = RecordTest;
using RecordLock = RecordTest;

constexpr DestinationFix kOld = {2026, 3, 1, 10, 0, 0, 10.5, 20.5};
constexpr DestinationFix kNew = {2027, 4, 2, 11, 5, 30, -11.25, -21.75};
constexpr DestinationFix kThird = {2028, 5, 3, 12, 6, 31, 12.125, 22.875};

// Where a store was when it was killed: how many of the new record's values
// it had put in the journal, whether it had marked the journal whole
// ("Pending"), and how many it had put in the key after that. A store of
// this version also puts the record it replaces, with its order, into the
// journal's "Previous" before the mark, and into the key's after the
// values; an older one keeps no order and no previous record.
struct CutShort {
    const char* what;
    int journalValues;
    bool pending;
    int keyValues;
    DestinationFix survivor;
    bool thisVersion;
    bool keyPreviousWritten;
    const DestinationFix* undone;  // what an undo then brings back; null: nothing
};

const CutShort kCutShortCases[] = {
    {"a record from before there was a journal", 0, false, 0, kOld, false, false, nullptr},
    {"journal partly written", 3, false, 0, kOld, false, false, nullptr},
    {"journal whole, not yet marked", 8, false, 0, kOld, false, false, nullptr},
    {"marked, key not yet touched", 8, true, 0, kNew, false, false, nullptr},
    {"marked, key partly rewritten", 8, true, 5, kNew, false, false, nullptr},
    {"marked, key rewritten, mark not yet deleted", 8, true, 8, kNew, false, false, nullptr},
    // The mark follows all eight values: a marked journal with fewer was
    // edited by hand and holds no record.
    {"marked journal missing values", 5, true, 0, kOld, false, false, nullptr},
    {"this version: journal and its previous whole, not yet marked", 8, false, 0, kOld, true, false, nullptr},
    {"this version: marked, key not yet touched", 8, true, 0, kNew, true, false, &kOld},
    {"this version: marked, key partly rewritten", 8, true, 5, kNew, true, false, &kOld},
    {"this version: marked, key rewritten, its previous not yet", 8, true, 8, kNew, true, false, &kOld},
    {"this version: marked, key and its previous rewritten", 8, true, 8, kNew, true, true, &kOld},
};

void WriteOrder(const wchar_t* path, const wchar_t* name, ULONGLONG order)
{
    WriteRaw(HKEY_LOCAL_MACHINE, path, name, REG_QWORD, &order, sizeof(order));
}

// kOld was stored first, with order 1 and nothing before it; the store of
// kNew has order 2.
void Arrange(const CutShort& c)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kOld);
    if (c.thisVersion)
        WriteOrder(kKeyPath, L"StoreOrder", 1);
    if (c.journalValues > 0)
        WriteRecord(HKEY_LOCAL_MACHINE, kJournalPath, kNew, c.journalValues);
    if (c.thisVersion) {
        WriteOrder(kJournalPath, L"StoreOrder", 2);
        WriteRecord(HKEY_LOCAL_MACHINE, kJournalPreviousPath, kOld);
        WriteOrder(kJournalPreviousPath, L"StoreOrder", 1);
        WriteOrder(kJournalPreviousPath, L"ReplacedBy", 2);
    }
    if (c.pending) {
        const DWORD one = 1;
        WriteRaw(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending", REG_DWORD, &one, 4);
    }
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kNew, c.keyValues);
    if (c.thisVersion && c.keyValues == 8)
        WriteOrder(kKeyPath, L"StoreOrder", 2);
    if (c.keyPreviousWritten) {
        WriteRecord(HKEY_LOCAL_MACHINE, kPreviousPath, kOld);
        WriteOrder(kPreviousPath, L"StoreOrder", 1);
        WriteOrder(kPreviousPath, L"ReplacedBy", 2);
    }
}

void ExpectKeyHolds(const DestinationFix& expected)
{
    DestinationFix inKey{};
    EXPECT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &inKey)) << "a value is missing";
    EXPECT_TRUE(SameRecord(inKey, expected)) << Describe(inKey);
}

TEST_F(CutShortStore, ALoadReadsThePreviousRecordOrTheNewOneWholeAndMendsTheKey)
{
    for (const CutShort& c : kCutShortCases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        Arrange(c);

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(c.survivor);
        // Left as the survivor whole, for a reader of the raw key too.
        ExpectKeyHolds(c.survivor);
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending"))
            << "the journal: " << DescribeKey(HKEY_LOCAL_MACHINE, kJournalPath);
    }
}

TEST_F(CutShortStore, TheNextStoreReplacesWhateverWasLeft)
{
    for (const CutShort& c : kCutShortCases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        Arrange(c);

        ASSERT_TRUE(StoreDestination(FixOf(kThird))) << DescribeRecords();
        ExpectKeyHolds(kThird);
        DestinationFix journal{};
        EXPECT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kJournalPath, &journal))
            << "the journal: " << DescribeKey(HKEY_LOCAL_MACHINE, kJournalPath);
        EXPECT_TRUE(SameRecord(journal, kThird)) << Describe(journal);
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending"))
            << "the journal: " << DescribeKey(HKEY_LOCAL_MACHINE, kJournalPath);
        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(kThird);

        // What it replaced is kept whole, whichever record survived.
        DestinationFix restored{};
        EXPECT_TRUE(UndoDestination(&restored)) << DescribeRecords();
        EXPECT_TRUE(SameRecord(restored, c.survivor)) << Describe(restored);
    }
}

// Undo after a kill brings back the record the killed store replaced when
// that store reached the key, and only once; nothing when it did not, or
// when the store was by a version that keeps no previous record.
TEST_F(CutShortStore, AnUndoBringsBackWhatTheSurvivorReplacedOnce)
{
    for (const CutShort& c : kCutShortCases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        Arrange(c);

        DestinationFix restored = kSentinel;
        const BOOL undone = UndoDestination(&restored);
        const DWORD error = GetLastError();
        if (c.undone == nullptr) {
            EXPECT_FALSE(undone) << "brought back " << Describe(restored);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
            ExpectKeyHolds(c.survivor);
            continue;
        }
        ASSERT_TRUE(undone) << "error " << error << "; " << DescribeRecords();
        EXPECT_TRUE(SameRecord(restored, *c.undone)) << Describe(restored);
        ExpectKeyHolds(*c.undone);
        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(*c.undone);

        EXPECT_FALSE(UndoDestination(&restored)) << "a second undo brought back " << Describe(restored);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        ExpectKeyHolds(*c.undone);
    }
}

// A store rolled forward takes the journal's uncertainty into the key with
// its record, or none where the journal has none: never the uncertainty of
// the record it replaces beside the new place.
TEST_F(CutShortStore, ARolledForwardStoreCarriesItsUncertainty)
{
    const struct {
        const char* what;
        DWORD journalCm;  // 0: none in the journal
    } cases[] = {{"with one", 1140}, {"without one", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        const DWORD oldCm = 500;
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kOld);
        WriteRaw(HKEY_LOCAL_MACHINE, kKeyPath, L"UncertaintyCm", REG_DWORD, &oldCm, 4);
        WriteRecord(HKEY_LOCAL_MACHINE, kJournalPath, kNew);
        if (c.journalCm)
            WriteRaw(HKEY_LOCAL_MACHINE, kJournalPath, L"UncertaintyCm", REG_DWORD, &c.journalCm, 4);
        const DWORD one = 1;
        WriteRaw(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending", REG_DWORD, &one, 4);

        RecordReading reading;
        ASSERT_TRUE(ReadDestination(&reading));
        EXPECT_TRUE(SameRecord(reading.record, kNew)) << Describe(reading.record);
        EXPECT_EQ(reading.uncertaintyCm, c.journalCm);
        EXPECT_EQ(ValueExists(HKEY_LOCAL_MACHINE, kKeyPath, L"UncertaintyCm"), c.journalCm != 0)
            << "the key: " << DescribeKey(HKEY_LOCAL_MACHINE, kKeyPath);
    }
}

// A reader who may not write the key cannot mend it, and reads the
// survivor all the same.
TEST_F(CutShortStore, ALoadThatMayOnlyReadTheKeyStillReadsTheSurvivor)
{
    for (const CutShort& c : kCutShortCases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        Arrange(c);
        HKEY key = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ);

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(c.survivor);

        RestoreKeyAccess(key);
        EXPECT_EQ(ValueExists(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending"), c.pending)
            << "the read-only load changed the journal";
    }
}

DestinationFix WithPlace(DestinationFix record, double latitude, double longitude)
{
    record.latitude = latitude;
    record.longitude = longitude;
    return record;
}

// A marked journal that holds no whole record (edited by hand, or damaged
// on disk): the first count of its values, in the order a store writes
// them, and the words that say what is wrong with it.
struct DamagedJournal {
    const char* what;
    DestinationFix journal;
    int count;
    const char* problem;
};

const DamagedJournal kDamagedJournals[] = {
    {"a latitude that is not a number", WithPlace(kNew, std::numeric_limits<double>::quiet_NaN(), 8.5), 8,
     "lat is not a number"},
    {"a latitude of 95", WithPlace(kNew, 95, 8.5), 8, "lat is 95.000000, outside -90 to 90"},
    {"a month of 13", {2027, 13, 2, 11, 5, 30, -11.25, -21.75}, 8, "TimeMonth is 13, outside 1 to 12"},
    {"0, 0", WithPlace(kNew, 0, 0), 8, "lat is 0"},
    {"missing values", kNew, 5, "TimeSec is missing"},
};

void ArrangeDamagedJournal(const DamagedJournal& c)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kOld);
    WriteRecord(HKEY_LOCAL_MACHINE, kJournalPath, c.journal, c.count);
    const DWORD one = 1;
    WriteRaw(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending", REG_DWORD, &one, 4);
}

class DamagedJournalTest : public LoggedRecordTest {
protected:
    // Lines of the log that name the journal, and the problem.
    static int JournalReports(const char* problem)
    {
        std::istringstream lines(ProblemLog());
        int reports = 0;
        for (std::string line; std::getline(lines, line);)
            reports += line.find("Journal") != std::string::npos && line.find(problem) != std::string::npos;
        return reports;
    }
};

TEST_F(DamagedJournalTest, ALoadKeepsTheRecordAndReportsTheJournalOnce)
{
    for (const DamagedJournal& c : kDamagedJournals) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        ClearProblemLog();
        ArrangeDamagedJournal(c);

        for (int load = 0; load < 2; ++load) {
            AppState.destination = kSentinel;
            LoadDestination();
            ExpectDestination(kOld);
        }
        ExpectKeyHolds(kOld);
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending"))
            << "the journal: " << DescribeKey(HKEY_LOCAL_MACHINE, kJournalPath);
        EXPECT_EQ(JournalReports(c.problem), 1);

        ASSERT_TRUE(StoreDestination(FixOf(kThird))) << DescribeRecords();
        ExpectKeyHolds(kThird);
        EXPECT_EQ(JournalReports(c.problem), 1);
    }
}

// A load that may not write leaves the mark, and says so on each load.
TEST_F(DamagedJournalTest, ALoadThatMayOnlyReadKeepsTheRecordAndReportsTheJournal)
{
    for (const DamagedJournal& c : kDamagedJournals) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        ClearProblemLog();
        ArrangeDamagedJournal(c);
        HKEY key = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ);

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(kOld);
        EXPECT_EQ(JournalReports(c.problem), 1);

        RestoreKeyAccess(key);
        ExpectKeyHolds(kOld);
    }
}

// A store that finds a damaged journal reports it too, and replaces it.
TEST_F(DamagedJournalTest, AStoreReportsTheJournalAndReplacesIt)
{
    for (const DamagedJournal& c : kDamagedJournals) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        ClearProblemLog();
        ArrangeDamagedJournal(c);

        ASSERT_TRUE(StoreDestination(FixOf(kThird))) << DescribeRecords();
        ExpectKeyHolds(kThird);
        EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending"))
            << "the journal: " << DescribeKey(HKEY_LOCAL_MACHINE, kJournalPath);
        EXPECT_EQ(JournalReports(c.problem), 1);
    }
}

DWORD WINAPI TakeLockAndEnd(LPVOID)
{
    HANDLE lock = CreateMutexW(nullptr, FALSE, DESTINATION_LOCK_NAME);
    WaitForSingleObject(lock, INFINITE);
    return 0;  // without releasing it: the lock is abandoned
}

void AbandonLock()
{
    HANDLE thread = CreateThread(nullptr, 0, TakeLockAndEnd, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// The holder killed in the middle of a store leaves the lock abandoned; the
// next holder takes it and finishes the store from the journal.
TEST_F(RecordLock, AnAbandonedLockIsTakenOver)
{
    AbandonLock();
    HANDLE lock = CreateMutexW(nullptr, FALSE, DESTINATION_LOCK_NAME);
    ASSERT_EQ(WaitForSingleObject(lock, 10000), static_cast<DWORD>(WAIT_ABANDONED))
        << "the platform does not abandon a lock whose holder ended";
    ReleaseMutex(lock);

    Arrange(kCutShortCases[4]);
    AbandonLock();
    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kNew);

    AbandonLock();
    EXPECT_TRUE(StoreDestination(FixOf(kThird))) << DescribeRecords();
    ExpectKeyHolds(kThird);
    CloseHandle(lock);
}

DWORD WINAPI StoreNew(LPVOID)
{
    return StoreDestination(FixOf(kNew)) ? 1 : 0;
}

TEST_F(RecordLock, AStoreWaitsWhileAnotherHolderHasTheRecord)
{
    kivlode_test::LockHeldByName holder;
    ASSERT_TRUE(holder.Holding());

    HANDLE storing = CreateThread(nullptr, 0, StoreNew, nullptr, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(storing, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(KeyExists()) << "the store wrote while another held the record";

    holder.Release();
    ASSERT_EQ(WaitForSingleObject(storing, 10000), WAIT_OBJECT_0);
    DWORD stored = 0;
    GetExitCodeThread(storing, &stored);
    EXPECT_EQ(stored, 1u);
    ExpectKeyHolds(kNew);
    CloseHandle(storing);
}

}  // namespace
