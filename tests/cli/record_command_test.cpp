// kivlode record in the test process, on a real NMEA replay, the real
// registry and the shell layer's notification host.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "cli/commands.h"
#include "cli/stored_place.h"
#include "tests/store/lock_holder.h"
#include "tests/store/record_fixture.h"
#include "tests/support/bubble_taken_down.h"
#include "tests/platform/gpsid/test_files.h"
#include "tests/support/nmea_text.h"

namespace {

using namespace kivlode_test;

using RecordCommand = RecordTest;

std::string Replay()
{
    std::string text;
    for (int second = 0; second < 10; ++second)
        text += FixEpoch(second);
    return text;
}

// A user who is not an administrator may read the machine's key but not
// write it, so the run stores in the user's hive; the read-back goes by that
// whole record, not by the later-dated part of one the machine's key holds.
TEST_F(RecordCommand, ReadsBackTheRecordItStoredInTheUsersHive)
{
    BubbleTakenDownAtEnd bubble;
    HKEY created;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, {2030, 1, 2, 3, 4, 5, 10.5, 20.5}, 4);
    HKEY machineKey = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ);
    const TempFile replay(Replay());
    SetEnvironmentVariableW(L"KIVLODE_GPS", (L"file:" + replay.Path()).c_str());

    EXPECT_EQ(RunRecord({LimitKind::None, 0, {}}), 0);

    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
    RestoreKeyAccess(machineKey);
    DestinationFix inUserHive{};
    ASSERT_TRUE(ReadRawRecord(HKEY_CURRENT_USER, kKeyPath, &inUserHive)) << DescribeRecords();
    EXPECT_EQ(inUserHive.year, 2024u) << Describe(inUserHive);
    EXPECT_EQ(inUserHive.hour, 12u) << Describe(inUserHive);
}

// A per-user record dated years ahead, from a receiver whose clock was
// wrong, beside the machine's: the place the run stores is the one where
// shows next.
TEST_F(RecordCommand, WhereGoesByTheRecordTheRunStoredBesideAFutureDatedOne)
{
    BubbleTakenDownAtEnd bubble;
    WriteRecord(HKEY_CURRENT_USER, kKeyPath, {2030, 1, 2, 3, 4, 5, 10.5, 20.5});
    const TempFile replay(Replay());
    SetEnvironmentVariableW(L"KIVLODE_GPS", (L"file:" + replay.Path()).c_str());

    EXPECT_EQ(RunRecord({LimitKind::None, 0, {}}), 0);

    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);
    StoredPlace place;
    ASSERT_EQ(ReadStoredPlace(&place), StoredPlaceState::Present) << place.problem;
    EXPECT_EQ(place.utc.wYear, 2024) << DescribeRecords();
    EXPECT_EQ(place.utc.wHour, 12) << DescribeRecords();
}

using BusyRecordCommand = LoggedRecordTest;

// Another process holds the record's lock past the wait: the run says the
// record is busy and who holds it, not that the registry refused it, and
// the record is unchanged.
TEST_F(BusyRecordCommand, SaysTheRecordIsBusyAndWhoHoldsIt)
{
    BubbleTakenDownAtEnd bubble;
    const DestinationFix before = {2026, 5, 6, 7, 8, 9, 47.25, 8.5};
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, before);
    const TempFile replay(Replay());
    SetEnvironmentVariableW(L"KIVLODE_GPS", (L"file:" + replay.Path()).c_str());
    int code = 0;
    std::string holderText;
    {
        LockHeldByAnotherProcess holder;
        ASSERT_TRUE(holder.Holding());
        holderText = "process " + std::to_string(holder.ProcessId()) + " (destination_probe.exe)";
        code = RunRecord({LimitKind::None, 0, {}});
    }
    SetEnvironmentVariableW(L"KIVLODE_GPS", nullptr);

    EXPECT_EQ(code, EXIT_RECORD_BUSY);
    const std::string log = ProblemLog();
    EXPECT_NE(log.find("record: the fix could not be saved: the recorded place is busy: " + holderText +
                       " has held its lock for over 10 s"),
              std::string::npos)
        << log;
    DestinationFix after{};
    ASSERT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &after)) << DescribeRecords();
    EXPECT_TRUE(SameRecord(after, before)) << Describe(after);
}

}  // namespace
