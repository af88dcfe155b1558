// The user's own hive, for when the machine's key may not be written, and
// the rights each step asks for.
#include <gtest/gtest.h>

#include <windows.h>

#include "gps/app_state.h"
#include "store/destination_store.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using UserHive = RecordTest;

constexpr DestinationFix kRecord = {2026, 8, 9, 10, 11, 12, 52.520008, 13.404954};

TEST_F(UserHive, AStoreTheMachineRefusesLandsInTheUsersHiveAndIsReadBack)
{
    MakeParentVolatile(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(StoreDestination(FixOf(kRecord))) << DescribeRecords();

    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE)) << "the key is there: " << DescribeKey(HKEY_LOCAL_MACHINE);
    DestinationFix inUserHive{};
    ASSERT_TRUE(ReadRawRecord(HKEY_CURRENT_USER, kKeyPath, &inUserHive))
        << "the user's key: " << DescribeKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(SameRecord(inUserHive, kRecord)) << Describe(inUserHive);
    EXPECT_EQ(ReadRawKey(HKEY_CURRENT_USER).size(), 9u) << DescribeKey(HKEY_CURRENT_USER);

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kRecord);
}

TEST_F(UserHive, NeitherRootWritableFailsTheStoreAndWritesNothing)
{
    MakeParentVolatile(HKEY_LOCAL_MACHINE);
    MakeParentVolatile(HKEY_CURRENT_USER);
    EXPECT_FALSE(StoreDestination(FixOf(kRecord))) << "stored: " << DescribeRecords();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE)) << "the key is there: " << DescribeKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER)) << "the key is there: " << DescribeKey(HKEY_CURRENT_USER);

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kSentinel);
}

// Two records of an older version, which stored no order of store: by the
// stored UTC time, field by field from the year down, as it chose; a later
// year wins over an earlier month, day or second.
TEST_F(UserHive, OfTwoRecordsWithoutAnOrderOfStoreTheLaterWins)
{
    struct Case {
        const char* what;
        DestinationFix machine;
        DestinationFix user;
        bool userWins;
    };
    const Case cases[] = {
        {"user's a second later", {2026, 5, 6, 7, 8, 9, 1, 2}, {2026, 5, 6, 7, 8, 10, 3, 4}, true},
        {"machine's a second later", {2026, 5, 6, 7, 8, 10, 1, 2}, {2026, 5, 6, 7, 8, 9, 3, 4}, false},
        {"user's a later year", {2025, 12, 31, 23, 59, 59, 1, 2}, {2026, 1, 1, 0, 0, 0, 3, 4}, true},
        {"machine's a later year", {2026, 1, 1, 0, 0, 0, 1, 2}, {2025, 12, 31, 23, 59, 59, 3, 4}, false},
        {"user's a later month", {2026, 2, 28, 0, 0, 0, 1, 2}, {2026, 3, 1, 0, 0, 0, 3, 4}, true},
        {"machine's a later day", {2026, 3, 2, 0, 0, 0, 1, 2}, {2026, 3, 1, 23, 59, 59, 3, 4}, false},
        {"user's a later hour", {2026, 3, 1, 9, 59, 59, 1, 2}, {2026, 3, 1, 10, 0, 0, 3, 4}, true},
        {"machine's a later minute", {2026, 3, 1, 9, 31, 0, 1, 2}, {2026, 3, 1, 9, 30, 59, 3, 4}, false},
        {"the same time: the machine's", {2026, 3, 1, 9, 30, 0, 1, 2}, {2026, 3, 1, 9, 30, 0, 3, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, c.machine);
        WriteRecord(HKEY_CURRENT_USER, kKeyPath, c.user);
        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(c.userWins ? c.user : c.machine);
    }
}

constexpr DestinationFix kFuture = {2030, 1, 2, 3, 4, 5, 10.5, 20.5};
constexpr DestinationFix kEarlier = {2025, 6, 7, 8, 9, 10, 30.5, 40.5};

void StoreWithTheMachinesKeyReadOnly(const DestinationFix& record)
{
    HKEY created;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    HKEY machineKey = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ);
    EXPECT_TRUE(StoreDestination(FixOf(record))) << DescribeRecords();
    RestoreKeyAccess(machineKey);
}

// Of two records the one stored last, whichever root it went to and
// whatever its fix's date: a receiver whose clock ran years ahead once must
// not shadow every store after it. The last store of each case stores
// kRecord; a record an older version stored has no order of store.
TEST_F(UserHive, TheRecordStoredLastWins)
{
    struct Case {
        const char* what;
        void (*arrange)();
        bool lastToTheUser;  // the machine's key read-only for the last store
    };
    const Case cases[] = {
        {"an older version's per-user record dated 2030, then a store to the machine",
         [] { WriteRecord(HKEY_CURRENT_USER, kKeyPath, kFuture); }, false},
        {"an older version's machine record dated 2030, then a store to the user",
         [] { WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kFuture); }, true},
        {"a store dated 2030 to the machine, then a store to the user",
         [] { EXPECT_TRUE(StoreDestination(FixOf(kFuture))) << DescribeRecords(); }, true},
        {"a store dated 2030 to the user, then one to the machine, writable again",
         [] {
             EXPECT_TRUE(StoreDestination(FixOf(kEarlier))) << DescribeRecords();
             StoreWithTheMachinesKeyReadOnly(kFuture);
         },
         false},
        {"a store to the machine, a later-dated one to the user, then one to the user",
         [] {
             EXPECT_TRUE(StoreDestination(FixOf(kEarlier))) << DescribeRecords();
             StoreWithTheMachinesKeyReadOnly(kFuture);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        c.arrange();
        if (c.lastToTheUser)
            StoreWithTheMachinesKeyReadOnly(kRecord);
        else
            EXPECT_TRUE(StoreDestination(FixOf(kRecord))) << DescribeRecords();
        DestinationFix stored{};
        ASSERT_TRUE(ReadRawRecord(c.lastToTheUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, kKeyPath, &stored))
            << DescribeRecords();
        ASSERT_TRUE(SameRecord(stored, kRecord)) << "the last store went elsewhere: " << DescribeRecords();

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(kRecord);
    }
}

// A key an administrator made for the user, with the rights to read and
// write it but not full control: the store and the load need no more.
TEST_F(UserHive, AMachineKeyOpenToReadAndWriteTakesTheStore)
{
    HKEY created;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    HKEY key = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_READ | KEY_WRITE, CONTAINER_INHERIT_ACE);

    EXPECT_TRUE(StoreDestination(FixOf(kRecord))) << DescribeRecords();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER)) << "the store asked for more than it needs";
    RestoreKeyAccess(key);
    DestinationFix inKey{};
    EXPECT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &inKey))
        << "the machine's key: " << DescribeKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(SameRecord(inKey, kRecord)) << Describe(inKey);

    key = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, KEY_QUERY_VALUE);
    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kRecord);
    RestoreKeyAccess(key);
}

}  // namespace
