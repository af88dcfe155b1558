// A record that could not be kept on disk is taken back: the key holds
// again exactly what it held before the store, whatever that was, unless
// a later store has replaced the record meanwhile; and so does the record
// kept beside it for undo.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "store/journaled_record.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using PutBack = RecordTest;

constexpr DestinationFix kEarlier = {2024, 2, 3, 4, 5, 6, 45.4642, 9.19};
constexpr DestinationFix kPrevious = {2025, 3, 4, 5, 6, 7, 41.9028, 12.4964};
constexpr DestinationFix kNotKept = {2026, 8, 9, 10, 11, 12, 52.520008, 13.404954};
// One second after kNotKept, so the two differ in their last time field and in both degrees.
constexpr DestinationFix kLater = {2026, 8, 9, 10, 11, 13, 48.8566, 2.3522};

// Leaves the bytes out: a four-byte REG_DWORD named TimeHour reads "TimeHour type 4 size 4; ".
std::string DescribeRaw(const std::map<std::wstring, RawValue>& values)
{
    std::string text;
    for (const auto& [name, value] : values)
        text += std::string(name.begin(), name.end()) + " type " + std::to_string(value.type) + " size " +
                std::to_string(value.data.size()) + "; ";
    return text.empty() ? "no values" : text;
}

// With the sizes equal and each name of a found in b, b can hold no further name, so one pass is
// enough. Types and bytes are compared as stored, which lets damaged values be checked too.
bool SameRaw(const std::map<std::wstring, RawValue>& a, const std::map<std::wstring, RawValue>& b)
{
    if (a.size() != b.size())
        return false;
    for (const auto& [name, value] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second.type != value.type || other->second.data != value.data)
            return false;
    }
    return true;
}

// A failed ASSERT_TRUE returns from this helper alone, and the test that called it goes on. What
// lands in before is what PutBackRecordUnder is given later.
void StoreUnder(HKEY root, const DestinationFix& record, ULONGLONG storeOrder, RecordsBefore* before)
{
    ASSERT_TRUE(StoreRecordUnder(root, record, storeOrder, 0, ReplacedRecord::KeptForUndo, before))
        << DescribeKey(root);
}

void WriteOrder(HKEY root, const wchar_t* path, const wchar_t* name, ULONGLONG order)
{
    WriteRaw(root, path, name, REG_QWORD, &order, sizeof(order));
}

// Each case is arranged, read raw, stored over with order 42, put back and read raw again; the two
// readings must match for the record and for the one under Previous.
TEST_F(PutBack, TheKeyHoldsExactlyWhatItHeldBefore)
{
    struct Case {
        const char* what;
        std::function<void(HKEY)> before;
    };
    const Case cases[] = {
        {"no record", [](HKEY) {}},
        {"a whole record", [](HKEY root) { WriteRecord(root, kKeyPath, kPrevious); }},
        {"a whole record with its order of store",
         [](HKEY root) {
             WriteRecord(root, kKeyPath, kPrevious);
             const ULONGLONG order = 41;
             WriteRaw(root, kKeyPath, L"StoreOrder", REG_QWORD, &order, sizeof(order));
         }},
        {"a whole record and the one it replaced",
         [](HKEY root) {
             WriteRecord(root, kKeyPath, kPrevious);
             WriteOrder(root, kKeyPath, L"StoreOrder", 41);
             WriteRecord(root, kPreviousPath, kEarlier);
             WriteOrder(root, kPreviousPath, L"StoreOrder", 40);
             // ReplacedBy 41 equals the StoreOrder of the record above it, as after two stores
             // numbered 40 and 41.
             WriteOrder(root, kPreviousPath, L"ReplacedBy", 41);
         }},
        {"part of a record", [](HKEY root) { WriteRecord(root, kKeyPath, kPrevious, 5); }},
        {"values not in the record's form",
         [](HKEY root) {
             WriteRecord(root, kKeyPath, kPrevious);
             const wchar_t text[] = L"noon";
             WriteRaw(root, kKeyPath, L"TimeHour", REG_SZ, text, sizeof(text));
             const float shortDegrees = 41.9f;
             // Four bytes where ReadRawRecord wants eight for degrees: the put-back must return
             // this value unrepaired, and the text in TimeHour with it.
             WriteRaw(root, kKeyPath, L"lat", REG_BINARY, &shortDegrees, sizeof(shortDegrees));
         }},
    };
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (root == HKEY_LOCAL_MACHINE ? " (machine)" : " (user)"));
            // Clears what the last case left under both roots, Previous included, since it is a
            // subkey.
            DeleteRecords();
            c.before(root);
            // A missing key reads as an empty map, so the case with no record compares empty with
            // empty.
            const auto before = ReadRawKey(root);
            const auto previousBefore = ReadRawKey(root, kPreviousPath);
            RecordsBefore replaced;
            StoreUnder(root, kNotKept, 42, &replaced);
            DestinationFix stored{};
            // Shows that the store did replace the record; without this, a store that wrote
            // nothing would pass the comparison below.
            ASSERT_TRUE(ReadRawRecord(root, kKeyPath, &stored)) << DescribeKey(root);

            EXPECT_TRUE(PutBackRecordUnder(root, kNotKept, replaced));
            const auto after = ReadRawKey(root);
            EXPECT_TRUE(SameRaw(before, after))
                << "before: " << DescribeRaw(before) << " after: " << DescribeRaw(after);
            const auto previousAfter = ReadRawKey(root, kPreviousPath);
            EXPECT_TRUE(SameRaw(previousBefore, previousAfter))
                << "Previous before: " << DescribeRaw(previousBefore) << " after: " << DescribeRaw(previousAfter);
        }
    }
}

// The key holds kLater when the first store is taken back, so PutBackRecordUnder must leave it
// alone, and it is still expected to return true.
TEST_F(PutBack, ALaterStoresRecordStays)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kPrevious);
    RecordsBefore replaced;
    StoreUnder(HKEY_LOCAL_MACHINE, kNotKept, 1, &replaced);
    RecordsBefore ignored;
    StoreUnder(HKEY_LOCAL_MACHINE, kLater, 2, &ignored);

    EXPECT_TRUE(PutBackRecordUnder(HKEY_LOCAL_MACHINE, kNotKept, replaced));
    DestinationFix now{};
    ASSERT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &now)) << DescribeKey();
    EXPECT_TRUE(SameRecord(now, kLater)) << Describe(now);
}

}  // namespace
