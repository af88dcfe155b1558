// The one reporter: its texts, and its log file where the program believes
// the user's local application data is, written by two processes at once.
#include "platform/ce/report.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

using kivlode::ce::ErrorText;
using kivlode::ce::Printable;
using kivlode::ce::ProblemLogPath;
using kivlode::ce::ReportProblem;
using kivlode_test::FileText;
using kivlode_test::LogFolder;

TEST(ReportTest, ErrorCodesInTheSystemsWords)
{
    EXPECT_EQ(ErrorText(WSAECONNREFUSED), L"connection refused");
    EXPECT_EQ(ErrorText(ERROR_FILE_NOT_FOUND), L"file not found");
    EXPECT_EQ(ErrorText(ERROR_ACCESS_DENIED), L"access denied");
    // A code the table of words does not cover still comes out as a number, in decimal: 0x2FFFFFFF
    // is 805306367.
    EXPECT_EQ(ErrorText(0x2FFFFFFF), L"error 805306367");
}

TEST(ReportTest, EchoedValuesAreCutAndShowable)
{
    EXPECT_EQ(Printable(L"walk.nmea"), L"walk.nmea");
    // Tab, newline and DEL each become one question mark, so the length stays at six characters
    // and no echoed value can start a line of its own in the log.
    EXPECT_EQ(Printable(L"a\tb\nc\x7f"), L"a?b?c?");
    EXPECT_EQ(Printable(L"/home/j\u00fcrgen/walk.nmea"), L"/home/j\u00fcrgen/walk.nmea");
    const std::wstring host = L"start" + std::wstring(40000, L'a') + L"end";
    // The 40008 characters are cut from the middle: both ends survive, with the dots between them
    // counted in the 80.
    const std::wstring cut = Printable(host, 80);
    EXPECT_EQ(cut.size(), 80u);
    EXPECT_EQ(cut.substr(0, 5), L"start");
    EXPECT_EQ(cut.substr(cut.size() - 3), L"end");
    EXPECT_NE(cut.find(L"..."), std::wstring::npos);
    // A character outside the basic plane is never cut in half.
    // Cut to 40, the head keeps 19 units: the pair would be units 18 and 19.
    const std::wstring wide = std::wstring(18, L'a') + L"\U0001F697" + std::wstring(60, L'b');
    // Of 40 units the dots take 3, which leaves 37: 19 for the head and 18 for the tail. A head of
    // 19 ends on unit 18, the pair's high half, so the cut has to move. That is why the size below
    // may fall short of 40.
    const std::wstring cutWide = Printable(wide, 40);
    EXPECT_LE(cutWide.size(), 40u);
    for (size_t i = 0; i < cutWide.size(); ++i) {
        if (cutWide[i] >= 0xD800 && cutWide[i] <= 0xDBFF) {
            EXPECT_TRUE(i + 1 < cutWide.size() && cutWide[i + 1] >= 0xDC00 && cutWide[i + 1] <= 0xDFFF)
                << "the high half at " << i << " of " << cutWide.size() << " is followed by "
                << (i + 1 < cutWide.size() ? std::to_string(cutWide[i + 1]) : "the end");
        }
    }
}

// Splits the log at '\n' and leaves the '\r' on each line, which WellFormed looks for. The
// optional size receives the byte count of the whole log, not of the lines.
std::vector<std::string> LogLines(const std::wstring& path, DWORD* size = nullptr)
{
    const std::string contents = FileText(path);
    if (size)
        *size = static_cast<DWORD>(contents.size());
    std::vector<std::string> lines;
    std::istringstream in(contents);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "2026-12-24 04:40:00 UTC [pid] kivLODE part: text\r"
bool WellFormed(const std::string& line)
{
    // The length is tested first because line[4] and substr(19, 6) need a line that long. The time
    // stamp fills positions 0 to 18, so " UTC [" begins at 19. A line torn or joined by a second
    // writer fails one of these tests.
    return line.size() > 30 && line[4] == '-' && line.substr(19, 6) == " UTC [" &&
           line.find("] kivLODE ") != std::string::npos && line.back() == '\r';
}

// Starts the report tool from the folder of the test program and does not wait for it. The caller
// owns the returned process handle; null means the tool could not be started.
HANDLE StartTool(const std::wstring& arguments, HANDLE nul)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring tool(self);
    tool = tool.substr(0, tool.find_last_of(L"\\/") + 1) + L"ce_report_tool.exe";
    // The quotes keep a path with spaces together as the first argument; otherwise the tool would
    // count more than its three arguments and exit with 2. CreateProcessW may write into this
    // buffer, so it cannot be a constant string.
    std::wstring commandLine = L"\"" + tool + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// The handle is made inheritable because StartTool passes it to the child as all three standard
// handles; without that the child could not use it. The caller closes it after the children have
// ended.
HANDLE OpenNul()
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                       OPEN_EXISTING, 0, nullptr);
}

TEST(ReportTest, LogIsUnderTheUsersLocalApplicationData)
{
    LogFolder folder(L"kivlode_report_test");
    EXPECT_EQ(ProblemLogPath(), folder.Log());
    ReportProblem(L"GPS", L"no answer from gpsd at 127.0.0.1:2947: connection refused");
    const std::vector<std::string> lines = LogLines(folder.Log());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(WellFormed(lines[0])) << lines[0];
    EXPECT_NE(lines[0].find("] kivLODE GPS: no answer from gpsd at 127.0.0.1:2947: connection refused\r"),
              std::string::npos)
        << lines[0];

    // Without the variable, the system's own folder for it.
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    const std::wstring fallback = ProblemLogPath();
    const std::wstring tail = L"\\AppData\\Local\\kivLODE\\kivlode.log";
    // Guards the subtraction below: with a shorter path the unsigned difference would wrap round.
    // The start of the path depends on the user, so only its tail is compared.
    ASSERT_GT(fallback.size(), tail.size());
    EXPECT_EQ(fallback.substr(fallback.size() - tail.size()), tail) << testing::PrintToString(fallback);
}

TEST(ReportTest, TwoProcessesAtOnceLoseAndMixNothing)
{
    // Comes before the tools start, since a child takes its copy of the environment when it is
    // created.
    LogFolder folder(L"kivlode_report_test");
    HANDLE nul = OpenNul();
    HANDLE first = StartTool(L"300 first", nul);
    HANDLE second = StartTool(L"300 second", nul);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    HANDLE both[2] = {first, second};
    // Waits for both processes, two minutes at most, so that the log is read when nobody writes to
    // it any more.
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 120000), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(nul);

    // The number each process's next report must carry. A lost, repeated or swapped report breaks
    // the sequence at that line.
    std::map<std::string, int> next{{"first", 1}, {"second", 1}};
    for (const std::string& line : LogLines(folder.Log())) {
        ASSERT_TRUE(WellFormed(line)) << line;
        // The mark "] kivLODE " is 10 characters long, so part is where the tag starts: "first" in
        // "] kivLODE first: report 1 of 300".
        const size_t part = line.find("] kivLODE ") + 10;
        const std::string tag = line.substr(part, line.find(':', part) - part);
        // An unknown tag stops the test here, before next[tag] could quietly add an entry for it.
        ASSERT_EQ(next.count(tag), 1u) << line;
        // Each process's reports whole and in its own order.
        EXPECT_EQ(line.substr(line.find(": ", part) + 2), "report " + std::to_string(next[tag]) + " of 300\r") << line;
        ++next[tag];
    }
    // One past the last report: 301 means that all 300 came. The loop alone would not notice
    // reports missing at the end.
    EXPECT_EQ(next["first"], 301);
    EXPECT_EQ(next["second"], 301);
}

TEST(ReportTest, LogKeepsItsNewestPartUnderTheBound)
{
    LogFolder folder(L"kivlode_report_test");
    HANDLE nul = OpenNul();
    HANDLE tool = StartTool(L"2000 bulk", nul);
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(WaitForSingleObject(tool, 120000), WAIT_OBJECT_0);
    CloseHandle(tool);
    CloseHandle(nul);

    DWORD size = 0;
    const std::vector<std::string> lines = LogLines(folder.Log(), &size);
    EXPECT_LE(size, kivlode::ce::PROBLEM_LOG_LIMIT);
    ASSERT_FALSE(lines.empty()) << "no line in the log's " << size << " bytes";
    // Fewer lines than reports shows that the log was really cut. The loop below then shows that
    // the cut fell between lines, and the last check that the newest report was kept.
    EXPECT_LT(lines.size(), 2000u);
    for (const std::string& line : lines)
        ASSERT_TRUE(WellFormed(line)) << line;
    EXPECT_NE(lines.back().find(": report 2000 of 2000\r"), std::string::npos) << lines.back();
}

}  // namespace
