// The record as the command-line words judge it, against the real registry
// of the test prefix: which of two records they go by (the same one as the
// guidance window), and what they say of a damaged one.
#include "cli/stored_place.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "gps/app_state.h"
#include "store/destination_store.h"
#include "tests/store/lock_holder.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using StoredPlaceChoice = RecordTest;
using DamagedRecord = RecordTest;

constexpr DestinationFix kEarlier = {2026, 5, 6, 7, 8, 9, 47.25, 8.5};
constexpr DestinationFix kLater = {2027, 6, 7, 8, 9, 10, -33.75, 151.25};

DestinationFix With(DestinationFix record, uint32_t DestinationFix::*field, uint32_t value)
{
    record.*field = value;
    return record;
}

DestinationFix WithPlace(DestinationFix record, double latitude, double longitude)
{
    record.latitude = latitude;
    record.longitude = longitude;
    return record;
}

// What one root holds: no key, an empty key, or the first count values of
// record in the order a store writes them.
struct Held {
    bool key;
    DestinationFix record;
    int count;
};
constexpr Held kNoKey = {false, {}, 0};

void Put(HKEY root, const Held& held)
{
    if (!held.key)
        return;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(root, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    WriteRecord(root, kKeyPath, held.record, held.count);
}

// base with the first count values of record over it.
DestinationFix FirstValuesOver(DestinationFix base, const DestinationFix& record, int count)
{
    uint32_t DestinationFix::*const times[] = {&DestinationFix::year, &DestinationFix::month,  &DestinationFix::day,
                                               &DestinationFix::hour, &DestinationFix::minute, &DestinationFix::second};
    for (int i = 0; i < 6 && i < count; ++i)
        base.*times[i] = record.*times[i];
    if (count > 6)
        base.latitude = record.latitude;
    if (count > 7)
        base.longitude = record.longitude;
    return base;
}

// A whole record always wins over a damaged one, whichever root holds it
// and whatever time the damaged one names; of two whole ones the later,
// of two damaged ones the machine's. The guidance window and the words go
// by the same one.
TEST_F(StoredPlaceChoice, TheWindowAndTheWordsGoByTheSameRecord)
{
    enum Winner { Machine, User };
    struct Case {
        const char* what;
        Held machine;
        Held user;
        Winner winner;
        StoredPlaceState state;
    };
    const Case cases[] = {
        {"both whole, the user's later", {true, kEarlier, 8}, {true, kLater, 8}, User, StoredPlaceState::Present},
        {"the machine's missing its minute and second, the user's whole and earlier",
         {true, kLater, 4},
         {true, kEarlier, 8},
         User,
         StoredPlaceState::Present},
        {"the machine's key empty, the user's whole",
         {true, kLater, 0},
         {true, kEarlier, 8},
         User,
         StoredPlaceState::Present},
        {"the machine's month 13, the user's whole and earlier",
         {true, With(kLater, &DestinationFix::month, 13), 8},
         {true, kEarlier, 8},
         User,
         StoredPlaceState::Present},
        {"the user's latitude 123, later than the machine's whole one",
         {true, kEarlier, 8},
         {true, WithPlace(kLater, 123, 8.5), 8},
         Machine,
         StoredPlaceState::Present},
        {"the machine's at 0, 0, the user's whole and earlier",
         {true, WithPlace(kLater, 0, 0), 8},
         {true, kEarlier, 8},
         User,
         StoredPlaceState::Present},
        {"the user's dated 2999, later than the machine's whole one",
         {true, kEarlier, 8},
         {true, With(kLater, &DestinationFix::year, 2999), 8},
         Machine,
         StoredPlaceState::Present},
        {"only the machine's, missing its longitude", {true, kLater, 7}, kNoKey, Machine, StoredPlaceState::Damaged},
        {"both damaged: the machine's",
         {true, kEarlier, 7},
         {true, With(kLater, &DestinationFix::hour, 24), 8},
         Machine,
         StoredPlaceState::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        Put(HKEY_LOCAL_MACHINE, c.machine);
        Put(HKEY_CURRENT_USER, c.user);
        const Held& winner = c.winner == Machine ? c.machine : c.user;

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(FirstValuesOver(kSentinel, winner.record, winner.count));

        StoredPlace place;
        const StoredPlaceState state = ReadStoredPlace(&place);
        EXPECT_EQ(state, c.state) << place.problem;
        if (state != StoredPlaceState::Present)
            continue;
        EXPECT_EQ(place.latitude, winner.record.latitude);
        EXPECT_EQ(place.longitude, winner.record.longitude);
        EXPECT_EQ(place.utc.wYear, winner.record.year);
        EXPECT_EQ(place.utc.wSecond, winner.record.second);
    }
}

// What a word wrote on standard error, and its exit code.
struct Answer {
    int code;
    std::string error;
};

template <typename Word>
Answer ErrorOf(Word word)
{
    wchar_t folder[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"err", 0, path);
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    const int code = word();
    SetStdHandle(STD_ERROR_HANDLE, standardError);

    std::string text(65536, '\0');
    DWORD got = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    return {code, text};
}

// A journal marked whole that is not (edited by hand, damaged on disk),
// beside a whole record: where goes by the record, and so does the window.
TEST_F(StoredPlaceChoice, ADamagedJournalNeverReplacesTheRecord)
{
    const DestinationFix journals[] = {WithPlace(kLater, std::numeric_limits<double>::quiet_NaN(), 8.5),
                                       WithPlace(kLater, 95, 8.5)};
    for (const DestinationFix& journal : journals) {
        SCOPED_TRACE(journal.latitude);
        DeleteRecords();
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kEarlier);
        WriteRecord(HKEY_LOCAL_MACHINE, kJournalPath, journal);
        const DWORD one = 1;
        WriteRaw(HKEY_LOCAL_MACHINE, kJournalPath, L"Pending", REG_DWORD, &one, 4);

        const Answer where = ErrorOf([] { return RunWhere(PlaceForm::Text); });
        EXPECT_EQ(where.code, 0) << where.error;
        StoredPlace place;
        EXPECT_EQ(ReadStoredPlace(&place), StoredPlaceState::Present) << place.problem;
        EXPECT_EQ(place.latitude, kEarlier.latitude);
        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(kEarlier);
    }
}

// Each damaged record: where and status both refuse it with exit 5 and name
// the same cause, in words that say what the value is, whatever status's
// source (here one that never answers).
TEST_F(DamagedRecord, WhereAndStatusNameTheSameCause)
{
    struct Case {
        const char* what;
        DestinationFix record;
        int count;
        const char* problem;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a year of 0xFFFFFFFF", With(kEarlier, &DestinationFix::year, 0xFFFFFFFF), 8,
         "TimeYear is 4294967295, outside 1601 to 30827"},
        {"a month of 13", With(kEarlier, &DestinationFix::month, 13), 8, "TimeMonth is 13, outside 1 to 12"},
        {"no longitude", kEarlier, 7, "long is missing or not an 8-byte REG_BINARY"},
        {"a latitude of 123", WithPlace(kEarlier, 123, 8.5), 8, "lat is 123.000000, outside -90 to 90"},
        {"a latitude that is not a number", WithPlace(kEarlier, nan, 8.5), 8, "lat is not a number"},
        {"0, 0", WithPlace(kEarlier, 0, 0), 8, "lat is 0, which a recorded fix never is"},
        {"a longitude of -0", WithPlace(kEarlier, 47.25, -0.0), 8, "long is 0, which a recorded fix never is"},
        {"30 February", With(With(kEarlier, &DestinationFix::month, 2), &DestinationFix::day, 30), 8,
         "the date 2026-2-30 does not exist"},
        // A receiver's clock gone wrong, decades after the program was built.
        {"the year 2999", With(kEarlier, &DestinationFix::year, 2999), 8, "the date 2999-5-6 is after "},
        {"5 January 1980",
         With(With(With(kEarlier, &DestinationFix::year, 1980), &DestinationFix::month, 1), &DestinationFix::day, 5), 8,
         "the date 1980-1-5 is before the GPS epoch, 1980-01-06"},
    };
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"gpsd://127.0.0.1:9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, c.record, c.count);

        const Answer where = ErrorOf([] { return RunWhere(PlaceForm::Text); });
        EXPECT_EQ(where.code, EXIT_DAMAGED_RECORD) << where.error;
        EXPECT_NE(where.error.find(std::string("the recorded place is damaged: ") + c.problem), std::string::npos)
            << where.error;

        const Answer status = ErrorOf([] { return RunStatus(false, false, 1000, 0); });
        EXPECT_EQ(status.code, EXIT_DAMAGED_RECORD) << status.error;
        EXPECT_NE(status.error.find(std::string("the recorded place is damaged: ") + c.problem), std::string::npos)
            << status.error;
    }
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
}

using BusyRecord = RecordTest;

// A holder that keeps the record's lock past the wait: where and status say
// that the record is busy and who holds it, with their own exit code, not
// that nothing is recorded; a holder that took the lock the program's way
// is named by its process id and program.
TEST_F(BusyRecord, WhereAndStatusSayTheRecordIsBusyAndWhoHoldsIt)
{
    enum Holder { AnotherProcess, ByNameAlone };
    struct Case {
        const char* what;
        Holder holder;
        bool where;  // else status
    };
    const Case cases[] = {
        {"where, another process of the program", AnotherProcess, true},
        {"status, another process of the program", AnotherProcess, false},
        {"where, a holder that did not say who it is", ByNameAlone, true},
    };
    SetEnvironmentVariableW(L"KIVLODE_GPS", L"gpsd://127.0.0.1:9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kEarlier);
        std::string holderText = "another kivLODE process";
        std::unique_ptr<LockHeldByAnotherProcess> process;
        std::unique_ptr<LockHeldByName> byName;
        if (c.holder == AnotherProcess) {
            process = std::make_unique<LockHeldByAnotherProcess>();
            ASSERT_TRUE(process->Holding());
            holderText = "process " + std::to_string(process->ProcessId()) + " (destination_probe.exe)";
        } else {
            byName = std::make_unique<LockHeldByName>();
            ASSERT_TRUE(byName->Holding());
        }

        const Answer answer = c.where ? ErrorOf([] { return RunWhere(PlaceForm::Text); })
                                      : ErrorOf([] { return RunStatus(false, false, 1000, 0); });
        EXPECT_EQ(answer.code, EXIT_RECORD_BUSY) << answer.error;
        EXPECT_NE(answer.error.find("the recorded place is busy: " + holderText + " has held its lock for over 10 s"),
                  std::string::npos)
            << answer.error;
    }
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
}

}  // namespace
