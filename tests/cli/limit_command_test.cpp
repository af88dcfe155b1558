// The parking limit of kivlode-cli record --for / --until as a user meets
// it: the built program run beside the test, on the real registry, the
// Task Scheduler of the prefix and the shell layer's notification host.
#include <gtest/gtest.h>

#include <windows.h>

#include <taskschd.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <thread>

#include "cli/limit_task.h"
#include "cli/parking_limit.h"
#include "cli/stored_place.h"
#include "saverun/save_location_run.h"
#include "tests/platform/gpsid/test_files.h"
#include "tests/store/record_fixture.h"
#include "tests/support/nmea_text.h"
#include "tests/support/process_run.h"
#include "tests/support/window_input.h"

namespace {

using namespace kivlode_test;
using Microsoft::WRL::ComPtr;

constexpr wchar_t kCli[] = L"kivlode-cli.exe";
constexpr wchar_t kLimitKey[] = L"Software\\kivLODE\\Limit";
constexpr DestinationFix kParked = {2027, 1, 3, 18, 0, 0, 47.25, 8.5};
// The text by which a limit names its record: date, time and both coordinates of kParked with six
// decimals. The two constants must change together, or the limits written here belong to no
// record.
constexpr char kParkedIdentity[] = "2027-01-03 18:00:00 47.250000 8.500000";

// Seconds since 1970. FILETIME counts steps of 100 ns since 1601, so dividing by 10000000 gives
// seconds, and 11644473600 is the number of seconds from 1601 to 1970.
LONGLONG Now()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULARGE_INTEGER ticks{{now.dwLowDateTime, now.dwHighDateTime}};
    return static_cast<LONGLONG>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

// Puts a limit straight into the registry, so a test can start from one without running record.
// Both times are seconds since 1970, as Now gives them.
void WriteLimit(const std::string& record, LONGLONG limitUtc, LONGLONG remindUtc)
{
    // Widens character by character, which is right for ASCII only; the identities are digits and
    // punctuation.
    const std::wstring wide(record.begin(), record.end());
    WriteRaw(HKEY_CURRENT_USER, kLimitKey, L"LimitUtc", REG_QWORD, &limitUtc, sizeof limitUtc);
    WriteRaw(HKEY_CURRENT_USER, kLimitKey, L"RemindUtc", REG_QWORD, &remindUtc, sizeof remindUtc);
    // The size is in bytes and includes the terminating null: the 38 characters of kParkedIdentity
    // take 78 bytes.
    WriteRaw(HKEY_CURRENT_USER, kLimitKey, L"Record", REG_SZ, wide.c_str(),
             static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

// The UTC form in which where prints its times, so a test can search the output for the exact
// second it wrote.
std::string Iso(LONGLONG seconds)
{
    const time_t at = static_cast<time_t>(seconds);
    tm utc;
    gmtime_s(&utc, &at);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The task's folder, or null when the Task Scheduler cannot be reached.
ComPtr<ITaskFolder> TaskRoot()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> folder;
    // A zeroed VARIANT is VT_EMPTY, which to Connect means the local machine and the current user.
    const VARIANT none{};
    // The interface takes a BSTR, which carries its length in front of the text, so a plain wide
    // literal will not do. It is freed below whether or not the connection succeeds.
    BSTR root = SysAllocString(L"\\");
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                   reinterpret_cast<void**>(service.GetAddressOf()))) &&
        SUCCEEDED(service->Connect(none, none, none, none)))
        service->GetFolder(root, folder.GetAddressOf());
    SysFreeString(root);
    return folder;
}

bool TaskExists()
{
    const ComPtr<ITaskFolder> folder = TaskRoot();
    // An unreachable Task Scheduler is a failure of its own. Returning false alone would let a
    // check that the task is gone pass without having looked.
    EXPECT_TRUE(folder);
    if (!folder)
        return false;
    BSTR name = SysAllocString(LimitTaskName().c_str());
    ComPtr<IRegisteredTask> task;
    const bool found = SUCCEEDED(folder->GetTask(name, task.GetAddressOf()));
    SysFreeString(name);
    return found;
}

// A task of the limit's name, as an earlier limit left it.
void RegisterEarlierTask()
{
    const ComPtr<ITaskFolder> folder = TaskRoot();
    ASSERT_TRUE(folder);
    BSTR name = SysAllocString(LimitTaskName().c_str());
    // The limit is an hour away and the reminder 50 minutes, so neither time comes while the test
    // runs.
    BSTR xml =
        SysAllocString(LimitTaskXml({kParkedIdentity, Now() + 3600, Now() + 3000}, L"C:\\kivlode-cli.exe").c_str());
    const VARIANT none{};
    ComPtr<IRegisteredTask> registered;
    // Creates the task or replaces one of the same name. The result is kept in a variable so that
    // both strings are freed before a failed ASSERT returns.
    const HRESULT result = folder->RegisterTask(name, xml, TASK_CREATE_OR_UPDATE, none, none,
                                                TASK_LOGON_INTERACTIVE_TOKEN, none, registered.GetAddressOf());
    SysFreeString(name);
    SysFreeString(xml);
    ASSERT_EQ(result, S_OK);
    // Proves the task is there, so that its absence later in a test shows it was removed.
    ASSERT_TRUE(TaskExists());
}

// The result is not checked, because having no such task is an ordinary case here.
void DeleteTask()
{
    if (const ComPtr<ITaskFolder> folder = TaskRoot()) {
        BSTR name = SysAllocString(LimitTaskName().c_str());
        folder->DeleteTask(name, 0);
        SysFreeString(name);
    }
}

// The limit's bubble as the shell holds it: its title, or "" when none is
// posted.
std::wstring LimitBubbleTitle()
{
    SHNOTIFICATIONDATA data{};
    // The structure's size has to be set before the call.
    data.cbStruct = sizeof data;
    if (SHNotificationGetData(&LIMIT_BUBBLE_CLASS, LIMIT_BUBBLE_ID, &data) != S_OK)
        return L"";
    const std::wstring title = data.pszTitle ? data.pszTitle : L"";
    return title;
}

// Every case starts with no record, no limit, no task and no limit bubble,
// and leaves none.
class LimitCommand : public RecordTest {
protected:
    // The base fixture is set up first and torn down last, so Clear runs inside its lifetime both
    // times. Clearing beforehand as well covers a test run that was broken off and left its limit
    // or task behind.
    void SetUp() override
    {
        RecordTest::SetUp();
        Clear();
    }
    void TearDown() override
    {
        Clear();
        // Clear has just removed the bubble; this gives its window time to go, so that the next
        // case does not meet it.
        EXPECT_TRUE(PumpUntilNoneShown(L"kivLODE.NotificationBubble", 10000));
        RecordTest::TearDown();
    }
    static void Clear()
    {
        // Results are ignored here because the limit may already be gone. RegDeleteKeyW takes the
        // values along with the key.
        RegDeleteKeyW(HKEY_CURRENT_USER, kLimitKey);
        DeleteTask();
        SHNotificationRemove(&LIMIT_BUBBLE_CLASS, LIMIT_BUBBLE_ID);
    }
};

struct UsageCase {
    const char* label;
    const wchar_t* arguments;
    const char* err;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.label;
}

class LimitUsage : public ::testing::TestWithParam<UsageCase> {};

// The launcher's words for the same mistakes, exit 64, and the usage.
TEST_P(LimitUsage, IsRefusedInTheLaunchersWords)
{
    const UsageCase& c = GetParam();
    const ProcessResult run = RunBeside(kCli, c.arguments, {L"KIVLODE_COMMAND="});
    EXPECT_EQ(run.exitCode, 64u);
    // The whole of standard error is compared, so any extra line fails. Standard output need only
    // contain the usage line of record, which is expected for the where and remind rows too.
    EXPECT_EQ(run.err, std::string("kivlode-cli ") + c.err + "\n");
    EXPECT_NE(run.out.find("       kivlode-cli record [--for DURATION | --until HH:MM]\n"), std::string::npos)
        << run.out;
}

// Several rows sit just past a border: 169h is one hour over the 168 allowed, and 24:00 is one
// minute after 23:59. The labels become test names and must stay free of spaces and hyphens.
const UsageCase kUsageCases[] = {
    {"for_without_duration", L"record --for", "record: --for takes a duration, such as 90s, 45m, 2h or 1h30m"},
    {"until_without_time", L"record --until", "record: --until takes a time of day, HH:MM"},
    {"no_time_at_all", L"record --for 0h0m",
     "record: --for: '0h0m' is no time at all; kivlode-cli record without --for keeps no limit"},
    {"no_unit", L"record --for 90",
     "record: --for: '90' has no unit after 90 (h, m or s); a duration is like 90s, 45m, 2h or 1h30m"},
    {"over_a_week", L"record --for 169h", "record: --for: '169h' is longer than 7 days (168h)"},
    {"units_out_of_order", L"record --for 1m1h", "record: --for: '1m1h': h, m and s come in that order, each once"},
    {"hour_past_the_day", L"record --until 24:00", "record: --until: '24:00' is not a time of day: 00:00 to 23:59"},
    {"not_a_clock", L"record --until 7:5", "record: --until: '7:5' is not a time of day HH:MM, such as 18:30"},
    {"both", L"record --for 1h --until 18:30", "record: --for and --until each set the time limit; give one"},
    {"twice", L"record --until 18:30 --until 19:00", "record: --until is given twice"},
    {"unknown_option", L"record --fro 1h", "record: unknown option --fro"},
    {"argument", L"record 1h", "record: '1h' is not an argument that record takes"},
    {"clear_with_json", L"where --clear-limit --json", "where: --clear-limit takes no other option"},
    {"json_with_clear", L"where --json --clear-limit", "where: --clear-limit takes no other option"},
    {"remind_option", L"remind now", "remind: takes no options"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LimitUsage, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.label; });

// where shows the limit of the recorded place, run on its own; not one that
// names another record (a record since, by -GETLOC), nor under the launcher,
// which shows its own.
TEST_F(LimitCommand, WhereShowsTheLimitOfTheRecordedPlaceOnly)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kParked);
    const LONGLONG limitUtc = Now() + 7200;
    WriteLimit(kParkedIdentity, limitUtc, limitUtc - 600);

    const ProcessResult text = RunBeside(kCli, L"where", {L"KIVLODE_COMMAND="});
    EXPECT_EQ(text.exitCode, 0u) << text.err;
    // The leading line break ties the word to the start of a line, so the same word elsewhere in
    // the output does not count.
    EXPECT_NE(text.out.find("\nlimit      "), std::string::npos) << text.out;
    // Two hours less the moments the run took.
    const bool left = text.out.find(" (" + Iso(limitUtc) + "), 2 h 0 min left\n") != std::string::npos ||
                      text.out.find(" (" + Iso(limitUtc) + "), 1 h 59 min left\n") != std::string::npos;
    // Minutes are cut, not rounded: 7200 s left reads 2 h 0 min, but 7199 s already reads 1 h 59
    // min, so either is right.
    EXPECT_TRUE(left) << text.out;
    EXPECT_NE(text.out.find("\nreminder   "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" (" + Iso(limitUtc - 600) + ")\n"), std::string::npos) << text.out;
    const ProcessResult json = RunBeside(kCli, L"where --json", {L"KIVLODE_COMMAND="});
    EXPECT_NE(json.out.find("\"limit_utc\":\"" + Iso(limitUtc) + "\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"remind_utc\":\"" + Iso(limitUtc - 600) + "\""), std::string::npos) << json.out;

    for (const wchar_t* arguments : {L"where", L"where --json"}) {
        const ProcessResult launcher = RunBeside(kCli, arguments, {L"KIVLODE_COMMAND=kivlode"});
        EXPECT_EQ(launcher.exitCode, 0u) << launcher.err;
        // The bare word covers both forms, the line of the text and the limit_utc key of the JSON.
        EXPECT_EQ(launcher.out.find("limit"), std::string::npos) << launcher.out;
    }

    // The same place one second later, 18:00:01, which is enough for another identity. The limit
    // is still in the registry but names the earlier record, so where must leave it out.
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, {2027, 1, 3, 18, 0, 1, 47.25, 8.5});
    for (const wchar_t* arguments : {L"where", L"where --json"}) {
        const ProcessResult later = RunBeside(kCli, arguments, {L"KIVLODE_COMMAND="});
        EXPECT_EQ(later.exitCode, 0u) << later.err;
        EXPECT_EQ(later.out.find("limit"), std::string::npos) << later.out;
        EXPECT_EQ(later.out.find("remind"), std::string::npos) << later.out;
    }
}

struct RemindCase {
    const char* label;
    // Null writes no limit at all.
    const char* record;  // the record the limit names
    // Seconds, negative for a limit already past. An offset and not a time, because the table is
    // built before the tests start to run.
    LONGLONG limitFromNow;
    DWORD exitCode;
    const wchar_t* title;  // the start of the bubble's title; "": no bubble
};

void PrintTo(const RemindCase& c, std::ostream* out)
{
    *out << c.label;
}

class Remind : public LimitCommand, public ::testing::WithParamInterface<RemindCase> {};

TEST_P(Remind, ShowsTheBubbleOnlyWhileTheLimitIsTheRecordsOwn)
{
    const RemindCase& c = GetParam();
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kParked);
    if (c.record != nullptr)
        WriteLimit(c.record, Now() + c.limitFromNow, Now() + c.limitFromNow - 600);

    const ProcessResult run = RunBeside(kCli, L"remind", {L"KIVLODE_COMMAND="});

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::wstring title = LimitBubbleTitle();
    if (*c.title == L'\0') {
        EXPECT_EQ(title, L"");
        EXPECT_EQ(run.err, "kivlode-cli remind: no time limit holds for the recorded place\n");
    } else {
        // The search is held to position 0, so this asks whether the title begins with the text;
        // the time that follows it differs from run to run.
        EXPECT_EQ(title.rfind(c.title, 0), 0u) << std::string(title.begin(), title.end());
    }
}

// A limit 600 s ahead has its reminder due right now; one 60 s past still gets a bubble, with
// other words. The record a second earlier than kParked has a limit yet to come, but not its own,
// so it ends in exit code 3.
const RemindCase kRemindCases[] = {
    {"before_the_limit", kParkedIdentity, 600, 0, L"kivLODE: parking time ends at "},
    {"after_the_limit", kParkedIdentity, -60, 0, L"kivLODE: parking time has run out ("},
    {"another_record", "2027-01-03 17:59:59 47.250000 8.500000", 600, 3, L""},
    {"no_limit", nullptr, 0, 3, L""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Remind, ::testing::ValuesIn(kRemindCases),
                         [](const ::testing::TestParamInfo<RemindCase>& info) { return info.param.label; });

TEST_F(LimitCommand, ClearLimitEndsTheLimitAndItsTask)
{
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kParked);
    WriteLimit(kParkedIdentity, Now() + 3600, Now() + 3000);
    RegisterEarlierTask();

    const ProcessResult cleared = RunBeside(kCli, L"where --clear-limit", {L"KIVLODE_COMMAND="});
    EXPECT_EQ(cleared.exitCode, 0u) << cleared.err;
    EXPECT_EQ(cleared.out, "the time limit is cleared\n");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLimitKey));
    EXPECT_FALSE(TaskExists());

    // A second clearing finds nothing to do and still succeeds, with a text of its own.
    const ProcessResult again = RunBeside(kCli, L"where --clear-limit", {L"KIVLODE_COMMAND="});
    EXPECT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_EQ(again.out, "there is no time limit\n");
}

// Fixes at 12:00:first to 12:00:last, each a little further north.
std::string Replay(int first = 0, int last = 9)
{
    std::string text;
    // Both ends are included, so the defaults give ten fixes.
    for (int second = first; second <= last; ++second)
        text += FixEpoch(second);
    return text;
}

// record --for keeps a limit that names the record it made; a record
// without a limit ends it, and the task of the earlier limit.
TEST_F(LimitCommand, RecordKeepsItsLimitAndAPlainRecordEndsIt)
{
    // Must outlive both runs, since the variable passed to them holds just the path.
    const TempFile replay(Replay());
    const std::wstring gps = L"KIVLODE_GPS=file:" + replay.Path();
    // Taken before the run. The limit counts from a moment inside the run, so it must lie between
    // this time and the time after it, each plus 5400 s for 1h30m.
    const LONGLONG before = Now();

    const ProcessResult limited = RunBeside(kCli, L"record --for 1h30m", {gps, L"KIVLODE_COMMAND="}, 120000);
    // The bubble of the saved location is a different one from the limit's, and the fixture's
    // Clear does not remove it.
    SHNotificationRemove(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID);

    EXPECT_EQ(limited.exitCode, 0u) << limited.err;
    EXPECT_NE(limited.out.find("\nlimit      "), std::string::npos) << limited.out;
    ParkingLimit kept{};
    ASSERT_TRUE(CurrentParkingLimit(&kept)) << limited.out << limited.err;
    EXPECT_GE(kept.limitUtc, before + 5400);
    EXPECT_LE(kept.limitUtc, Now() + 5400);
    EXPECT_EQ(kept.remindUtc, kept.limitUtc - 600);
    // Where the Task Scheduler keeps no time trigger (Wine's), record says so
    // and leaves no task behind; elsewhere the task is there.
    const bool notKept = limited.err.find("the Task Scheduler kept the task without its times") != std::string::npos;
    EXPECT_EQ(TaskExists(), !notKept) << limited.err;

    // The first run may have left no task, so one is registered here to give the plain record
    // something to remove.
    RegisterEarlierTask();
    const ProcessResult plain = RunBeside(kCli, L"record", {gps, L"KIVLODE_COMMAND="}, 120000);
    SHNotificationRemove(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID);

    EXPECT_EQ(plain.exitCode, 0u) << plain.err;
    EXPECT_EQ(plain.out.find("limit"), std::string::npos) << plain.out;
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLimitKey));
    EXPECT_FALSE(TaskExists());
}

// A record --for whose record another run replaced before it kept its
// limit: the other run's limit stays, not this run's. The test holds the
// limit's lock meanwhile, as the other run would while keeping its own.
TEST_F(LimitCommand, ARecordReplacedMeanwhileLeavesTheOthersLimit)
{
    const TempFile replay(Replay());
    // Created already owned by this thread, which must also be the one to release it. If the name
    // existed before, ownership would not be granted, hence the check for ERROR_ALREADY_EXISTS.
    HANDLE lock = CreateMutexW(nullptr, TRUE, L"kivLODE.Limit.Lock");
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ProcessResult run;
    // RunBeside returns only when the program has ended, and the program will be waiting for the
    // lock, so it runs on a thread of its own. That thread fills run, which must not be read
    // before the join.
    std::thread record([&] {
        run = RunBeside(kCli, L"record --for 1h", {L"KIVLODE_GPS=file:" + replay.Path(), L"KIVLODE_COMMAND="}, 120000);
    });
    // Its record is stored: the run goes on to the limit, and waits.
    StoredPlace place{};
    // Polls up to 1200 times at 50 ms, about a minute, for the record dated 2024 that comes from
    // the replay.
    for (int wait = 0;
         wait < 1200 && !(ReadStoredPlace(&place) == StoredPlaceState::Present && place.utc.wYear == 2024); ++wait)
        Sleep(50);
    // Not an ASSERT: returning here would destroy a thread not yet joined, which ends the whole
    // test program.
    EXPECT_EQ(place.utc.wYear, 2024);
    // The run may have stored its record in either hive, so both are overwritten.
    WriteRecord(HKEY_LOCAL_MACHINE, kKeyPath, kParked);
    WriteRecord(HKEY_CURRENT_USER, kKeyPath, kParked);
    const LONGLONG othersLimit = Now() + 7200;
    WriteLimit(kParkedIdentity, othersLimit, othersLimit - 600);
    // Released only once the other record and its limit are in place. Any earlier, the run could
    // still find its own record and keep its own limit.
    ReleaseMutex(lock);
    record.join();
    CloseHandle(lock);
    SHNotificationRemove(&SAVE_LOCATION_BUBBLE_CLASS, SAVE_LOCATION_BUBBLE_ID);

    // Losing the limit does not fail the run, because the place itself was recorded.
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("a record made at the same time replaced this one; the time limit is not kept"),
              std::string::npos)
        << run.err;
    ParkingLimit kept{};
    ASSERT_TRUE(CurrentParkingLimit(&kept)) << run.out << run.err;
    EXPECT_EQ(kept.record, kParkedIdentity);
    EXPECT_EQ(kept.limitUtc, othersLimit);
}

TEST(LimitTaskXml, RunsTheProgramsOwnPathQuotedAtTheReminderAndTheLimit)
{
    // 1798999200 is 2027-01-03 18:00:00 UTC, the limit, and 600 s less is the reminder at 17:50.
    const ParkingLimit limit{kParkedIdentity, 1798999200, 1798998600};
    const std::wstring xml = LimitTaskXml(limit, L"C:\\A & B\\<x>\\kivlode-cli.exe");

    EXPECT_NE(xml.find(L"<TimeTrigger><StartBoundary>2027-01-03T17:50:00Z</StartBoundary>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<TimeTrigger><StartBoundary>2027-01-03T18:00:00Z</StartBoundary>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<LogonType>InteractiveToken</LogonType>"), std::wstring::npos);
    // The path is quoted because it contains spaces, and its markup characters are escaped: A &
    // B\<x> becomes A &amp; B\&lt;x&gt;. Unescaped, the task's XML would not parse.
    EXPECT_NE(xml.find(L"<Command>&quot;C:\\A &amp; B\\&lt;x&gt;\\kivlode-cli.exe&quot;</Command>"
                       L"<Arguments>remind</Arguments>"),
              std::wstring::npos)
        << std::string(xml.begin(), xml.end());

    // A limit sooner than the reminder's lead: one trigger, at once.
    const std::wstring soon = LimitTaskXml({kParkedIdentity, 1798999200, 1798999200}, L"C:\\kivlode-cli.exe");
    // The first and the last match are at the same position, so there is no second trigger.
    EXPECT_EQ(soon.find(L"<TimeTrigger>"), soon.rfind(L"<TimeTrigger>"));
}

}  // namespace
