// The destination record against the real registry of the test prefix.
// Every case starts from a deleted key; the ctest entries hold the
// destination_key lock so no other test sees the key half set up.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "store/destination_store.h"

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Orm Instruments\\kivLODE";

// A recognisable pattern in every field, so "left as it was" can be told
// apart from "read as zero".
constexpr DestinationFix kSentinel = {7777, 77, 77, 77, 77, 77, -777.25, 777.75};

GPS_POSITION MakeFix(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                     double latitude, double longitude)
{
    GPS_POSITION fix{};
    fix.dwVersion = GPS_VERSION_1;
    fix.dwSize = sizeof(fix);
    fix.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    fix.stUTCTime = {year, month, 3 /* day of week */, day, hour, minute, second, 987};
    fix.dblLatitude = latitude;
    fix.dblLongitude = longitude;
    fix.flSpeed = 12.5f;
    fix.flHeading = 271.0f;
    fix.dwSatelliteCount = 9;
    return fix;
}

void ExpectDestination(const DestinationFix& expected)
{
    const DestinationFix& d = AppState.destination;
    EXPECT_EQ(d.year, expected.year);
    EXPECT_EQ(d.month, expected.month);
    EXPECT_EQ(d.day, expected.day);
    EXPECT_EQ(d.hour, expected.hour);
    EXPECT_EQ(d.minute, expected.minute);
    EXPECT_EQ(d.second, expected.second);
    // Bitwise: the record keeps a double exactly, and NaN payloads too.
    EXPECT_EQ(std::memcmp(&d.latitude, &expected.latitude, 8), 0) << d.latitude;
    EXPECT_EQ(std::memcmp(&d.longitude, &expected.longitude, 8), 0) << d.longitude;
}

struct RawValue {
    DWORD type;
    std::vector<BYTE> data;
};

// Every value of the key, by the exact name it is stored under.
std::map<std::wstring, RawValue> ReadRawKey()
{
    std::map<std::wstring, RawValue> values;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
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

void WriteRaw(LPCWSTR name, DWORD type, const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void WriteDword(LPCWSTR name, DWORD value) { WriteRaw(name, REG_DWORD, &value, 4); }
void WriteDegrees(LPCWSTR name, double value) { WriteRaw(name, REG_BINARY, &value, 8); }

bool KeyExists()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class DestinationStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteKey();
        ASSERT_FALSE(KeyExists());
        AppState.destination = {};
    }
    void TearDown() override { DeleteKey(); }

    static void DeleteKey()
    {
        LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKeyPath);
        ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    }
};

TEST_F(DestinationStore, StoresEightValuesInTheRecordsForm)
{
    const GPS_POSITION fix = MakeFix(2026, 7, 14, 9, 5, 41, 48.137154, -11.576124);
    EXPECT_TRUE(StoreDestination(fix));

    const auto values = ReadRawKey();
    ASSERT_EQ(values.size(), 8u);
    const std::map<std::wstring, DWORD> times = {
        {L"TimeYear", 2026}, {L"TimeMonth", 7}, {L"TimeDay", 14},
        {L"TimeHour", 9},    {L"TimeMin", 5},   {L"TimeSec", 41}};
    for (const auto& [name, expected] : times) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_EQ(values.count(name), 1u);
        EXPECT_EQ(values.at(name).type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(values.at(name).data, Dword(expected).data);
    }
    // Names are case-sensitive on the way out of RegEnumValueW: "lat", not "Lat".
    ASSERT_EQ(values.count(L"lat"), 1u);
    ASSERT_EQ(values.count(L"long"), 1u);
    EXPECT_EQ(values.at(L"lat").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(values.at(L"long").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(values.at(L"lat").data, Degrees(48.137154).data);
    EXPECT_EQ(values.at(L"long").data, Degrees(-11.576124).data);
}

TEST_F(DestinationStore, RoundTrips)
{
    struct Case {
        GPS_POSITION fix;
        DestinationFix expected;
    };
    const double tiny = 4.9406564584124654e-324;  // the smallest subnormal
    const Case cases[] = {
        {MakeFix(2026, 7, 14, 9, 5, 41, 48.137154, 11.576124),
         {2026, 7, 14, 9, 5, 41, 48.137154, 11.576124}},
        {MakeFix(1999, 1, 1, 0, 0, 0, -90.0, -180.0), {1999, 1, 1, 0, 0, 0, -90.0, -180.0}},
        {MakeFix(2038, 2, 28, 12, 59, 59, 89.999999999, 179.99999999999997),
         {2038, 2, 28, 12, 59, 59, 89.999999999, 179.99999999999997}},
        {MakeFix(2026, 3, 9, 6, 7, 8, -0.0, tiny), {2026, 3, 9, 6, 7, 8, -0.0, tiny}},
        // Sixteen-bit fields widen without sign.
        {MakeFix(0xFFFF, 0x8000, 0xFFFE, 0x8001, 0xFFFF, 0x7FFF, 1.0, 2.0),
         {0xFFFF, 0x8000, 0xFFFE, 0x8001, 0xFFFF, 0x7FFF, 1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fix.stUTCTime.wYear);
        ASSERT_TRUE(StoreDestination(c.fix));
        AppState.destination = {};
        LoadDestination();
        ExpectDestination(c.expected);
    }
}

TEST_F(DestinationStore, StoresTheUtcDateOfAFixAtTheTurnOfTheYear)
{
    const GPS_POSITION fix = MakeFix(2026, 12, 31, 23, 30, 0, 59.329, 18.068);
    ASSERT_TRUE(StoreDestination(fix));
    const auto values = ReadRawKey();
    EXPECT_EQ(values.at(L"TimeYear").data, Dword(2026).data);
    EXPECT_EQ(values.at(L"TimeMonth").data, Dword(12).data);
    EXPECT_EQ(values.at(L"TimeDay").data, Dword(31).data);
    EXPECT_EQ(values.at(L"TimeHour").data, Dword(23).data);
    EXPECT_EQ(values.at(L"TimeMin").data, Dword(30).data);
    EXPECT_EQ(values.at(L"TimeSec").data, Dword(0).data);

    LoadDestination();
    ExpectDestination({2026, 12, 31, 23, 30, 0, 59.329, 18.068});
}

TEST_F(DestinationStore, NoKeyLeavesTheDestinationAsItWas)
{
    LoadDestination();
    ExpectDestination({});
    EXPECT_FALSE(KeyExists()) << "loading must not create the key";

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kSentinel);
}

TEST_F(DestinationStore, AKeyWithSomeValuesFillsOnlyThoseFields)
{
    WriteDword(L"TimeHour", 17);
    WriteDword(L"TimeSec", 3);
    WriteDegrees(L"lat", 51.5007);

    LoadDestination();
    ExpectDestination({0, 0, 0, 17, 0, 3, 51.5007, 0.0});

    AppState.destination = kSentinel;
    LoadDestination();
    DestinationFix expected = kSentinel;
    expected.hour = 17;
    expected.second = 3;
    expected.latitude = 51.5007;
    ExpectDestination(expected);
}

TEST_F(DestinationStore, EachStoreReplacesAllEightValuesAndDeletesNothing)
{
    // A value that is not the program's survives every store.
    WriteDword(L"Unrelated", 5);
    ASSERT_TRUE(StoreDestination(MakeFix(2025, 1, 2, 3, 4, 5, 10.0, 20.0)));
    // The stored form of the record replaced by a foreign type first:
    // a store must put the record's own types back.
    const wchar_t text[] = L"x";
    WriteRaw(L"TimeDay", REG_SZ, text, sizeof(text));
    WriteRaw(L"long", REG_DWORD, text, 4);

    ASSERT_TRUE(StoreDestination(MakeFix(2026, 6, 7, 8, 9, 10, -33.8568, 151.2153)));
    const auto values = ReadRawKey();
    EXPECT_EQ(values.size(), 9u);
    EXPECT_EQ(values.at(L"Unrelated").data, Dword(5).data);
    EXPECT_EQ(values.at(L"TimeDay").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(values.at(L"long").type, static_cast<DWORD>(REG_BINARY));

    LoadDestination();
    ExpectDestination({2026, 6, 7, 8, 9, 10, -33.8568, 151.2153});
}

// A stored value not in the record's form: the field keeps what it held,
// its neighbours are untouched, and every good value is still read.
TEST_F(DestinationStore, ValuesNotInTheRecordsFormLeaveTheirFieldAlone)
{
    struct Case {
        const char* what;
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::vector<BYTE> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<BYTE> seven = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<BYTE> eight = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1.0
    const std::vector<BYTE> big(4096, 0x41);
    const Case cases[] = {
        {"lat too long", L"lat", REG_BINARY, twelve},
        {"long too long", L"long", REG_BINARY, twelve},
        {"lat too short", L"lat", REG_BINARY, seven},
        {"long empty", L"long", REG_BINARY, {}},
        {"lat far too long", L"lat", REG_BINARY, big},
        {"lat as a DWORD", L"lat", REG_DWORD, {1, 0, 0, 0}},
        {"long as a QWORD", L"long", REG_QWORD, eight},
        {"lat as a string of 8 bytes", L"lat", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 0, 0}},
        {"hour as a string", L"TimeHour", REG_SZ, {'9', 0, 0, 0}},
        {"minute as binary", L"TimeMin", REG_BINARY, {9, 0, 0, 0}},
        {"second as a QWORD", L"TimeSec", REG_QWORD, eight},
        {"day as a short DWORD", L"TimeDay", REG_DWORD, {9, 0}},
        {"year as a long DWORD", L"TimeYear", REG_DWORD, twelve},
    };
    const GPS_POSITION good = MakeFix(2026, 4, 5, 6, 7, 8, 45.5, -73.5);
    const DestinationFix stored = {2026, 4, 5, 6, 7, 8, 45.5, -73.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StoreDestination(good));
        WriteRaw(c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));

        AppState.destination = kSentinel;
        LoadDestination();

        DestinationFix expected = stored;
        const std::wstring name = c.name;
        if (name == L"lat") expected.latitude = kSentinel.latitude;
        if (name == L"long") expected.longitude = kSentinel.longitude;
        if (name == L"TimeYear") expected.year = kSentinel.year;
        if (name == L"TimeMonth") expected.month = kSentinel.month;
        if (name == L"TimeDay") expected.day = kSentinel.day;
        if (name == L"TimeHour") expected.hour = kSentinel.hour;
        if (name == L"TimeMin") expected.minute = kSentinel.minute;
        if (name == L"TimeSec") expected.second = kSentinel.second;
        ExpectDestination(expected);
    }
}

TEST_F(DestinationStore, AValueNamedLikeTheRecordButAKeyIsNotRead)
{
    ASSERT_TRUE(StoreDestination(MakeFix(2026, 4, 5, 6, 7, 8, 45.5, -73.5)));
    HKEY parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(parent, L"lat"), ERROR_SUCCESS);
    HKEY child;
    ASSERT_EQ(RegCreateKeyExW(parent, L"lat", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination({2026, 4, 5, 6, 7, 8, kSentinel.latitude, -73.5});
}

// A key whose security denies everyone access: the load reads nothing,
// and the store says it failed instead of pretending it recorded the fix.
TEST_F(DestinationStore, AKeyThatCannotBeOpenedIsReadAsNothingAndRefusesAStore)
{
    ASSERT_TRUE(StoreDestination(MakeFix(2026, 4, 5, 6, 7, 8, 45.5, -73.5)));

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, WRITE_DAC | READ_CONTROL, &key),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR denyAll;
    ASSERT_TRUE(InitializeSecurityDescriptor(&denyAll, SECURITY_DESCRIPTOR_REVISION));
    ACL emptyAcl;
    ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof(emptyAcl), ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&denyAll, TRUE, &emptyAcl, FALSE));
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &denyAll), ERROR_SUCCESS);

    HKEY probe;
    const LSTATUS denied = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &probe);
    if (denied == ERROR_SUCCESS)
        RegCloseKey(probe);
    EXPECT_EQ(denied, ERROR_ACCESS_DENIED) << "the prefix does not enforce key security";

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kSentinel);
    EXPECT_FALSE(StoreDestination(MakeFix(2027, 1, 1, 1, 1, 1, 1.0, 1.0)));

    // Give access back so the key can be deleted.
    SECURITY_DESCRIPTOR open;
    ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &open), ERROR_SUCCESS);
    RegCloseKey(key);

    LoadDestination();
    ExpectDestination({2026, 4, 5, 6, 7, 8, 45.5, -73.5});
}

}  // namespace
