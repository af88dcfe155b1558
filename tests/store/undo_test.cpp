// Undo against the real registry of the test prefix: what a store kept of
// the record it replaced comes back once, and a record that no store of
// this version replaced leaves nothing to undo.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "gps/app_state.h"
#include "store/destination_store.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using Undo = RecordTest;

constexpr DestinationFix kFirst = {2026, 3, 1, 10, 0, 0, 10.5, 20.5};
constexpr DestinationFix kSecond = {2027, 4, 2, 11, 5, 30, -11.25, -21.75};
constexpr DestinationFix kThird = {2028, 5, 3, 12, 6, 31, 12.125, 22.875};

void Store(const DestinationFix& record)
{
    ASSERT_TRUE(StoreDestination(FixOf(record))) << DescribeRecords();
}

void WriteOrder(HKEY root, const wchar_t* path, const wchar_t* name, ULONGLONG order)
{
    WriteRaw(root, path, name, REG_QWORD, &order, sizeof(order));
}

ULONGLONG StoreOrderOf(HKEY root, const wchar_t* path)
{
    const auto values = ReadRawKey(root, path);
    const auto order = values.find(L"StoreOrder");
    if (order == values.end() || order->second.data.size() != sizeof(ULONGLONG))
        return 0;
    ULONGLONG value = 0;
    memcpy(&value, order->second.data.data(), sizeof(value));
    return value;
}

struct UndoCase {
    const char* what;
    std::function<void()> arrange;
    const DestinationFix* undone;  // null: nothing to undo
    const DestinationFix* after;   // the record then, null: none
};

const UndoCase kUndoCases[] = {
    {"no record", [] {}, nullptr, nullptr},
    {"a record of a version that keeps none", [] { WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kFirst); }, nullptr,
     &kFirst},
    {"the first store", [] { Store(kFirst); }, nullptr, &kFirst},
    {"a store over a record of a version that keeps none",
     [] {
         WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kFirst);
         Store(kSecond);
     },
     &kFirst, &kFirst},
    {"two stores",
     [] {
         Store(kFirst);
         Store(kSecond);
     },
     &kFirst, &kFirst},
    {"three stores",
     [] {
         Store(kFirst);
         Store(kSecond);
         Store(kThird);
     },
     &kSecond, &kSecond},
    {"a store over a damaged record",
     [] {
         WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kFirst, 5);
         Store(kSecond);
     },
     nullptr, &kSecond},
    // It writes the eight values and a later order, and leaves "Previous".
    {"a store by a version that keeps none, since",
     [] {
         Store(kFirst);
         Store(kSecond);
         WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kThird);
         WriteOrder(HKEY_LOCAL_MACHINE, kKeyPath, L"StoreOrder", 3);
     },
     nullptr, &kThird},
    {"a damaged record kept for undo",
     [] {
         Store(kFirst);
         Store(kSecond);
         WriteRaw(HKEY_LOCAL_MACHINE, kPreviousPath, L"TimeMonth", REG_DWORD, &kThird.year, 4);
     },
     nullptr, &kSecond},
    // Stored there because the machine's key was refused: undo goes by the
    // record the program goes by.
    {"two stores in the user's hive, a record of a version that keeps none in the machine's",
     [] {
         WriteRecord(HKEY_CURRENT_USER, kKeyPath, kFirst);
         WriteOrder(HKEY_CURRENT_USER, kKeyPath, L"StoreOrder", 5);
         WriteRecord(HKEY_CURRENT_USER, kPreviousPath, kThird);
         WriteOrder(HKEY_CURRENT_USER, kPreviousPath, L"ReplacedBy", 5);
         WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kSecond);
     },
     &kThird, &kThird},
};

TEST_F(Undo, BringsBackTheRecordTheLastStoreReplacedOnce)
{
    for (const UndoCase& c : kUndoCases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        c.arrange();

        DestinationFix restored = kSentinel;
        const BOOL undone = UndoDestination(&restored);
        const DWORD error = GetLastError();
        if (c.undone == nullptr) {
            EXPECT_FALSE(undone) << "brought back " << Describe(restored);
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        } else {
            EXPECT_TRUE(undone) << "error " << error << "; " << DescribeRecords();
            EXPECT_TRUE(SameRecord(restored, *c.undone)) << Describe(restored);
        }
        AppState.destination = kSentinel;
        LoadDestination();
        if (c.after != nullptr)
            ExpectDestination(*c.after);
        else
            ExpectDestination(kSentinel);

        // Once: nothing more until the next store.
        EXPECT_FALSE(UndoDestination(&restored)) << "a second undo brought back " << Describe(restored);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(Undo, TheNextStoreAfterAnUndoCanBeUndone)
{
    Store(kFirst);
    Store(kSecond);
    DestinationFix restored{};
    ASSERT_TRUE(UndoDestination(&restored)) << DescribeRecords();
    Store(kThird);

    ASSERT_TRUE(UndoDestination(&restored)) << DescribeRecords();
    EXPECT_TRUE(SameRecord(restored, kFirst)) << Describe(restored);
    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kFirst);
}

// The record brought back is the latest in the order of stores, so that
// it wins over the other root's, as a store's record does.
TEST_F(Undo, TheRecordBroughtBackIsTheLatestStored)
{
    Store(kFirst);
    Store(kSecond);
    const ULONGLONG before = StoreOrderOf(HKEY_LOCAL_MACHINE, kKeyPath);
    DestinationFix restored{};
    ASSERT_TRUE(UndoDestination(&restored)) << DescribeRecords();
    EXPECT_EQ(StoreOrderOf(HKEY_LOCAL_MACHINE, kKeyPath), before + 1);
}

// The eight values the previous record is kept in are the record's own,
// by the same names and types.
TEST_F(Undo, ThePreviousRecordIsKeptInTheRecordsForm)
{
    Store(kFirst);
    const auto first = ReadRawKey(HKEY_LOCAL_MACHINE, kKeyPath);
    Store(kSecond);
    auto previous = ReadRawKey(HKEY_LOCAL_MACHINE, kPreviousPath);
    ASSERT_EQ(previous.count(L"ReplacedBy"), 1u) << DescribeKey(HKEY_LOCAL_MACHINE, kPreviousPath);
    EXPECT_EQ(previous.at(L"ReplacedBy").type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(StoreOrderOf(HKEY_LOCAL_MACHINE, kPreviousPath) + 1, StoreOrderOf(HKEY_LOCAL_MACHINE, kKeyPath));
    previous.erase(L"ReplacedBy");
    ASSERT_EQ(previous.size(), first.size()) << DescribeKey(HKEY_LOCAL_MACHINE, kPreviousPath);
    for (const auto& [name, value] : first) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_EQ(previous.count(name), 1u);
        EXPECT_EQ(previous.at(name).type, value.type);
        EXPECT_EQ(previous.at(name).data, value.data);
    }
}

}  // namespace
