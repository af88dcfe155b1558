// What the store tests share: fixes, the record's raw values under either
// root, and a fixture that starts and ends every case with no record.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "store/record_values.h"

namespace kivlode_test {

inline constexpr wchar_t kKeyPath[] = L"Software\\Orm Instruments\\kivLODE";
inline constexpr wchar_t kParentPath[] = L"Software\\Orm Instruments";
inline constexpr wchar_t kJournalPath[] = L"Software\\Orm Instruments\\kivLODE\\Journal";
inline constexpr wchar_t kPreviousPath[] = L"Software\\Orm Instruments\\kivLODE\\Previous";
inline constexpr wchar_t kJournalPreviousPath[] = L"Software\\Orm Instruments\\kivLODE\\Journal\\Previous";

// A recognisable pattern in every field, so "left as it was" can be told
// apart from "read as zero".
inline constexpr DestinationFix kSentinel = {7777, 77, 77, 77, 77, 77, -777.25, 777.75};

GPS_POSITION MakeFix(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, double latitude,
                     double longitude);
GPS_POSITION FixOf(const DestinationFix& record);

void ExpectDestination(const DestinationFix& expected);
bool SameRecord(const DestinationFix& a, const DestinationFix& b);
std::string Describe(const DestinationFix& record);

struct RawValue {
    DWORD type;
    std::vector<BYTE> data;
};

// Every value of the key, by the exact name it is stored under.
std::map<std::wstring, RawValue> ReadRawKey(HKEY root = HKEY_LOCAL_MACHINE, const wchar_t* path = kKeyPath);
// The record held by the key's eight values, read byte by byte; false when
// any of them is missing or not in the record's form.
bool ReadRawRecord(HKEY root, const wchar_t* path, DestinationFix* record);

RawValue Dword(DWORD value);
RawValue Degrees(double value);

void WriteRaw(HKEY root, const wchar_t* path, LPCWSTR name, DWORD type, const void* data, DWORD size);
void WriteRaw(LPCWSTR name, DWORD type, const void* data, DWORD size);
void WriteDword(LPCWSTR name, DWORD value);
void WriteDegrees(LPCWSTR name, double value);
// The first count of the record's values (RECORD_VALUES), in the order a
// store writes them.
void WriteRecord(HKEY root, const wchar_t* path, const DestinationFix& record, size_t count = RECORD_VALUE_COUNT);

bool KeyExists(HKEY root = HKEY_LOCAL_MACHINE, const wchar_t* path = kKeyPath);
bool ValueExists(HKEY root, const wchar_t* path, const wchar_t* name);

// What a failed check says of a key: "none", one not to be read, or each
// value with its number, its degrees or its type and size.
std::string DescribeKey(HKEY root = HKEY_LOCAL_MACHINE, const wchar_t* path = kKeyPath);
// The record's key under both roots.
std::string DescribeRecords();

// Gives the key at path a DACL of one allow entry for everyone; access 0
// denies everyone everything, and 0xFFFFFFFF gives it a null DACL (all
// access). Returns the key opened to change it back.
HKEY SetKeyAccess(HKEY root, const wchar_t* path, DWORD access, DWORD aceFlags = 0);
void RestoreKeyAccess(HKEY key);

// A volatile parent: no non-volatile key can be made under it, which is
// how a root refuses the record here, where the test is the owner of all.
void MakeParentVolatile(HKEY root);

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void DeleteRecords();
};

// A RecordTest whose problem log is in a folder of the case's own, so that
// only its reports are in it.
class LoggedRecordTest : public RecordTest {
protected:
    void SetUp() override;
    void TearDown() override;
    static std::string ProblemLog();
    static void ClearProblemLog();

private:
    std::wstring folder_;
};

}  // namespace kivlode_test
