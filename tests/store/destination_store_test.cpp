// The destination record against the real registry of the test prefix.
// Every case starts with no record under either root; the ctest entries
// hold the destination_key lock so no other test sees the key half set up.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "gps/app_state.h"
#include "store/destination_store.h"
#include "tests/store/lock_holder.h"
#include "tests/store/record_fixture.h"

namespace {

using namespace kivlode_test;

using DestinationStore = RecordTest;

TEST_F(DestinationStore, StoresEightValuesInTheRecordsForm)
{
    const GPS_POSITION fix = MakeFix(2026, 7, 14, 9, 5, 41, 48.137154, -11.576124);
    EXPECT_TRUE(StoreDestination(fix)) << DescribeRecords();

    const auto values = ReadRawKey();
    // The eight and the order of store beside them: the first store of all.
    ASSERT_EQ(values.size(), 9u);
    ASSERT_EQ(values.count(L"StoreOrder"), 1u);
    EXPECT_EQ(values.at(L"StoreOrder").type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(values.at(L"StoreOrder").data, std::vector<BYTE>({1, 0, 0, 0, 0, 0, 0, 0}));
    const std::map<std::wstring, DWORD> times = {{L"TimeYear", 2026}, {L"TimeMonth", 7}, {L"TimeDay", 14},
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

    // Where the machine's key may be written, the user's hive is left alone.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER)) << "the key is there: " << DescribeKey(HKEY_CURRENT_USER);
}

// Beside the eight, the fix's uncertainty in centimetres, from its HDOP
// times the nominal range error (19 m, 4.75 m with DGPS); none when the fix
// has no HDOP, and then none left over from the record it replaces. One not
// in its form is read as none.
TEST_F(DestinationStore, KeepsTheFixsUncertaintyBesideTheRecord)
{
    const struct {
        const char* what;
        bool hdopGiven;
        float hdop;
        GPS_FIX_QUALITY quality;
        DWORD centimetres;  // 0: no value
    } cases[] = {
        {"GPS", true, 0.6f, GPS_FIX_QUALITY_GPS, 1140},
        {"no HDOP after one", false, 0.6f, GPS_FIX_QUALITY_GPS, 0},
        {"DGPS", true, 0.98f, GPS_FIX_QUALITY_DGPS, 466},
        {"an HDOP of 0, not known", true, 0.0f, GPS_FIX_QUALITY_GPS, 0},
        {"quality unknown", true, 7.2f, GPS_FIX_QUALITY_UNKNOWN, 13680},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GPS_POSITION fix = MakeFix(2026, 7, 14, 9, 5, 41, 48.137154, -11.576124);
        if (c.hdopGiven)
            fix.dwValidFields |= GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
        fix.flHorizontalDilutionOfPrecision = c.hdop;
        fix.FixQuality = c.quality;
        ASSERT_TRUE(StoreDestination(fix)) << DescribeRecords();
        const auto values = ReadRawKey();
        if (c.centimetres == 0) {
            EXPECT_EQ(values.count(L"UncertaintyCm"), 0u);
        } else {
            ASSERT_EQ(values.count(L"UncertaintyCm"), 1u);
            EXPECT_EQ(values.at(L"UncertaintyCm").type, static_cast<DWORD>(REG_DWORD));
            EXPECT_EQ(values.at(L"UncertaintyCm").data, Dword(c.centimetres).data);
        }
        RecordReading reading;
        ASSERT_TRUE(ReadDestination(&reading));
        EXPECT_EQ(reading.uncertaintyCm, c.centimetres);
    }
    const wchar_t text[] = L"1140";
    WriteRaw(L"UncertaintyCm", REG_SZ, text, sizeof(text));
    RecordReading reading;
    ASSERT_TRUE(ReadDestination(&reading));
    EXPECT_EQ(reading.uncertaintyCm, 0u);
    EXPECT_EQ(FoundCount(reading), RECORD_VALUE_COUNT);
}

TEST_F(DestinationStore, RoundTrips)
{
    struct Case {
        GPS_POSITION fix;
        DestinationFix stored;
        DestinationFix loaded;
    };
    const double tiny = 4.9406564584124654e-324;  // the smallest subnormal
    const Case cases[] = {
        {MakeFix(2026, 7, 14, 9, 5, 41, 48.137154, 11.576124),
         {2026, 7, 14, 9, 5, 41, 48.137154, 11.576124},
         {2026, 7, 14, 9, 5, 41, 48.137154, 11.576124}},
        {MakeFix(1999, 1, 1, 0, 0, 0, -90.0, -180.0),
         {1999, 1, 1, 0, 0, 0, -90.0, -180.0},
         {1999, 1, 1, 0, 0, 0, -90.0, -180.0}},
        {MakeFix(2038, 2, 28, 12, 59, 59, 89.999999999, 179.99999999999997),
         {2038, 2, 28, 12, 59, 59, 89.999999999, 179.99999999999997},
         {2038, 2, 28, 12, 59, 59, 89.999999999, 179.99999999999997}},
        {MakeFix(2026, 3, 9, 6, 7, 8, -0.0, tiny),
         {2026, 3, 9, 6, 7, 8, -0.0, tiny},
         {2026, 3, 9, 6, 7, 8, -0.0, tiny}},
        // Sixteen-bit fields widen without sign; read back, each is out of
        // its range and so taken for absent.
        {MakeFix(0xFFFF, 0x8000, 0xFFFE, 0x8001, 0xFFFF, 0x7FFF, 1.0, 2.0),
         {0xFFFF, 0x8000, 0xFFFE, 0x8001, 0xFFFF, 0x7FFF, 1.0, 2.0},
         {0, 0, 0, 0, 0, 0, 1.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fix.stUTCTime.wYear);
        ASSERT_TRUE(StoreDestination(c.fix)) << DescribeRecords();
        DestinationFix stored{};
        ASSERT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &stored)) << DescribeRecords();
        EXPECT_TRUE(SameRecord(stored, c.stored)) << Describe(stored);
        AppState.destination = {};
        LoadDestination();
        ExpectDestination(c.loaded);
    }
}

TEST_F(DestinationStore, StoresTheUtcDateOfAFixAtTheTurnOfTheYear)
{
    const GPS_POSITION fix = MakeFix(2026, 12, 31, 23, 30, 0, 59.329, 18.068);
    ASSERT_TRUE(StoreDestination(fix)) << DescribeRecords();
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

    // Zeros alone cannot tell an untouched destination from one the load cleared, so the second
    // half repeats the load with the sentinel.
    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kSentinel);
}

TEST_F(DestinationStore, AKeyWithSomeValuesFillsOnlyThoseFields)
{
    // The first write creates the key, and no store runs here, so the other five values are
    // missing from it.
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
    ASSERT_TRUE(StoreDestination(MakeFix(2025, 1, 2, 3, 4, 5, 10.0, 20.0))) << DescribeRecords();
    // The stored form of the record replaced by a foreign type first:
    // a store must put the record's own types back.
    const wchar_t text[] = L"x";
    WriteRaw(L"TimeDay", REG_SZ, text, sizeof(text));
    WriteRaw(L"long", REG_DWORD, text, 4);

    ASSERT_TRUE(StoreDestination(MakeFix(2026, 6, 7, 8, 9, 10, -33.8568, 151.2153))) << DescribeRecords();
    const auto values = ReadRawKey();
    EXPECT_EQ(values.size(), 10u);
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
        ASSERT_TRUE(StoreDestination(good)) << DescribeRecords();
        WriteRaw(c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));

        AppState.destination = kSentinel;
        LoadDestination();

        DestinationFix expected = stored;
        const std::wstring name = c.name;
        if (name == L"lat")
            expected.latitude = kSentinel.latitude;
        if (name == L"long")
            expected.longitude = kSentinel.longitude;
        if (name == L"TimeYear")
            expected.year = kSentinel.year;
        if (name == L"TimeMonth")
            expected.month = kSentinel.month;
        if (name == L"TimeDay")
            expected.day = kSentinel.day;
        if (name == L"TimeHour")
            expected.hour = kSentinel.hour;
        if (name == L"TimeMin")
            expected.minute = kSentinel.minute;
        if (name == L"TimeSec")
            expected.second = kSentinel.second;
        ExpectDestination(expected);
    }
}

TEST_F(DestinationStore, AValueNamedLikeTheRecordButAKeyIsNotRead)
{
    ASSERT_TRUE(StoreDestination(MakeFix(2026, 4, 5, 6, 7, 8, 45.5, -73.5))) << DescribeRecords();
    HKEY parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(parent, L"lat"), ERROR_SUCCESS);
    HKEY child;
    ASSERT_EQ(RegCreateKeyExW(parent, L"lat", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(parent);

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination({2026, 4, 5, 6, 7, 8, kSentinel.latitude, -73.5});
}

// A machine key whose security denies everyone access: the load reads
// nothing there, and the store goes to the user's hive instead; with the
// user's key denied too, the store says it failed instead of pretending
// it recorded the fix.
TEST_F(DestinationStore, AKeyThatCannotBeOpenedIsReadAsNothingAndRefusesAStore)
{
    ASSERT_TRUE(StoreDestination(MakeFix(2026, 4, 5, 6, 7, 8, 45.5, -73.5))) << DescribeRecords();
    HKEY machineKey = SetKeyAccess(HKEY_LOCAL_MACHINE, kKeyPath, 0);

    HKEY probe;
    const LSTATUS denied = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_QUERY_VALUE, &probe);
    if (denied == ERROR_SUCCESS)
        RegCloseKey(probe);
    EXPECT_EQ(denied, ERROR_ACCESS_DENIED) << "the prefix does not enforce key security";

    AppState.destination = kSentinel;
    LoadDestination();
    ExpectDestination(kSentinel);

    EXPECT_TRUE(StoreDestination(MakeFix(2027, 1, 1, 1, 1, 1, 1.0, 1.0))) << DescribeRecords();
    DestinationFix inUserHive{};
    EXPECT_TRUE(ReadRawRecord(HKEY_CURRENT_USER, kKeyPath, &inUserHive))
        << "the user's key: " << DescribeKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(SameRecord(inUserHive, {2027, 1, 1, 1, 1, 1, 1.0, 1.0})) << Describe(inUserHive);
    LoadDestination();
    ExpectDestination({2027, 1, 1, 1, 1, 1, 1.0, 1.0});

    HKEY userKey = SetKeyAccess(HKEY_CURRENT_USER, kKeyPath, 0);
    EXPECT_FALSE(StoreDestination(MakeFix(2028, 2, 2, 2, 2, 2, 2.0, 2.0))) << "stored: " << DescribeRecords();

    // Give access back so the keys can be deleted.
    RestoreKeyAccess(userKey);
    RestoreKeyAccess(machineKey);
    DestinationFix machine{};
    ASSERT_TRUE(ReadRawRecord(HKEY_LOCAL_MACHINE, kKeyPath, &machine))
        << "the machine's key: " << DescribeKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(SameRecord(machine, {2026, 4, 5, 6, 7, 8, 45.5, -73.5})) << Describe(machine);
    ASSERT_TRUE(ReadRawRecord(HKEY_CURRENT_USER, kKeyPath, &inUserHive))
        << "the user's key: " << DescribeKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(SameRecord(inUserHive, {2027, 1, 1, 1, 1, 1, 1.0, 1.0})) << Describe(inUserHive);
}

using DamagedRecordLoad = LoggedRecordTest;

// A damaged record: the guidance screen reads a value out of its range as
// it reads one of the wrong type (its field stays as it was: zero in the
// program), takes the others, and the log says which value and why.
TEST_F(DamagedRecordLoad, AValueOutOfItsRangeIsTakenForAbsentAndReported)
{
    struct Case {
        const char* what;
        DestinationFix record;
        DestinationFix loaded;
        std::vector<std::string> problems;
    };
    const DestinationFix& s = kSentinel;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"month 13 and latitude 95",
         {2026, 13, 5, 6, 7, 8, 95.0, -73.5},
         {2026, s.month, 5, 6, 7, 8, s.latitude, -73.5},
         {"TimeMonth is 13, outside 1 to 12", "lat is 95.000000, outside -90 to 90"}},
        {"year 65535",
         {65535, 4, 5, 6, 7, 8, 45.5, -73.5},
         {s.year, 4, 5, 6, 7, 8, 45.5, -73.5},
         {"TimeYear is 65535, outside 1601 to 30827"}},
        {"day 0 and minute 60",
         {2026, 4, 0, 6, 60, 8, 45.5, -73.5},
         {2026, 4, s.day, 6, s.minute, 8, 45.5, -73.5},
         {"TimeDay is 0, outside 1 to 31", "TimeMin is 60, outside 0 to 59"}},
        {"hour 24",
         {2026, 4, 5, 24, 7, 8, 45.5, -73.5},
         {2026, 4, 5, s.hour, 7, 8, 45.5, -73.5},
         {"TimeHour is 24, outside 0 to 23"}},
        {"second 60",
         {2026, 4, 5, 6, 7, 60, 45.5, -73.5},
         {2026, 4, 5, 6, 7, s.second, 45.5, -73.5},
         {"TimeSec is 60, outside 0 to 59"}},
        {"longitude -180.5",
         {2026, 4, 5, 6, 7, 8, 45.5, -180.5},
         {2026, 4, 5, 6, 7, 8, 45.5, s.longitude},
         {"long is -180.500000, outside -180 to 180"}},
        {"latitude not a number",
         {2026, 4, 5, 6, 7, 8, nan, -73.5},
         {2026, 4, 5, 6, 7, 8, s.latitude, -73.5},
         {"lat is not a number"}},
        // Every value in its range, the record damaged all the same.
        {"30 February",
         {2026, 2, 30, 6, 7, 8, 45.5, -73.5},
         {2026, 2, 30, 6, 7, 8, 45.5, -73.5},
         {"the date 2026-2-30 does not exist"}},
        {"the year 2999",
         {2999, 4, 5, 6, 7, 8, 45.5, -73.5},
         {2999, 4, 5, 6, 7, 8, 45.5, -73.5},
         {"the date 2999-4-5 is after "}},
        {"a whole record", {2026, 4, 5, 6, 7, 8, 45.5, -73.5}, {2026, 4, 5, 6, 7, 8, 45.5, -73.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteRecords();
        ClearProblemLog();
        WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, c.record);

        AppState.destination = kSentinel;
        LoadDestination();
        ExpectDestination(c.loaded);

        const std::string log = ProblemLog();
        const size_t report = log.find("kivLODE store: the recorded place is damaged: ");
        if (c.problems.empty()) {
            EXPECT_EQ(report, std::string::npos) << log;
            continue;
        }
        if (report == std::string::npos) {
            ADD_FAILURE() << "no report of the damage; the log: " << log;
            continue;
        }
        const std::string line = log.substr(report, log.find('\n', report) - report);
        for (const std::string& problem : c.problems)
            EXPECT_NE(line.find(problem), std::string::npos) << line;
    }
}

using BusyRecordLoad = LoggedRecordTest;

// A holder that keeps the record's lock past the wait: the guidance screen
// shows no recorded place, and the log says why.
TEST_F(BusyRecordLoad, ALockHeldPastTheWaitIsReported)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, {2026, 4, 5, 6, 7, 8, 45.5, -73.5});
    {
        LockHeldByName holder;
        ASSERT_TRUE(holder.Holding());
        AppState.destination = kSentinel;
        LoadDestination();
    }
    ExpectDestination(kSentinel);
    const std::string log = ProblemLog();
    EXPECT_NE(log.find("kivLODE store: the recorded place is busy: another kivLODE process has held its lock for over "
                       "10 s; the guidance screen shows no recorded place"),
              std::string::npos)
        << log;
}

}  // namespace
