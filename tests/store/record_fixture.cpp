/*
 * Writes, reads and compares the destination record through plain registry calls, so that the
 * tests can check a store without relying on its own reading. WriteRecord and ReadRawRecord both
 * walk RECORD_VALUES, where a value's type picks a time or a degrees field. The handle
 * SetKeyAccess returns must go to RestoreKeyAccess. RecordTest deletes the parent key under both
 * roots before and after a case; LoggedRecordTest adds a log folder, set up after that and removed
 * before it.
 */
#include "tests/store/record_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/ce/report.h"

namespace kivlode_test {

GPS_POSITION MakeFix(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, double latitude,
                     double longitude)
{
    GPS_POSITION fix{};
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = sizeof(fix);
    fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    // SYSTEMTIME puts the day of the week between month and day. It and the 987 milliseconds are
    // fixed, and DestinationFix has no field for either.
    fix.stUTCTime = {year, month, 3 /* day of week */, day, hour, minute, second, 987};
    fix.dblLatitude = latitude;
    fix.dblLongitude = longitude;
    fix.flSpeed = 12.5f;
    fix.flHeading = 271.0f;
    fix.dwSatelliteCount = 9;
    return fix;
}

GPS_POSITION FixOf(const DestinationFix& r)
{
    return MakeFix(static_cast<WORD>(r.year), static_cast<WORD>(r.month), static_cast<WORD>(r.day),
                   static_cast<WORD>(r.hour), static_cast<WORD>(r.minute), static_cast<WORD>(r.second), r.latitude,
                   r.longitude);
}

void ExpectDestination(const DestinationFix& expected)
{
    const DestinationFix& d = AppState.destination;
    for (const RecordValue& value : RECORD_VALUES) {
        if (value.type == REG_DWORD)
            EXPECT_EQ(d.*value.time, expected.*value.time) << value.name;
        else  // bitwise: the record keeps a double exactly, and NaN payloads too
            EXPECT_EQ(std::memcmp(&(d.*value.degrees), &(expected.*value.degrees), sizeof(double)), 0)
                << value.name << " " << d.*value.degrees;
    }
}

bool SameRecord(const DestinationFix& a, const DestinationFix& b)
{
    // Bitwise, so 0.0 and -0.0 differ and a NaN equals itself. The six four-byte times take 24
    // bytes, which puts the doubles on an eight-byte boundary with no padding to compare.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::string Describe(const DestinationFix& r)
{
    char text[128];
    std::snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u %.17g %.17g", r.year, r.month, r.day, r.hour, r.minute,
                  r.second, r.latitude, r.longitude);
    return text;
}

std::map<std::wstring, RawValue> ReadRawKey(HKEY root, const wchar_t* path)
{
    std::map<std::wstring, RawValue> values;
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    // Ends at the first failure, normally the end of the values; a name over 63 characters or data
    // over 256 bytes would end it too.
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        // Set anew on each turn, as the call replaces it with the length of the name it read: it
        // goes in counting the terminating null and comes out without it. The same holds for size.
        DWORD nameLength = 64;
        BYTE data[256];
        DWORD size = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        values[name] = {type, std::vector<BYTE>(data, data + size)};
    }
    RegCloseKey(key);
    return values;
}

namespace {

// The bytes of the field a value holds, as the registry stores it.
void* FieldBytes(DestinationFix* record, const RecordValue& value)
{
    return value.type == REG_DWORD ? static_cast<void*>(&(record->*value.time))
                                   : static_cast<void*>(&(record->*value.degrees));
}

DWORD FieldSize(const RecordValue& value)
{
    return value.type == REG_DWORD ? sizeof(uint32_t) : sizeof(double);
}

}  // namespace

// Fields are copied as they are found, so on false the record may already hold those before the
// failing one.
bool ReadRawRecord(HKEY root, const wchar_t* path, DestinationFix* record)
{
    const auto values = ReadRawKey(root, path);
    for (const RecordValue& value : RECORD_VALUES) {
        const auto found = values.find(value.name);
        if (found == values.end() || found->second.type != value.type || found->second.data.size() != FieldSize(value))
            return false;
        std::memcpy(FieldBytes(record, value), found->second.data.data(), FieldSize(value));
    }
    return true;
}

RawValue Dword(DWORD value)
{
    RawValue raw{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(raw.data.data(), &value, 4);
    return raw;
}

RawValue Degrees(double value)
{
    RawValue raw{REG_BINARY, std::vector<BYTE>(8)};
    std::memcpy(raw.data.data(), &value, 8);
    return raw;
}

// Makes the key when it is missing. Type, bytes and size are taken as given, which lets a test
// write a malformed value.
void WriteRaw(HKEY root, const wchar_t* path, LPCWSTR name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void WriteRaw(LPCWSTR name, DWORD type, const void* data, DWORD size)
{
    WriteRaw(HKEY_LOCAL_MACHINE, kKeyPath, name, type, data, size);
}

void WriteDword(LPCWSTR name, DWORD value)
{
    WriteRaw(name, REG_DWORD, &value, 4);
}
void WriteDegrees(LPCWSTR name, double value)
{
    WriteRaw(name, REG_BINARY, &value, 8);
}

// Adds or overwrites and deletes nothing: a StoreOrder already in the key stays. With count 5 the
// first five values are written and the last three are left as they were.
void WriteRecord(HKEY root, const wchar_t* path, const DestinationFix& record, size_t count)
{
    DestinationFix written = record;  // FieldBytes points into a record it may write
    for (size_t i = 0; i < count && i < RECORD_VALUE_COUNT; ++i) {
        const RecordValue& value = RECORD_VALUES[i];
        WriteRaw(root, path, value.name, value.type, FieldBytes(&written, value), FieldSize(value));
    }
}

bool KeyExists(HKEY root, const wchar_t* path)
{
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool ValueExists(HKEY root, const wchar_t* path, const wchar_t* name)
{
    return ReadRawKey(root, path).count(name) == 1;
}

std::string DescribeKey(HKEY root, const wchar_t* path)
{
    HKEY key;
    // Opened first for its error code, since ReadRawKey gives the same empty map for a missing key
    // and a refused one.
    const LSTATUS opened = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return "none";
    if (opened != ERROR_SUCCESS)
        return "a key not to be read (error " + std::to_string(opened) + ")";
    RegCloseKey(key);
    const auto values = ReadRawKey(root, path);
    if (values.empty())
        return "no values";
    std::ostringstream text;
    text.precision(17);
    const char* separator = "";
    for (const auto& [name, value] : values) {
        text << separator << std::string(name.begin(), name.end()) << " ";
        separator = ", ";
        if (value.type == REG_DWORD && value.data.size() == 4)
            text << *reinterpret_cast<const DWORD*>(value.data.data());
        else if (value.type == REG_BINARY && value.data.size() == 8)
            text << *reinterpret_cast<const double*>(value.data.data());
        else
            text << "(type " << value.type << ", " << value.data.size() << " bytes)";
    }
    return text.str();
}

std::string DescribeRecords()
{
    return "the machine's key: " + DescribeKey(HKEY_LOCAL_MACHINE) + "; the user's: " + DescribeKey(HKEY_CURRENT_USER);
}

// An open handle keeps the rights it was opened with, whatever DACL the key gets next. That is how
// RestoreKeyAccess can still write the DACL after access 0 has shut everyone out.
HKEY SetKeyAccess(HKEY root, const wchar_t* path, DWORD access, DWORD aceFlags)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, WRITE_DAC | READ_CONTROL, &key), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR descriptor;
    EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        << "last error " << GetLastError();
    // An ACL must start on a DWORD boundary. One entry for everyone takes 28 bytes: 8 for the
    // ACL's header, 8 for the entry's header and mask, 12 for the SID.
    alignas(DWORD) BYTE aclBuffer[256];
    ACL* acl = reinterpret_cast<ACL*>(aclBuffer);
    EXPECT_TRUE(InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION)) << "last error " << GetLastError();
    // A null DACL grants all access, while the empty one left when access is 0 grants none.
    if (access == 0xFFFFFFFF) {
        EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) << "last error " << GetLastError();
    } else {
        if (access != 0) {
            BYTE everyone[SECURITY_MAX_SID_SIZE];
            DWORD sidSize = sizeof(everyone);
            EXPECT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sidSize))
                << "last error " << GetLastError();
            EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, aceFlags, access, everyone))
                << "access 0x" << std::hex << access << ", flags 0x" << aceFlags << std::dec << ", last error "
                << GetLastError();
        }
        EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) << "last error " << GetLastError();
    }
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    return key;
}

// Takes over the handle from SetKeyAccess and closes it. The key ends with a null DACL, not with
// the one it had before the change.
void RestoreKeyAccess(HKEY key)
{
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION)) << "last error " << GetLastError();
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE)) << "last error " << GetLastError();
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The parent must not exist yet: RegCreateKeyExW ignores the volatile option when it opens a key
// that is already there. Call this before anything is written under that root.
void MakeParentVolatile(HKEY root)
{
    HKEY parent;
    ASSERT_EQ(
        RegCreateKeyExW(root, kParentPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(parent);
}

void RecordTest::SetUp()
{
    DeleteRecords();
    // A failed ASSERT in DeleteRecords returns from that function alone, so the outcome is checked
    // again here.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE)) << "left after the delete: " << DescribeKey(HKEY_LOCAL_MACHINE);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER)) << "left after the delete: " << DescribeKey(HKEY_CURRENT_USER);
    AppState.destination = {};
}

void RecordTest::TearDown()
{
    DeleteRecords();
}

// The parent goes too: a case may have made it volatile.
void RecordTest::DeleteRecords()
{
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Takes Journal and Previous along as subkeys. No parent at all is a normal start, not a
        // failure.
        const LSTATUS status = RegDeleteTreeW(root, kParentPath);
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    }
}

void LoggedRecordTest::SetUp()
{
    RecordTest::SetUp();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"kivlode_record_log_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    // Set before ClearProblemLog, so that the path it asks for is in this folder.
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder_.c_str());
    ClearProblemLog();
}

void LoggedRecordTest::TearDown()
{
    // RemoveDirectoryW takes only empty folders, so the order is log, subfolder, folder. The
    // variable is unset once the log's path is no longer needed.
    ClearProblemLog();
    RemoveDirectoryW((folder_ + L"\\kivLODE").c_str());
    RemoveDirectoryW(folder_.c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    RecordTest::TearDown();
}

std::string LoggedRecordTest::ProblemLog()
{
    std::string contents;
    // Sharing for write lets the log be read while a writer still has it open. With no log there,
    // the result is an empty string.
    HANDLE log = CreateFileW(kivlode::ce::ProblemLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return contents;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(log, buffer, sizeof buffer, &got, nullptr) && got > 0)
        contents.append(buffer, got);
    CloseHandle(log);
    return contents;
}

void LoggedRecordTest::ClearProblemLog()
{
    DeleteFileW(kivlode::ce::ProblemLogPath().c_str());
}

}  // namespace kivlode_test
